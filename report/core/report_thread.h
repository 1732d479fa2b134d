#pragma once
// The background report thread: runs one report into its printer object while the GUI thread
// shows the preview. It only draws into the printer object and posts messages; it frees itself
// when it ends.
#include "classlib/data/dataset.h"

#include <QPointer>
#include <QThread>
#include <vector>

namespace report {

class TCustomBriskRep;
class TBkPrinter;

class TBkCreateReportThread : public QThread {
    Q_OBJECT
public:
    // Remembers the report and its current printer object and starts at once.
    explicit TBkCreateReportThread(TCustomBriskRep* report);

    TCustomBriskRep* Report() const { return report_; }
    TBkPrinter* Printer() const { return printer_; }

protected:
    void run() override;

private:
    TCustomBriskRep* report_;
    TBkPrinter* printer_;
    // The form's data sets tell their controls nothing while the thread moves through them.
    std::vector<QPointer<classlib::TDataSet>> quiet_;
};

} // namespace report
