#pragma once
// The report settings editor (paper, margins, columns, units, font, page frame, standard bands)
// and the engine's about box.
#include "classlib/canvas/graphics_objects.h"

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace classlib {
class TStringList;
}

namespace report {

class TCustomBriskRep;

class TBkCompEd : public QDialog {
    Q_OBJECT
public:
    explicit TBkCompEd(QWidget* parent = nullptr);
    ~TBkCompEd() override;

    // Keeps the report and, when there is one, reads it into the controls.
    void SetBriskRep(TCustomBriskRep* report);
    TCustomBriskRep* BriskRep() const { return report_; }
    void GetValues();
    // Reads every field first: the first that holds no number is named in a message and gets
    // the focus, and nothing is written. True when the report took every value.
    bool SetValues();
    // Owned from now on.
    void SetAvailableDataSets(std::unique_ptr<classlib::TStringList> list);
    classlib::TStringList* AvailableDataSets() const { return availableDataSets_.get(); }
    classlib::TColor FrameColorValue() const { return frameColor_; }
    void SetFrameColorValue(classlib::TColor color);

    QLabel* Title = nullptr;
    QPushButton* AboutBtn = nullptr;
    QPushButton* PreviewBtn = nullptr;
    QPushButton* ApplyBtn = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QComboBox* PaperSize = nullptr;
    QLineEdit* PageWidth = nullptr;
    QLineEdit* PageLength = nullptr;
    QComboBox* OrientationCB = nullptr;
    QLineEdit* Topmargin = nullptr;
    QLineEdit* BottomMargin = nullptr;
    QLineEdit* LeftMargin = nullptr;
    QLineEdit* RightMargin = nullptr;
    QLineEdit* ColumnMargin = nullptr;
    QLineEdit* Columns = nullptr;
    QToolButton* ColumnsUp = nullptr;
    QToolButton* ColumnsDown = nullptr;
    QComboBox* Units = nullptr;
    QComboBox* FontName = nullptr;
    QComboBox* FontSize = nullptr;
    QCheckBox* PageFrameTop = nullptr;
    QCheckBox* PageFrameBottom = nullptr;
    QCheckBox* PageFrameLeft = nullptr;
    QCheckBox* PageFrameRight = nullptr;
    QFrame* FrameColor = nullptr;
    QPushButton* ChangeColorBtn = nullptr;
    QLineEdit* PageFramePenWidth = nullptr;
    QToolButton* PenWidthUp = nullptr;
    QToolButton* PenWidthDown = nullptr;
    // Title, page header, column header, detail, page footer, summary.
    QCheckBox* BandChecks[6] = {};
    QLineEdit* BandLengths[6] = {};
    QCheckBox* FirstPageHeader = nullptr;
    QCheckBox* LastPageFooter = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* measurementField(QWidget* group, const char* name, int left, int top);
    // The leave check of a measurement field: too big or no number brings its entry text back,
    // else it is written with two decimals.
    void exitCheck(QLineEdit* edit);
    void aboutClick();
    QString fieldCaption(const QLineEdit* edit) const;

    TCustomBriskRep* report_ = nullptr;
    std::unique_ptr<classlib::TStringList> availableDataSets_;
    classlib::TColor frameColor_ = 0;
    std::vector<QLineEdit*> measurements_;
    std::vector<QLineEdit*> integers_;
    std::vector<std::pair<const QLineEdit*, QWidget*>> captions_;
    QString entryText_;
};

class TBkAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TBkAboutBox(QWidget* parent = nullptr);
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QLabel* Notice = nullptr;
    QPushButton* Button3 = nullptr;
};

} // namespace report
