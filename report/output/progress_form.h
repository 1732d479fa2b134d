#pragma once
// The window that shows how far a print or export run has come and lets the user cancel it.
#include "report/core/printer.h"
#include "report/core/report_services.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;

namespace report {

class TBkProgressForm : public QDialog, public TBkProgressFormBase {
    Q_OBJECT
public:
    explicit TBkProgressForm(TBkPrinter* printer, QWidget* parent = nullptr);
    ~TBkProgressForm() override;

    QObject* Window() override { return this; }
    void SetCaption(const std::string& caption) override;
    void Show() override;
    void Hide() override;

    TBkPrinter* BkPrinter() const { return printer_; }
    void SetBkPrinter(TBkPrinter* printer) { printer_ = printer; }

    QProgressBar* Gauge = nullptr;
    QLabel* Info = nullptr;
    QPushButton* CancelButton = nullptr;

protected:
    bool event(QEvent* e) override;

private:
    void progressUpdate(int fallback);
    void cancelClick();

    QPointer<TBkPrinter> printer_;
};

} // namespace report
