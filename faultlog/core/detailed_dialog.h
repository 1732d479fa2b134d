#pragma once
// The detailed exception dialog (MH_DIALOG): the exception message or the header, a row of
// buttons (terminate or restart, the custom button, OK, Details), three check boxes (send,
// screenshot, copy), the support link and, in its detailed mode, the tab pages with the
// report. Control ids are the widgets' object names ("101", "1000", "102"...).
#include "faultlog/core/dialog_settings.h"
#include "faultlog/core/look_dialog.h"

#include <QPointer>

class QCheckBox;
class QPushButton;
class QTabWidget;

namespace faultlog {

class TDetailedDialog : public TLookDialog {
public:
    explicit TDetailedDialog(TDialogSession& session);
    ~TDetailedDialog() override;

    bool DetailedMode() const { return detailed_; }
    int BottomArea() const { return bottom_; }
    int ButtonWidth() const { return buttonWidth_; }
    // The page shown now (-1 when none) and the tab control.
    int CurrentPage() const { return currentPage_; }
    QTabWidget* Tabs() const { return tabs_; }

    // Ended by one of the user's answers (not by the program's end).
    bool Finished() const { return finished_; }

    // Details: flips the mode (saving the geometry when it leaves detailed mode).
    void ToggleMode();
    void ActivateTabPage(int tabIndex);

    // The client sizes the dialog counts with.
    static constexpr int kMinClientWidth = 466;
    static constexpr int kMinClientHeight = 252;

protected:
    void ClientResized(const QSize& size) override;
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;
    void done(int result) override;

private:
    void applyMode();
    void layoutCompact();
    void layoutDetailed();
    void recordShowState();
    void fitPage();
    void destroyPage();
    void finish();
    void escape();
    int tabOfPage(int page) const;
    QSize minimumOuter() const;

    bool sendOffered_ = false;
    bool screenshotOffered_ = false;
    bool copyOffered_ = false;
    bool linkShown_ = false;
    bool terminateShown_ = false;
    bool detailed_ = false;
    bool finished_ = false;
    bool laidOut_ = false;
    int bottom_ = 0;
    int buttonWidth_ = 75;
    int checkHeight_ = 16;
    int currentPage_ = -1;
    QString message_;
    TGeometryRecord geometry_;

    TTextLabel* text101_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QWidget* separator2000_ = nullptr;
    QPushButton* terminate103_ = nullptr;
    QPushButton* custom105_ = nullptr;
    QPushButton* ok102_ = nullptr;
    QPushButton* details104_ = nullptr;
    QCheckBox* send3000_ = nullptr;
    QCheckBox* screenshot4000_ = nullptr;
    QCheckBox* copy5000_ = nullptr;
    TLinkText* link_ = nullptr;
    QPointer<QWidget> page_;
    TPictureWidget* picture101_ = nullptr;
};

} // namespace faultlog
