// The event loops of the design dialogs and of a print job's preview, met by what may happen
// while they wait: the window closed, the edited control gone, the command given again. Each
// wait ends, and nothing after it touches what went.
#include "report/controls/tests/controls_support.h"
#include "report/controls/tests/dialog_driver.h"

#include "classlib/canvas/canvas.h"
#include "classlib/printing/fake_printer.h"
#include "report/controls/builders/print_jobs.h"
#include "report/controls/design/environment_editor.h"
#include "report/controls/design/expression_builder.h"
#include "report/controls/design/label_editors.h"
#include "report/controls/design/report_settings.h"
#include "report/core/bands.h"
#include "report/core/environment.h"
#include "report/core/printer.h"
#include "report/core/report_services.h"
#include "report/core/testing/input_during_loop.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace design_loops_test {

using namespace report;
using namespace controls_support;
using dialog_driver::Shown;
using dialog_driver::Steps;
using report::testing::ClickAsUser;

class DesignLoops : public ControlsTest {};

// A label's and an expression's settings dialog: the control goes (its report freed) while the
// dialog waits, and OK is then pressed: nothing is applied, and the editor says no.
TEST_F(DesignLoops, TheControlGoesWhileItsDialogWaits) {
    for (bool expression : {false, true}) {
        SCOPED_TRACE(expression ? "expression" : "text");
        Built built = MakeReport(1);
        TBkBand* band = AddBand(built.rep, rbDetail, 10);
        TBkPrintable* control =
            expression ? static_cast<TBkPrintable*>(AddExpr(band, "E", "1", 5, 1, 30))
                       : static_cast<TBkPrintable*>(AddLabel(band, "L", "Hello", 3, 1, 40, 5));
        std::unique_ptr<TBkPrintableEditor> editor = control->GetEditorClass()(control);
        QPointer<TBkPrintable> watched(control);
        Steps steps({[&] {
            delete watched.data();
            auto* form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            for (QPushButton* b : form->findChildren<QPushButton*>())
                if (b->objectName() == "OKBtn")
                    b->click();
        }});
        EXPECT_FALSE(editor->ShowEditor());
        EXPECT_TRUE(steps.Done());
        EXPECT_TRUE(watched.isNull());
    }
}

// The new entry of the environment editor waits in a loop of its own: the editor closed then
// ends that wait with no entry, and a second Add finds its button gone.
TEST_F(DesignLoops, TheEnvironmentEditorClosedWhileAnEntryIsAdded) {
    TBkEvEnvironment env;
    env.AddFunction("Tax", "0.2");
    bool waited = false;
    Steps steps({[&] { Shown<TBkEnvironmentEditor>()->AddBtn->click(); },
                 [&] {
                     TBkEnvironmentEditor* e = Shown<TBkEnvironmentEditor>();
                     ASSERT_NE(e, nullptr);
                     waited = e->NewEntryGroup->isVisible();
                     e->Name->setText("Half");
                     e->close();
                     ClickAsUser(e->AddBtn);
                 }});
    EditEnvironment(&env, true, nullptr);
    EXPECT_TRUE(steps.Done());
    EXPECT_TRUE(waited);
    EXPECT_EQ(env.Count(), 1);
}

// The expression builder's pages each wait in a loop: the builder closed on a page gives no
// expression, and the command given again meanwhile changes nothing.
TEST_F(DesignLoops, TheExpressionBuilderClosedOnAPage) {
    std::string expression = "1";
    Steps steps({[&] { Shown<TBkExpressionBuilder>()->FunctionBtn->click(); },
                 [&] {
                     TBkExpressionBuilder* b = Shown<TBkExpressionBuilder>();
                     ASSERT_NE(b, nullptr);
                     b->close();
                     ClickAsUser(b->FunctionBtn);
                 }});
    EXPECT_FALSE(GetExpression("", expression, nullptr, nullptr, nullptr));
    EXPECT_TRUE(steps.Done());
    EXPECT_EQ(expression, "");
}

// The report settings' About box: the settings closed while it is up come back as they were
// left, and the box closes.
TEST_F(DesignLoops, TheAboutBoxOfTheReportSettings) {
    Built built = MakeReport(1);
    auto* editor = new TBkCompEd;
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->SetBriskRep(built.rep);
    editor->show();
    QPointer<TBkCompEd> watched(editor);
    Steps steps({[&] {
        auto* about = qobject_cast<TBkAboutBox*>(QApplication::activeModalWidget());
        ASSERT_NE(about, nullptr);
        watched->close();
        about->close();
    }});
    editor->AboutBtn->click();
    EXPECT_TRUE(steps.Done());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
}

// A print job's preview is waited for until it closes: the job previewed again meanwhile shows a
// second preview, and both waits end.
TEST_F(DesignLoops, APrintJobPreviewedAgainWhileItsPreviewShows) {
    struct Seen {
        std::vector<QPointer<TBkPrinter>> shown;
    };
    static Seen seen;
    seen = {};
    class ClosingPreview : public TBkPreviewInterface {
    public:
        QObject* Show(TBkPrinter* printer) override {
            seen.shown.emplace_back(printer);
            printer->SetShowingPreview(true);
            return nullptr;
        }
    };
    class Job : public TBkPrintJob {
    protected:
        void CreateOutput(TBkPrinter* printer) override {
            printer->BeginDoc();
            printer->NewPage();
            printer->Canvas()->TextOut(100, 100, "one page");
            printer->EndDoc();
            // The user closes it once the loop runs.
            QTimer::singleShot(0, [p = QPointer<TBkPrinter>(printer)] {
                if (p)
                    p->SetShowingPreview(false);
            });
        }
    };
    RegisterPreviewClass([] { return std::make_unique<ClosingPreview>(); });
    Job job;
    report::testing::TInputDuringLoop again(nullptr, [&] { job.Preview(); });
    job.Preview();
    RegisterPreviewClass(nullptr);
    EXPECT_TRUE(again.Delivered());
    EXPECT_EQ(seen.shown.size(), 2u);
}

} // namespace design_loops_test
