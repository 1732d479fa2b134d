// The grouped report of the fixture (title, page header and footer, column header, three nested
// groups, detail, summary, two columns) run over a table into metafile pages: in the foreground,
// on the background thread, and cancelled.
#include "report/core/tests/report_support.h"

#include "classlib/emf/metafile.h"
#include "report/core/printer.h"
#include "report/core/report_thread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace report_run_test {

using namespace report;
using namespace report::testing;
using report_support::PageTexts;
using report_support::WaitFor;
using Pages = std::vector<std::vector<std::string>>;

// The pages the fixture's report makes, worked out from its layout: every band is 10 mm high; a
// page has 10 mm margins and a 10 mm page footer, so a column ends at 2770 (0.1 mm); the title
// opens page 1 and the columns of page 1 start below it; a column opens with its column header;
// group 1 (ReprintOnNewPage) prints its headers again at a new column on a later page unless a
// break is being printed.
class Model {
public:
    explicit Model(int records) : n_(records) {}

    Pages Run() {
        Band("Title");
        Band("Column 1");
        broke_ = {true, true, true};
        for (cur_ = 0; cur_ < n_; ++cur_) {
            Headers();
            Band("Detail " + std::to_string(cur_ + 1));
            if (cur_ + 1 < n_ && Check(cur_, cur_ + 1))
                Footers();
            else if (cur_ + 1 == n_)
                broke_ = {false, false, false};
        }
        cur_ = n_ - 1;
        broke_ = {true, true, true}; // the footers of every group close the report
        Footers();
        Band("Summary");
        Emit("Page footer " + std::to_string(page_));
        return pages_;
    }

private:
    static std::string Key(int level, int record) {
        const int per[] = {40, 10, 5};
        return std::string(1, char('A' + level)) + std::to_string(record / per[level]);
    }
    void Emit(const std::string& t) { pages_.back().push_back(t); }
    void Band(const std::string& t) {
        if (y_ == -1 || 2770 - y_ < 100)
            NewColumn();
        Emit(t);
        y_ += 100;
    }
    void NewPage() {
        if (page_ > 0)
            Emit("Page footer " + std::to_string(page_));
        ++page_;
        pages_.emplace_back();
        y_ = 100;
        Band("Page header " + std::to_string(page_));
        columnTop_ = y_ + (page_ == 1 ? 100 : 0);
        column_ = 1;
    }
    void NewColumn() {
        if (column_ == 2) {
            column_ = 1;
            NewPage();
        } else {
            column_ = 2;
            y_ = columnTop_;
        }
        if (column_ == 1 && page_ == 1)
            return;
        Band("Column " + std::to_string(column_));
        if (broke_[0] || broke_[1] || broke_[2])
            return;
        if (headerPrinted_[0] && page_ != headerPage_[0]) {
            headerPage_[0] = page_;
            broke_ = {true, true, true};
            Headers();
        }
    }
    bool Check(int from, int to) {
        for (int g = 0; g < 3; ++g)
            if (Key(g, from) != Key(g, to)) {
                for (int h = 0; h < 3; ++h)
                    broke_[h] = h >= g;
                return true;
            }
        broke_ = {false, false, false};
        return false;
    }
    void Headers() {
        for (int g = 0; g < 3; ++g)
            if (broke_[g]) {
                Band("G" + std::to_string(g + 1) + " " + Key(g, cur_));
                headerPrinted_[g] = true;
                headerPage_[g] = page_;
            }
    }
    void Footers() {
        for (int g = 2; g >= 0; --g)
            if (broke_[g]) {
                Band("F" + std::to_string(g + 1) + " " + Key(g, cur_));
                headerPrinted_[g] = false;
            }
    }

    int n_;
    int cur_ = 0;
    Pages pages_;
    int page_ = 0, column_ = 2, y_ = -1, columnTop_ = 0;
    std::array<bool, 3> broke_{};
    std::array<bool, 3> headerPrinted_{};
    std::array<int, 3> headerPage_{1, 1, 1};
};

Pages PagesOf(TBkPrinter* printer) {
    Pages pages;
    for (int p = 1; p <= printer->PageCount(); ++p)
        pages.push_back(PageTexts(*printer->GetPage(p)));
    return pages;
}

class ReportRun : public report_support::ReportTest {};

TEST_F(ReportRun, GroupedReportMakesTheWorkedOutPages) {
    for (int records : {200, 37, 1}) {
        auto form = report_support::LoadGroupedReport(records);
        TBriskRep* rep = report_support::ReportOf(form.get());
        ASSERT_NE(rep, nullptr);
        rep->Prepare();
        ASSERT_NE(rep->ReportPrinter(), nullptr);
        const Pages pages = PagesOf(rep->ReportPrinter());
        const Pages expected = Model(records).Run();
        ASSERT_EQ(pages.size(), expected.size()) << records << " records";
        for (size_t p = 0; p < pages.size(); ++p)
            EXPECT_EQ(pages[p], expected[p]) << records << " records, page " << p + 1;
        EXPECT_EQ(form->StartPages, static_cast<int>(expected.size()));
        EXPECT_EQ(form->DetailPrints, records);
        EXPECT_TRUE(rep->Available());
        EXPECT_TRUE(rep->ReportPrinter()->PagesComplete());
    }
}

TEST_F(ReportRun, EveryPageIsASoundMetafileForAnOutsideReader) {
    const QString tool = QStandardPaths::findExecutable("emf2svg-conv");
    if (tool.isEmpty())
        GTEST_SKIP() << "emf2svg-conv is not installed";
    auto form = report_support::LoadGroupedReport(200);
    TBriskRep* rep = report_support::ReportOf(form.get());
    rep->Prepare();
    TBkPrinter* printer = rep->ReportPrinter();
    ASSERT_GT(printer->PageCount(), 5);
    QTemporaryDir dir;
    for (int p = 1; p <= printer->PageCount(); ++p) {
        auto page = printer->GetPage(p);
        EXPECT_EQ(classlib::checkEnhMetaFile(page->bytes()), std::nullopt) << p;
        const QString emf = dir.filePath(QString("page%1.emf").arg(p));
        const QString svg = dir.filePath(QString("page%1.svg").arg(p));
        page->SaveToFile(emf);
        QProcess conv;
        conv.start(tool, {"-i", emf, "-o", svg});
        ASSERT_TRUE(conv.waitForFinished(20000));
        EXPECT_EQ(conv.exitCode(), 0) << p << conv.readAllStandardError().toStdString();
        QFile out(svg);
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        EXPECT_TRUE(out.readAll().contains(QString("Page header %1").arg(p).toUtf8())) << p;
    }
}

TEST_F(ReportRun, BackgroundRunPostsOnePageMessagePerPage) {
    auto form = report_support::LoadGroupedReport(200);
    TBriskRep* rep = report_support::ReportOf(form.get());
    auto* table = dynamic_cast<classlib::TDataSet*>(form->FindComponent("Table1"));
    rep->PreviewModeless();
    ASSERT_EQ(StandInPreviews().size(), 1u);
    TStandInPreview* preview = StandInPreviews().front();
    TBkPrinter* printer = rep->ReportPrinter();
    ASSERT_NE(printer, nullptr);
    // The table's bound controls hear nothing of the thread's moving through it.
    EXPECT_TRUE(table->ControlsDisabled());
    ASSERT_TRUE(WaitFor([&] { return preview->Closed(); }));
    ASSERT_TRUE(WaitFor([&] { return !table->ControlsDisabled(); }));
    // The run is over and the preview closed: the printer object went with it (0x404).
    EXPECT_TRUE(rep->Available());
    EXPECT_EQ(rep->ReportPrinter(), nullptr);
    const int pages = static_cast<int>(Model(200).Run().size());
    std::vector<int> expected;
    for (int n = 1; n <= pages; ++n)
        expected.push_back(n);
    EXPECT_EQ(preview->PagesAvailable(), expected);
    EXPECT_FALSE(preview->Progress().empty());
    EXPECT_EQ(preview->Progress().back(), 100);
}

TEST_F(ReportRun, BackgroundPagesMatchTheForegroundOnes) {
    auto form = report_support::LoadGroupedReport(200);
    TBriskRep* rep = report_support::ReportOf(form.get());
    StandInAnswers().ModelessPreviewCloses = false;
    rep->PreviewModeless();
    TBkPrinter* printer = rep->ReportPrinter();
    ASSERT_TRUE(WaitFor(
        [&] { return printer->Status() == TBkPrinterStatus::mpFinished && rep->Available(); }));
    EXPECT_EQ(PagesOf(printer), Model(200).Run());
    StandInPreviews().front()->ClosePreview();
    EXPECT_EQ(rep->ReportPrinter(), nullptr);
}

TEST_F(ReportRun, ClosingThePreviewCancelsTheBackgroundRun) {
    auto form = report_support::LoadGroupedReport(0);
    TBriskRep* rep = report_support::ReportOf(form.get());
    rep->SetDataSet(nullptr);
    // Records come from the event; after 60 of them it waits until the run is cancelled.
    std::mutex m;
    std::condition_variable cv;
    bool reached = false;
    std::atomic<int> served = 0;
    rep->OnNeedDataHandler = [&](QObject*, bool& more) {
        if (++served == 60) {
            {
                std::lock_guard lock(m);
                reached = true;
            }
            cv.notify_all();
            QDeadlineTimer deadline(20000);
            while (!rep->Cancelled() && !deadline.hasExpired())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        more = true; // endless without the cancel
    };
    StandInAnswers().ModelessPreviewCloses = false;
    rep->PreviewModeless();
    TStandInPreview* preview = StandInPreviews().front();
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return reached; }));
    }
    EXPECT_FALSE(rep->Available());
    preview->ClosePreview();
    EXPECT_TRUE(rep->Cancelled());
    ASSERT_TRUE(WaitFor([&] { return rep->Available() && rep->ReportPrinter() == nullptr; }));
    EXPECT_LT(served.load(), 70);
    // Pages stopped where the run did: about three pages of details.
    EXPECT_LT(preview->PagesAvailable().size(), 5u);
}

} // namespace report_run_test
