// Every event loop that runs inside a command of the report windows, met by what a user does
// while it runs: the window asked to close and the command given a second time. Nothing the loop
// delivers pulls away what the code after it uses; a close waits for the command, a second
// command finds its button greyed.
#include "report/output/output_services.h"
#include "report/output/search_dialog.h"
#include "report/output/standard_preview.h"
#include "report/output/xls_filter.h"
#include "report/output/xml_document_filter.h"
#include "report/output/xml_viewer.h"

#include "classlib/graphics/bitmap.h"
#include "classlib/printing/fake_printer.h"
#include "platform/dialogs.h"
#include "report/core/composite_report.h"
#include "report/core/testing/input_during_loop.h"
#include "report/core/tests/report_support.h"
#include "report/output/tests/output_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace nested_loops_test {

using namespace report;
using report::testing::TInputDuringLoop;

namespace {

class NestedLoops : public report_support::ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        RegisterBkOutputServices();
        r = report_support::MakeReport(40);
        report_support::AddBand(r.rep, rbDetail, 250, "D ", "ID");
    }
    void TearDown() override {
        SetSearchDialogRunner(nullptr);
        PrintMetafileFromPreview = false;
        r.form.reset();
        ReportTest::TearDown();
    }

    // Waits, in the loop a foreground preview runs, for the preview of `rep` to show its pages,
    // then runs `checks` there.
    static bool whenShown(TCustomBriskRep* rep, QTimer& poll,
                          const std::function<void(TBkStandardPreview&)>& checks) {
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&poll, rep, checks] {
            TBkPrinter* printer = rep->ReportPrinter();
            if (!printer || !printer->PagesComplete() || !printer->PreviewWindow())
                return;
            poll.stop();
            if (auto* preview = qobject_cast<TBkStandardPreview*>(printer->PreviewWindow()))
                checks(*preview);
        });
        poll.start();
        return true;
    }

    report_support::BuiltReport r;
    QTemporaryDir dir;
};

} // namespace

// The stored pages printed page by page (the progress window's Cancel is heard between them):
// the close waits for the print, the second Print finds its button greyed.
TEST_F(NestedLoops, PrintingTheStoredPages) {
    PrintMetafileFromPreview = true;
    bool delivered = false, printing = false;
    EXPECT_TRUE(output_support::InPreview(r.rep, [&](TBkStandardPreview& preview) {
        QPointer<TBkStandardPreview> window(&preview);
        TInputDuringLoop input(&preview, [&] {
            printing = window && window->isVisible() && !window->Print->isEnabled();
            report::testing::ClickAsUser(window->Print);
            window->close();
        });
        preview.PrintClick();
        delivered = input.Delivered();
        EXPECT_TRUE(!window || !window->isVisible());
    }));
    EXPECT_TRUE(delivered);
    EXPECT_TRUE(printing) << "the print's loop did not run with the window up";
    ASSERT_EQ(fakePrinter->Documents().size(), 1u);
    EXPECT_EQ(fakePrinter->Documents()[0].Pages.size(), 40u);
    EXPECT_EQ(r.rep->ReportPrinter(), nullptr);
}

// The report's run answers the window once a record: a close while the pages are made is
// refused, and the window says why; Print is greyed until they are.
TEST_F(NestedLoops, MakingThePages) {
    TInputDuringLoop input(nullptr, [&] {
        TBkPrinter* printer = r.rep->ReportPrinter();
        auto* preview =
            printer ? qobject_cast<TBkStandardPreview*>(printer->PreviewWindow()) : nullptr;
        ASSERT_NE(preview, nullptr);
        preview->close();
        EXPECT_TRUE(preview->isVisible());
        EXPECT_EQ(preview->StatusTitle->text(), "The report is still being made: Cancel stops it.");
        report::testing::ClickAsUser(preview->Print);
    });
    QTimer poll;
    int pages = 0;
    QString title;
    whenShown(r.rep, poll, [&](TBkStandardPreview& preview) {
        pages = preview.Printer()->PageCount();
        title = preview.StatusTitle->text();
        preview.close();
    });
    r.rep->Preview();
    EXPECT_TRUE(input.Delivered());
    EXPECT_EQ(pages, 40);
    EXPECT_EQ(title, "");
    EXPECT_TRUE(fakePrinter->Documents().empty()) << "Print was taken while the pages were made";
    EXPECT_EQ(r.rep->ReportPrinter(), nullptr);
}

// The report's Preview waits until its window closes: the report asked again meanwhile (the
// program's Report command) shows a second window, and both close cleanly.
TEST_F(NestedLoops, WaitingForThePreviewToClose) {
    for (TBkCompositeReport* composite :
         {static_cast<TBkCompositeReport*>(nullptr), new TBkCompositeReport(r.form.get())}) {
        SCOPED_TRACE(composite ? "a composite" : "a report");
        if (composite)
            composite->OnAddReportsHandler = [&](TBkCompositeReport* c) { c->Reports() = {r.rep}; };
        auto owner = [&]() -> TBkPrinter* {
            return composite ? composite->ReportPrinter() : r.rep->ReportPrinter();
        };
        auto preview = [&] { composite ? composite->Preview() : r.rep->Preview(); };
        std::vector<QPointer<QWidget>> windows;
        int again = 0;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            TBkPrinter* printer = owner();
            if (!printer || !printer->PagesComplete() || !printer->PreviewWindow())
                return;
            auto* shown = qobject_cast<QWidget*>(printer->PreviewWindow());
            if (!windows.empty() && windows.back() == shown)
                return;
            windows.push_back(shown);
            if (windows.size() == 1) {
                // The first window: closed, and the report asked for again.
                QTimer::singleShot(0, [&, shown] {
                    shown->close();
                    ++again;
                    preview();
                });
            } else {
                shown->close();
                poll.stop();
            }
        });
        poll.start();
        preview();
        EXPECT_EQ(again, 1);
        ASSERT_EQ(windows.size(), 2u);
        for (const QPointer<QWidget>& w : windows)
            EXPECT_TRUE(!w || !w->isVisible());
        EXPECT_EQ(owner(), nullptr);
    }
}

// A preview shown modal runs its own loop until it closes: a second Print finds the command
// greyed while the first runs, and a close then ends the loop.
TEST_F(NestedLoops, APreviewShownModal) {
    r.rep->SetShowProgress(false);
    bool delivered = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* preview = qobject_cast<TBkStandardPreview*>(modal);
        if (!preview)
            return;
        poll.stop();
        TInputDuringLoop input(preview, preview->Print);
        PrintMetafileFromPreview = true;
        preview->PrintClick();
        delivered = input.Delivered();
        preview->close();
    });
    poll.start();
    r.rep->PreviewModal();
    EXPECT_TRUE(delivered);
    ASSERT_EQ(fakePrinter->Documents().size(), 1u);
    EXPECT_EQ(fakePrinter->Documents()[0].Pages.size(), 40u);
}

// The search dialog waits for its answer in a loop of its own: a close of the preview
// meanwhile waits for the search, which then runs on pages that are still there.
TEST_F(NestedLoops, TheSearchDialog) {
    EXPECT_TRUE(output_support::InPreview(r.rep, [&](TBkStandardPreview& preview) {
        QPointer<TBkStandardPreview> window(&preview);
        TInputDuringLoop input(&preview, [&] {
            report::testing::ClickAsUser(window->FindButton);
            auto* dialog = qobject_cast<TSearchDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->Edit1->setText("D");
            dialog->SpeedButton2->click(); // Search
        });
        preview.FindClick();
        EXPECT_TRUE(input.Delivered());
        EXPECT_TRUE(!window || !window->isVisible());
        EXPECT_EQ(preview.SearchResultBox->count(), 40);
    }));
}

// An export to a spreadsheet answers the window once a percent: the close and a second Save
// wait for the file, which is written whole.
TEST_F(NestedLoops, ExportingToASpreadsheet) {
    TBkExcelFilter excel(nullptr);
    const QString file = QDir(dir.path()).filePath("report.xls");
    platform::DialogAnswer save{platform::IDOK, file};
    std::vector<QString> asked;
    platform::setDialogHandler([&](const platform::DialogRequest& req) {
        asked.push_back(req.caption);
        return req.kind == platform::DialogRequest::Kind::SaveFile ? save
                                                                   : platform::DialogAnswer{};
    });
    bool stayed = false;
    EXPECT_TRUE(output_support::InPreview(r.rep, [&](TBkStandardPreview& preview) {
        QPointer<TBkStandardPreview> window(&preview);
        TInputDuringLoop input(nullptr, [&] {
            window->close();
            stayed = window && window->isVisible();
            report::testing::ClickAsUser(window->SaveReport);
        });
        preview.SaveClick();
        EXPECT_TRUE(input.Delivered());
        EXPECT_TRUE(!window || !window->isVisible());
    }));
    EXPECT_TRUE(stayed) << "the window closed under the export";
    platform::setDialogHandler(nullptr);
    EXPECT_EQ(asked.size(), 1u) << "a second save was asked for";
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_GT(written.size(), 4000);
}

// The document viewer: its modal loop ends with a close, its search dialog's loop lets the
// viewer close under it, and nothing after either touches what went.
TEST_F(NestedLoops, TheDocumentViewer) {
    TBkXDocumentFilter filter("");
    r.rep->ExportToFilter(&filter);
    auto document = std::make_shared<TBkXDocument>();
    ASSERT_TRUE(document->LoadFromBytes(filter.Memory())) << document->LoadError();
    QPointer<TBkXStandardViewer> viewer = new TBkXStandardViewer;
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->SetDocument(document, TBkXViewerOptions{});
    bool searched = false;
    TInputDuringLoop outer(viewer, [&] {
        // Inside the viewer's loop: Find, and inside the dialog's loop the viewer closes.
        TInputDuringLoop inner(viewer, [&] {
            if (auto* dialog = qobject_cast<TBkXSearchDlg*>(QApplication::activeModalWidget())) {
                dialog->Edit()->setText("D 7");
                dialog->reject();
            }
        });
        if (viewer)
            viewer->FindClick();
        searched = inner.Delivered();
    });
    viewer->ShowModal();
    EXPECT_TRUE(outer.Delivered());
    EXPECT_TRUE(searched);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(viewer.isNull());
}

} // namespace nested_loops_test
