// The expression builder and the environment editor driven offscreen: validation messages,
// functions with and without parameters, data fields, variables, cancel, embedding, nested
// builders, and environment entries edited, added and deleted.
#include "report/controls/tests/controls_support.h"
#include "report/controls/tests/dialog_driver.h"

#include "report/controls/design/environment_editor.h"
#include "report/controls/design/expression_builder.h"
#include "report/core/environment.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTableWidget>

namespace expression_builder_test {

using namespace report;
using namespace controls_support;
using dialog_driver::Embedded;
using dialog_driver::Shown;
using dialog_driver::Steps;

// Presses the real buttons of the expression builder and the environment editor, then checks the
// string or the environment they leave behind. GetExpression and EditEnvironment return only when
// their dialog ends, so a test first queues its steps in a Steps object and then makes the
// blocking call. A click that opens a page or a nested builder may wait in turn, and the next step
// then runs inside that wait. Steps find the dialog again among the visible widgets and pass what
// they saw to the test body through captured variables. The last step has to end the dialog, or
// the call never comes back.
TBkExpressionBuilder* Builder() {
    return Shown<TBkExpressionBuilder>();
}

// The texts are in row order, so an index found in the result can be given straight to
// setCurrentRow. A text that is not listed gives -1 from indexOf, which selects no row.
QStringList Items(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Opens the builder modally on `start`, runs the steps inside it and returns what it gave.
struct Outcome {
    // What GetExpression returned: true after OK, false after Cancel or a plain close.
    bool ok = false;
    // Goes in as the start text and is overwritten by the call, also when the builder is
    // cancelled.
    std::string expression;
};
// The parent passed on is null, so the builder opens as a window of its own, which is what lets
// Builder() find it. A test of an embedded builder has to call GetExpression itself.
Outcome RunBuilder(const std::string& start, std::vector<std::function<void()>> steps,
                   classlib::TComponent* dataSetForm = nullptr, TBkEvEnvironment* env = nullptr) {
    Outcome o;
    o.expression = start;
    // Has to exist before the blocking call: its constructor starts the timer that the dialog's
    // event loop will fire.
    Steps driver(std::move(steps));
    o.ok = GetExpression("", o.expression, dataSetForm, nullptr, env);
    // Fails when the dialog ended before the last step had begun, for example because an earlier
    // step closed it.
    EXPECT_TRUE(driver.Done());
    return o;
}

class ExpressionBuilder : public ControlsTest {};

TEST_F(ExpressionBuilder, ValidateShowsTheResultOrTheError) {
    const std::pair<const char*, const char*> cases[] = {
        {"1+1", "There are no errors. The result is : 2"},
        {"'ab'+'c'", "There are no errors. The result is : abc"},
        {"1=1", "There are no errors. The result is : True"},
        {"''", "ERROR: "},
        {"NOSUCH(1)", "ERROR: Unknown function : NOSUCH"},
    };
    for (const auto& [expression, message] : cases) {
        // Made anew for each case, so the count below covers one validation only, and the former
        // dialog handler is back before the next case begins.
        dialog_driver::Messages messages;
        const Outcome o = RunBuilder(expression, {[] {
                                         Builder()->ValidateBtn->click();
                                         Builder()->OKBtn->click();
                                     }});
        // Holds for the failing expressions too: validation only reports, and OK still accepts a
        // text that does not evaluate.
        EXPECT_TRUE(o.ok);
        ASSERT_EQ(messages.texts.size(), 1u) << expression;
        EXPECT_EQ(messages.texts[0], message);
    }
}

TEST_F(ExpressionBuilder, CancelGivesFalseAndEmptyAndLinesComeBackJoined) {
    // Cancel and closing the window must look the same to the caller: false, and the "1+2" that
    // went in is gone. A caller that wants to keep the old expression needs its own copy.
    const Outcome cancelled = RunBuilder("1+2", {[] { Builder()->CancelBtn->click(); }});
    EXPECT_FALSE(cancelled.ok);
    EXPECT_EQ(cancelled.expression, "");
    const Outcome closed = RunBuilder("1+2", {[] { Builder()->close(); }});
    EXPECT_FALSE(closed.ok);
    EXPECT_EQ(closed.expression, "");

    QString heading;
    bool allSelected = false;
    const Outcome joined = RunBuilder("1", {[&] {
                                          heading = Builder()->Heading->text();
                                          // Read before the text is replaced below, since it
                                          // checks the state at opening: the start text is wholly
                                          // selected, so typing would replace it.
                                          allSelected =
                                              Builder()->Expr->textCursor().selectedText() == "1";
                                          // Mixes both kinds of line end. The breaks are dropped
                                          // and nothing is put in their place: "1 +", "2" and "+
                                          // 3" come back as "1 +2+ 3".
                                          Builder()->Expr->setPlainText("1 +\n2\r\n+ 3");
                                          Builder()->OKBtn->click();
                                      }});
    EXPECT_EQ(heading, "Enter expression:");
    EXPECT_TRUE(allSelected);
    EXPECT_TRUE(joined.ok);
    EXPECT_EQ(joined.expression, "1 +2+ 3");
}

TEST_F(ExpressionBuilder, OperatorsAndClearEditAtTheCursor) {
    const Outcome o = RunBuilder("x", {[] {
                                     TBkExpressionBuilder* b = Builder();
                                     b->ClearBtn->click();
                                     b->InsertText("1");
                                     // The buttons are addressed by position, so a change in their
                                     // order breaks this test. An operator brings its own spaces:
                                     // "1", " And ", "2", " <> " add up to the expected text,
                                     // whose trailing space stays.
                                     b->OperatorBtns[11]->click(); // And
                                     b->InsertText("2");
                                     b->OperatorBtns[7]->click(); // <>
                                     b->OKBtn->click();
                                 }});
    EXPECT_EQ(o.expression, "1 And 2 <> ");
}

TEST_F(ExpressionBuilder, FunctionWithParametersAndWithout) {
    QString name, description;
    QStringList argumentLabels;
    // Two rounds through the function page. IF has parameters, so Continue leads to a second page
    // that needs a step of its own; TIME has none, so Continue goes straight back to the main
    // page.
    const Outcome o = RunBuilder(
        "", {[&] { Builder()->FunctionBtn->click(); },
             [&] {
                 TBkExpressionBuilder* b = Builder();
                 const int row = Items(b->AvailableFunc).indexOf("IF");
                 // A failed ASSERT inside a step leaves that lambda only; the steps after it still
                 // run.
                 ASSERT_GE(row, 0);
                 // Selecting the row is what fills the name and description read next, so the
                 // order matters.
                 b->AvailableFunc->setCurrentRow(row);
                 name = b->FuncName->text();
                 description = b->FuncDescription->text();
                 b->FunctionContinue->click();
             },
             [&] {
                 TBkExpressionBuilder* b = Builder();
                 // One edit for each placeholder in IF(<Exp>, <X>, <Y>); the indexes used below
                 // rely on this count.
                 ASSERT_EQ(b->ParamEdits.size(), 3u);
                 for (QLabel* l : b->FuncParamSB->widget()->findChildren<QLabel*>())
                     argumentLabels << l->text();
                 b->ParamEdits[0]->setText("1=1");
                 b->ParamEdits[1]->setText("'a'");
                 b->ParamEdits[2]->setText("'b'");
                 b->ParamOK->click();
             },
             [&] {
                 TBkExpressionBuilder* b = Builder();
                 // Back from the parameter page, the main page must take input again.
                 // IF(1=1,'a','b') is already in the text, and " + " goes in behind it.
                 EXPECT_TRUE(b->MainPage->isEnabled());
                 b->InsertText(" + ");
                 b->FunctionBtn->click();
             },
             [&] {
                 TBkExpressionBuilder* b = Builder();
                 b->AvailableFunc->setCurrentRow(Items(b->AvailableFunc).indexOf("TIME"));
                 b->FunctionContinue->click();
             },
             [&] { Builder()->OKBtn->click(); }});
    EXPECT_EQ(name, "IF(<Exp>, <X>, <Y>)");
    EXPECT_EQ(description, "Returns <X> or <Y> depending on the boolean expression <Exp>");
    EXPECT_EQ(argumentLabels, QStringList({"Argument 1 - logical value", "Argument 2 - value",
                                           "Argument 3 - value"}));
    EXPECT_EQ(o.expression, "IF(1=1,'a','b') + TIME");
}

TEST_F(ExpressionBuilder, CategoriesListTheirFunctionsInRegistrationOrder) {
    // Never shown and run without steps: the lists are filled by the constructor and by the change
    // of row, with no event loop needed.
    TBkExpressionBuilder builder;
    ASSERT_EQ(builder.Categories->count(), 8);
    EXPECT_EQ(builder.Categories->item(1)->text(), "Date & time");
    builder.Categories->setCurrentRow(4);
    // The order is not alphabetical, or COLUMNNO would come first. A function registered in this
    // category changes the expected list.
    EXPECT_EQ(Items(builder.AvailableFunc),
              QStringList({"DETAILCOUNT", "DETAILNO", "COLUMNNO", "ISNULL", "FIELDLEN"}));
    builder.Categories->setCurrentRow(0);
    // A lower bound rather than an exact count, so newly registered functions do not break it.
    EXPECT_GT(builder.AvailableFunc->count(), 40);
}

TEST_F(ExpressionBuilder, ParameterBuilderNestedInsideAndCancelledFunction) {
    QString nestedHeading;
    bool nestedEmbedded = false;
    const Outcome o =
        RunBuilder("", {[&] { Builder()->FunctionBtn->click(); },
                        [&] {
                            TBkExpressionBuilder* b = Builder();
                            b->AvailableFunc->setCurrentRow(Items(b->AvailableFunc).indexOf("IF"));
                            b->FunctionContinue->click();
                        },
                        [&] {
                            TBkExpressionBuilder* b = Builder();
                            b->ParamEdits[1]->setText("'x'");
                            // Opens a second builder inside the first for this parameter and waits
                            // there; the next step runs within that wait.
                            b->ParamButtons[1]->click();
                        },
                        [&] {
                            // The nested builder is a child and not a top-level window, so
                            // Builder() still gives the outer one and the search goes through its
                            // direct children.
                            TBkExpressionBuilder* nested =
                                Embedded<TBkExpressionBuilder>(Builder());
                            ASSERT_NE(nested, nullptr);
                            nestedEmbedded = !nested->isWindow() && nested->pos() == QPoint(0, 0);
                            nestedHeading = nested->Heading->text();
                            nested->Expr->setPlainText("'y'");
                            nested->OKBtn->click();
                        },
                        [&] {
                            TBkExpressionBuilder* b = Builder();
                            // OK in the nested builder replaced the 'x' typed before, and the
                            // focus is back on the edit it was opened for.
                            EXPECT_EQ(b->ParamEdits[1]->text(), "'y'");
                            EXPECT_EQ(b->focusWidget(), b->ParamEdits[1]);
                            // Drops the whole function, the parameter just built included. The
                            // outer OK therefore returns true with nothing inserted.
                            b->ParamCancel->click();
                        },
                        [&] { Builder()->OKBtn->click(); }});
    EXPECT_TRUE(nestedEmbedded);
    // The number counts from one: the button at index 1 asks for parameter 2.
    EXPECT_EQ(nestedHeading, "Enter 2. parameter for IF(<Exp>, <X>, <Y>)");
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.expression, "");
}

TEST_F(ExpressionBuilder, DataFieldsAndVariables) {
    Built b = MakeReport(2);
    TBkEvEnvironment env;
    env.AddFunction("Rate", "0.2");
    QStringList sets, fields, variables;
    QString value;
    const Outcome o = RunBuilder("",
                                 {[&] { Builder()->DataFieldBtn->click(); },
                                  [&] {
                                      TBkExpressionBuilder* e = Builder();
                                      sets = Items(e->AvailableDatasets);
                                      fields = Items(e->AvailableFields);
                                      // Row 1 is field A, inserted with its table's name as
                                      // Table1.A.
                                      e->AvailableFields->setCurrentRow(1);
                                      e->DataFieldOK->click();
                                  },
                                  [&] {
                                      Builder()->InsertText("*");
                                      Builder()->VariableBtn->click();
                                  },
                                  [&] {
                                      TBkExpressionBuilder* e = Builder();
                                      // No row is chosen here: the page opens with its first
                                      // variable current, so the value shown and the name that OK
                                      // inserts are both those of RATE.
                                      variables = Items(e->AvailableVariables);
                                      value = e->VariableValue->text();
                                      e->VariableOK->click();
                                  },
                                  [&] { Builder()->OKBtn->click(); }},
                                 b.form.get(), &env);
    EXPECT_EQ(sets, QStringList({"Table1"}));
    EXPECT_EQ(fields, QStringList({"ID", "A", "B", "C"}));
    // The local environment's names first, then the program's.
    ASSERT_GE(variables.size(), 2);
    // Added as "Rate" and listed in upper case; the inserted text uses the listed form.
    EXPECT_EQ(variables[0], "RATE");
    EXPECT_TRUE(variables.contains("APPNAME"));
    EXPECT_EQ(value, "0.2");
    EXPECT_EQ(o.expression, "Table1.A*RATE");
}

TEST_F(ExpressionBuilder, EmbeddedBuilderShowsInsideItsParentAndReturnsOnOK) {
    QWidget parent;
    parent.resize(500, 400);
    // Lets the parent count as visible without a window on the screen. The parent has to be shown,
    // because Embedded accepts visible children only and a child of a hidden parent is not
    // visible.
    parent.setAttribute(Qt::WA_DontShowOnScreen);
    parent.show();
    bool inside = false;
    Steps steps({[&] {
        TBkExpressionBuilder* b = Embedded<TBkExpressionBuilder>(&parent);
        ASSERT_NE(b, nullptr);
        inside = b->parentWidget() == &parent && !b->isWindow() && b->pos() == QPoint(0, 0);
        EXPECT_EQ(b->Heading->text(), "Total");
        b->OKBtn->click();
    }});
    std::string expression = "2*3";
    EXPECT_TRUE(GetExpression("Total", expression, nullptr, &parent, nullptr));
    EXPECT_TRUE(inside);
    EXPECT_EQ(expression, "2*3");
    // Once the call has returned, no visible builder may remain in the parent.
    EXPECT_EQ(Embedded<TBkExpressionBuilder>(&parent), nullptr);
}

TEST_F(ExpressionBuilder, EscapeOrSpaceOnTheBuilderItselfCancelsAnEmbeddedOne) {
    QWidget parent;
    parent.resize(500, 400);
    parent.setAttribute(Qt::WA_DontShowOnScreen);
    parent.show();
    // Both rounds use the same parent, so the second also shows that a cancelled builder does not
    // get in the way of the next one.
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Space}) {
        Steps steps({[&] {
            TBkExpressionBuilder* b = Embedded<TBkExpressionBuilder>(&parent);
            ASSERT_NE(b, nullptr);
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            // Sent to the builder itself and not to its text edit, where a space would be input.
            // sendEvent delivers at once, which the event on the stack needs; a posted event would
            // have to be on the heap.
            QCoreApplication::sendEvent(b, &press);
        }});
        std::string expression = "2*3";
        EXPECT_FALSE(GetExpression("", expression, nullptr, &parent, nullptr));
        EXPECT_EQ(expression, "");
    }
}

class EnvironmentEditor : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        // The names are kept in upper case, so the tests expect TAX and TOTAL. Grid row and
        // environment index agree: Tax is 0, Total is 1.
        env.AddFunction("Tax", "0.2");
        env.AddFunction("Total", "100");
    }
    static TBkEnvironmentEditor* Editor() { return Shown<TBkEnvironmentEditor>(); }
    // A fixture member, so each test starts with just the two entries, and the object outlives the
    // dialog and the steps that use it.
    TBkEvEnvironment env;
};

TEST_F(EnvironmentEditor, GridEditsGoIntoTheEnvironmentUnlessItIsPrepared) {
    QStringList header;
    int rows = 0;
    Steps steps({[&] {
        TBkEnvironmentEditor* e = Editor();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->windowTitle(), "User Defined Functions Edtor");
        header << e->UDFGrid->horizontalHeaderItem(0)->text()
               << e->UDFGrid->horizontalHeaderItem(1)->text();
        rows = e->UDFGrid->rowCount();
        // Setting a cell's text counts as an edit and reaches the environment at once: "vat"
        // renames entry 0 to VAT, and "250" replaces the 100 of entry 1.
        e->UDFGrid->item(0, 0)->setText("vat");
        e->UDFGrid->item(1, 1)->setText("250");
        // Prepared only after the two edits above have gone in. From here the grid must refuse:
        // the 0.5 is turned back to 0.2 in the cell, so grid and environment stay in step.
        env.Prepare();
        e->UDFGrid->item(0, 1)->setText("0.5");
        EXPECT_EQ(e->UDFGrid->item(0, 1)->text(), "0.2");
        // Deleting is refused like the expression edits while prepared.
        e->UDFGrid->setCurrentCell(0, 0);
        e->DeleteBtn->click();
        EXPECT_EQ(env.Count(), 2);
        env.Unprepare();
        e->CloseBtn->click();
    }});
    EditEnvironment(&env, true, nullptr);
    EXPECT_EQ(header, QStringList({"Name", "Expression"}));
    EXPECT_EQ(rows, 2);
    ASSERT_EQ(env.Count(), 2);
    EXPECT_EQ(env.Strings(0), "VAT");
    EXPECT_EQ(env.Entry(0)->Expression(), "0.2");
    EXPECT_EQ(env.Strings(1), "TOTAL");
    EXPECT_EQ(env.Entry(1)->Expression(), "250");
}

TEST_F(EnvironmentEditor, AddEditAndDelete) {
    // The click waits for the new entry in a loop of its own, so the following step fills in the
    // fields while this one is still inside click().
    Steps steps({[&] { Editor()->AddBtn->click(); },
                 [&] {
                     TBkEnvironmentEditor* e = Editor();
                     // The entry group takes the place of the Add button while the wait lasts; the
                     // button is back in the next step, after NewOK.
                     EXPECT_FALSE(e->AddBtn->isVisible());
                     EXPECT_TRUE(e->NewEntryGroup->isVisible());
                     e->Name->setText("Discount");
                     e->Expression->setText("5");
                     e->NewOK->click();
                 },
                 [&] {
                     TBkEnvironmentEditor* e = Editor();
                     EXPECT_TRUE(e->AddBtn->isVisible());
                     EXPECT_EQ(e->UDFGrid->rowCount(), 3);
                     // Row 1 is TOTAL. Edit opens an expression builder inside the editor, headed
                     // with the entry's name and holding its present expression, 100.
                     e->UDFGrid->setCurrentCell(1, 0);
                     e->EditBtn->click();
                 },
                 [&] {
                     TBkExpressionBuilder* b = Embedded<TBkExpressionBuilder>(Editor());
                     ASSERT_NE(b, nullptr);
                     EXPECT_EQ(b->Heading->text(), "TOTAL");
                     EXPECT_EQ(b->Expr->toPlainText(), "100");
                     b->Expr->setPlainText("TAX*\n1000");
                     b->OKBtn->click();
                 },
                 [&] {
                     TBkEnvironmentEditor* e = Editor();
                     // Row 0 is TAX. Deleting it moves the others up, so TOTAL becomes 0 and
                     // DISCOUNT 1. The expression TAX*1000 still names the deleted entry and is
                     // left as it is.
                     e->UDFGrid->setCurrentCell(0, 0);
                     e->DeleteBtn->click();
                     e->close();
                 }});
    EditEnvironment(&env, true, nullptr);
    EXPECT_TRUE(steps.Done());
    ASSERT_EQ(env.Count(), 2);
    EXPECT_EQ(env.Strings(0), "TOTAL");
    EXPECT_EQ(env.Entry(0)->Expression(), "TAX*1000");
    EXPECT_EQ(env.Strings(1), "DISCOUNT");
    EXPECT_EQ(env.Entry(1)->Expression(), "5");
}

TEST_F(EnvironmentEditor, WithoutAnEnvironmentOnlyTheGlobalOneIsEdited) {
    // Both flags start as the opposite of what is expected, so the test fails if the step never
    // ran.
    bool localEnabled = true, globalChecked = false;
    QStringList names;
    Steps steps({[&] {
        TBkEnvironmentEditor* e = Editor();
        localEnabled = e->LocalDefines->isEnabled();
        globalChecked = e->GlobalDefines->isChecked();
        // Only reads the rows and then closes: these entries do not belong to the fixture's
        // environment, so a change here could outlast the test.
        for (int r = 0; r < e->UDFGrid->rowCount(); ++r)
            names << e->UDFGrid->item(r, 0)->text();
        e->CloseBtn->click();
    }});
    EditEnvironment(nullptr, true, nullptr);
    EXPECT_FALSE(localEnabled);
    EXPECT_TRUE(globalChecked);
    EXPECT_TRUE(names.contains("APPNAME"));
}

} // namespace expression_builder_test
