// The text and expression settings dialogs: filled from the control, applied in full on OK,
// nothing applied on Cancel or while a number field is wrong, the builder reached through "...".
#include "report/controls/tests/controls_support.h"
#include "report/controls/tests/dialog_driver.h"

#include "report/controls/design/expression_builder.h"
#include "report/controls/design/label_editors.h"
#include "report/core/bands.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace label_editors_test {

using namespace report;
using namespace controls_support;
using dialog_driver::Shown;

// Operates the text and expression dialogs as a user would and checks what reaches the control.
// ShowEditor does not return until its dialog closes, so a test first queues its clicks and typing
// as Steps, which run in order while a dialog is open, with Shown finding the open form by type.
// What a step has to report goes into locals it captures by reference. ShowEditor then returns
// true after OK and false after Cancel, and the control is compared with the values the fixture or
// the step gave it.
class LabelEditors : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        built = MakeReport(1);
        band = AddBand(built.rep, rbDetail, 10);
        label = AddLabel(band, "Label1", "Hello", 3, 1, 40, 5);
        // An auto-sized label takes the width of its text, which would replace the 40 the tests
        // rely on.
        label->SetAutoSize(false);
        // The order here is height, left, top, width, whereas AddLabel takes left, top, width,
        // height.
        label->Size()->SetValues(5, 3, 1, 40);
        expr = AddExpr(band, "Expr1", "[A]+1", 50, 1, 30);
        expr->SetMask("0.00");
    }
    // Owns the form with the report; the three pointers below refer to controls on it.
    Built built;
    TBkBand* band = nullptr;
    TBkLabel* label = nullptr;
    TBkExpr* expr = nullptr;
};

TEST_F(LabelEditors, ControlsNameTheirEditors) {
    // GetEditorClass returns a factory to be called with the control; the caller owns the editor
    // it makes.
    const std::unique_ptr<TBkPrintableEditor> forLabel = label->GetEditorClass()(label);
    const std::unique_ptr<TBkPrintableEditor> forExpr = expr->GetEditorClass()(expr);
    ASSERT_NE(dynamic_cast<TBkLabelEditor*>(forLabel.get()), nullptr);
    ASSERT_NE(dynamic_cast<TBkExprEditor*>(forExpr.get()), nullptr);
    EXPECT_EQ(forLabel->GetPrintableClass(), &TBkLabel::staticMetaObject);
    EXPECT_EQ(forExpr->GetValue(), "[A]+1");
    EXPECT_EQ(forExpr->GetGlyphResName(), "BkEXPR");
}

TEST_F(LabelEditors, OKWithoutChangesKeepsEverythingAndCancelChangesNothing) {
    TBkLabelEditor editor(label);
    EXPECT_EQ(editor.GetControlName(), "Text Control");
    EXPECT_EQ(editor.GetValue(), "Hello");
    TBkLabelEditorForm* seen = nullptr;
    QString width, height;
    // A failed ASSERT_NE in a step leaves just that lambda, not the test, so the checks after
    // ShowEditor still run.
    dialog_driver::Steps ok({[&] {
        seen = Shown<TBkLabelEditorForm>();
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(seen->windowTitle(), "Text Settings");
        width = seen->Width->text();
        height = seen->Height->text();
        seen->OKBtn->click();
    }});
    EXPECT_TRUE(editor.ShowEditor());
    EXPECT_EQ(width, "40");
    EXPECT_EQ(height, "5");
    EXPECT_EQ(label->GetCaption(), "Hello");
    EXPECT_EQ(label->Size()->Width(), 40);
    EXPECT_EQ(label->Size()->Height(), 5);
    EXPECT_FALSE(label->AutoSize());

    dialog_driver::Steps cancel({[&] {
        TBkLabelEditorForm* form = Shown<TBkLabelEditorForm>();
        ASSERT_NE(form, nullptr);
        form->Value->setText("Changed");
        form->Width->setText("12");
        // Flipped rather than set, so the box differs from the label whatever its starting state.
        form->Transparent->setChecked(!form->Transparent->isChecked());
        form->CancelBtn->click();
    }});
    // Read before ShowEditor runs the step, so this is the value from before the dialog.
    const bool transparent = label->Transparent();
    EXPECT_FALSE(editor.ShowEditor());
    EXPECT_EQ(label->GetCaption(), "Hello");
    EXPECT_EQ(label->Size()->Width(), 40);
    EXPECT_EQ(label->Transparent(), transparent);
}

TEST_F(LabelEditors, AllValuesAppliedTogether) {
    TBkLabelEditor editor(label);
    dialog_driver::Steps steps({[&] {
        TBkLabelEditorForm* form = Shown<TBkLabelEditorForm>();
        ASSERT_NE(form, nullptr);
        form->Value->setText("World");
        form->Width->setText("25");
        form->Height->setText("8");
        form->Stretch->setChecked(true);
        form->Transparent->setChecked(true);
        form->OKBtn->click();
    }});
    EXPECT_TRUE(editor.ShowEditor());
    EXPECT_EQ(label->GetCaption(), "World");
    // With auto-size off in the fixture, the typed 25 stays and is not replaced by the width of
    // the new text.
    EXPECT_EQ(label->Size()->Width(), 25);
    EXPECT_EQ(label->Size()->Height(), 8);
    EXPECT_TRUE(label->AutoStretch());
    EXPECT_TRUE(label->Transparent());
}

// A blank size used to set the caption and then fail half-way: now the field is named, the
// dialog stays open, and nothing is applied unless the field is mended.
TEST_F(LabelEditors, AFieldThatIsNoNumberIsNamedAndNothingIsApplied) {
    dialog_driver::Messages messages;
    TBkLabelEditor editor(label);
    // Both flags start false, so the test also fails if the second step never runs.
    bool stillOpen = false;
    bool focused = false;
    dialog_driver::Steps steps({[&] {
                                    TBkLabelEditorForm* form = Shown<TBkLabelEditorForm>();
                                    ASSERT_NE(form, nullptr);
                                    // A valid change beside the bad field: if values were applied
                                    // one by one, the caption would become Half before the height
                                    // failed.
                                    form->Value->setText("Half");
                                    form->Height->setText("");
                                    form->OKBtn->click();
                                },
                                [&] {
                                    TBkLabelEditorForm* form = Shown<TBkLabelEditorForm>();
                                    stillOpen = form != nullptr;
                                    ASSERT_NE(form, nullptr);
                                    focused = form->focusWidget() == form->Height;
                                    form->CancelBtn->click();
                                }});
    EXPECT_FALSE(editor.ShowEditor());
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(focused);
    ASSERT_EQ(messages.texts.size(), 1u);
    // rfind from position 0 matches only at the start, so this asks for the field's name as prefix
    // and leaves the wording after it open.
    EXPECT_EQ(messages.texts[0].rfind("Height: ", 0), 0u) << messages.texts[0];
    EXPECT_EQ(label->GetCaption(), "Hello");
    EXPECT_EQ(label->Size()->Height(), 5);
}

TEST_F(LabelEditors, ExpressionDialogUsesTheBuilderAndWritesTheMaskLast) {
    TBkExprEditor editor(expr);
    EXPECT_EQ(editor.GetControlName(), "Expression Control");
    QString builderText, maskText;
    // The steps alternate between the two dialogs: settings, builder, settings, builder, settings.
    // A click on ShowExprBuilder opens the builder, so the next step looks for that form, and
    // closing it leads back to the settings.
    dialog_driver::Steps steps({[&] {
                                    TBkExprEditorForm* form = Shown<TBkExprEditorForm>();
                                    ASSERT_NE(form, nullptr);
                                    EXPECT_EQ(form->windowTitle(), "Expression settings");
                                    EXPECT_EQ(form->DataSetForm, built.form.get());
                                    maskText = form->Mask->currentText();
                                    form->ShowExprBuilder->click();
                                },
                                [&] {
                                    // Cancelled: the edit keeps its text.
                                    auto* builder = Shown<TBkExpressionBuilder>();
                                    ASSERT_NE(builder, nullptr);
                                    builderText = builder->Expr->toPlainText();
                                    builder->Expr->setPlainText("[B]");
                                    builder->CancelBtn->click();
                                },
                                [&] {
                                    TBkExprEditorForm* form = Shown<TBkExprEditorForm>();
                                    ASSERT_NE(form, nullptr);
                                    EXPECT_EQ(form->Value->text(), "[A]+1");
                                    form->ShowExprBuilder->click();
                                },
                                [&] {
                                    auto* builder = Shown<TBkExpressionBuilder>();
                                    ASSERT_NE(builder, nullptr);
                                    // A line break typed in the builder is dropped on the way to
                                    // the one-line edit: [A], break, *2 becomes [A]*2.
                                    builder->Expr->setPlainText("[A]\n*2");
                                    builder->OKBtn->click();
                                },
                                [&] {
                                    TBkExprEditorForm* form = Shown<TBkExprEditorForm>();
                                    ASSERT_NE(form, nullptr);
                                    EXPECT_EQ(form->Value->text(), "[A]*2");
                                    // Sets the edit text of the combo box directly, so the mask
                                    // need not be among its list entries.
                                    form->Mask->setEditText("#,##0");
                                    form->OKBtn->click();
                                }});
    EXPECT_TRUE(editor.ShowEditor());
    // A step that never ran would skip its own checks silently; Done makes that a failure.
    EXPECT_TRUE(steps.Done());
    EXPECT_EQ(builderText, "[A]+1");
    EXPECT_EQ(maskText, "0.00");
    EXPECT_EQ(expr->Expression(), "[A]*2");
    EXPECT_EQ(expr->Mask(), "#,##0");
}

} // namespace label_editors_test
