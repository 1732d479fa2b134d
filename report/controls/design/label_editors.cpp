/*
 * Opens modal settings dialogs for text and expression controls and copies values between control
 * and dialog. An editor's ShowEditor fills a form on the stack, runs it, and calls apply when it
 * ended with OK and the control still exists. OK closes the form only when CheckFields can read
 * width and height, so apply parses them again without catching an error. The expression editor
 * reuses fill and apply, because these go through the virtual GetValue and SetValue, which it
 * overrides to use the expression instead of the caption.
 */
#include "report/controls/design/label_editors.h"

#include "classlib/format/number_format.h"
#include "platform/dialogs.h"
#include "platform/text_codec.h"
#include "report/controls/design/design_form.h"
#include "report/controls/design/expression_builder.h"
#include "report/controls/printables/expr_controls.h"
#include "report/controls/printables/text_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <cmath>
#include <exception>

namespace report {

namespace {

// The auto-size flag without the re-layout its setter does: the sizes typed in the dialog stay
// until the control formats again.
struct AutoSizeAccess : TBkLabelBase {
    // Naming the member through the derived struct grants access to a protected member, while the
    // pointer keeps the type of the class that declares it. It can therefore be applied to a plain
    // label without a cast.
    static void Set(TBkLabelBase* label, bool value) {
        label->*(&AutoSizeAccess::autoSize_) = value;
    }
};

// A size value as the "9999" edits show it.
QString sizeText(long double value) {
    // Rounds to the nearest whole number first and checks the range after that: 9999.4 gives
    // "9999", while 9999.5 rounds to 10000, does not fit four digits and leaves the edit empty.
    const long double whole = std::round(value);
    if (whole < 0 || whole > 9999)
        return {};
    return QString::number(static_cast<int>(whole));
}

// The conversion message of a field's text, empty when the text is a number.
QString numberError(const QLineEdit* edit) {
    // The conversion is run for its exception alone and the number is dropped. The exception text
    // is in the ANSI code page, so it is decoded before it is shown.
    try {
        classlib::StrToFloat(BkEditText(edit));
        return {};
    } catch (const std::exception& e) {
        return platform::fromAnsi(e.what());
    }
}

// Throws when the text is no number, so callers must have passed CheckFields first.
long double editNumber(const QLineEdit* edit) {
    return classlib::StrToFloat(BkEditText(edit));
}

// In a Qt input mask "0" is a digit that is permitted but not required, so "25" is accepted as
// well as "1234". Four places match the 9999 limit of sizeText.
QLineEdit* sizeEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setInputMask(QStringLiteral("0000"));
    edit->setMaxLength(4);
    return edit;
}

} // namespace

TBkLabelEditorForm::TBkLabelEditorForm(QWidget* parent) : TBkLabelEditorForm(parent, false) {}

// The expression variant is 30 pixels taller, which makes room for the format mask row that the
// derived constructor places at 114 to 151. The buttons hang on the client height: 214 - 34 = 180
// there, 184 - 34 = 150 for plain text.
TBkLabelEditorForm::TBkLabelEditorForm(QWidget* parent, bool expression) : QDialog(parent) {
    const int groupHeight = expression ? 164 : 134;
    const int clientHeight = groupHeight + 50;
    if (expression)
        BkSetUpDesignForm(this, "BkExprEditorForm", "TBkExprEditorForm",
                          QStringLiteral("Expression settings"), 330, clientHeight);
    else
        BkSetUpDesignForm(this, "BkLabelEditorForm", "TBkLabelEditorForm",
                          QStringLiteral("Text Settings"), 330, clientHeight);
    GroupBox1 = BkPlace(this, new QGroupBox(QStringLiteral("Properties"), this), "GroupBox1",
                        "TGroupBox", 8, 8, 314, groupHeight);
    ValueLabel = BkPlace(
        this,
        new QLabel(expression ? QStringLiteral("Expression") : QStringLiteral("Text"), GroupBox1),
        "Label1", "TLabel", 12, 20, 120, 14);
    // The shorter edit ends at 12 + 262 = 274 and leaves room for the "..." button from 278 to
    // 302, which is also the right edge of the wide edit.
    Value = BkPlace(this, new QLineEdit(GroupBox1), "Value", "TEdit", 12, 36,
                    expression ? 262 : 290, 21);
    ValueLabel->setBuddy(Value);
    WidthLabel = BkPlace(this, new QLabel(QStringLiteral("Width"), GroupBox1), "Label2", "TLabel",
                         12, 66, 66, 14);
    Width = BkPlace(this, sizeEdit(GroupBox1), "Width", "TMaskEdit", 12, 82, 60, 21);
    HeightLabel = BkPlace(this, new QLabel(QStringLiteral("Height"), GroupBox1), "Label3", "TLabel",
                          86, 66, 66, 14);
    Height = BkPlace(this, sizeEdit(GroupBox1), "Height", "TMaskEdit", 86, 82, 60, 21);
    AutoSize = BkPlace(this, new QCheckBox(QStringLiteral("Autosize"), GroupBox1), "AutoSize",
                       "TCheckBox", 172, 64, 130, 18);
    Stretch = BkPlace(this, new QCheckBox(QStringLiteral("Stretch"), GroupBox1), "Stretch",
                      "TCheckBox", 172, 84, 130, 18);
    Transparent = BkPlace(this, new QCheckBox(QStringLiteral("Transparent"), GroupBox1),
                          "Transparent", "TCheckBox", 172, 104, 130, 18);
    OKBtn = BkPlace(this, new QPushButton(QStringLiteral("OK"), this), "OKBtn", "TButton", 166,
                    clientHeight - 34, 75, 25);
    CancelBtn = BkPlace(this, new QPushButton(QStringLiteral("Cancel"), this), "CancelBtn",
                        "TButton", 247, clientHeight - 34, 75, 25);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        if (CheckFields())
            accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

bool TBkLabelEditorForm::CheckFields() {
    const std::pair<QLabel*, QLineEdit*> fields[] = {{WidthLabel, Width}, {HeightLabel, Height}};
    for (const auto& [label, edit] : fields) {
        const QString error = numberError(edit);
        if (error.isEmpty())
            continue;
        // The ampersand marks a shortcut key in a label and would show up literally in the
        // message.
        platform::MessageDlg(label->text().remove(QLatin1Char('&')) + QStringLiteral(": ") + error,
                             platform::MsgDlgType::Error, platform::mbOK);
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    return true;
}

TBkExprEditorForm::TBkExprEditorForm(QWidget* parent) : TBkLabelEditorForm(parent, true) {
    ShowExprBuilder = BkPlace(this, new QPushButton(QStringLiteral("..."), GroupBox1),
                              "ShowExprBuilder", "TButton", 278, 36, 24, 21);
    MaskLabel = BkPlace(this, new QLabel(QStringLiteral("Format mask"), GroupBox1), "Label4",
                        "TLabel", 12, 114, 150, 14);
    Mask = BkPlace(this, new QComboBox(GroupBox1), "Mask", "TComboBox", 12, 130, 290, 21);
    // No choices are added here; the mask is free text that ShowEditor puts in and reads back.
    Mask->setEditable(true);
    MaskLabel->setBuddy(Mask);
    connect(ShowExprBuilder, &QPushButton::clicked, this, [this] { showExprBuilderClick(); });
}

// Works on a copy, because GetExpression empties the string on cancel. Value is written only after
// a confirmed edit and otherwise keeps its text.
void TBkExprEditorForm::showExprBuilderClick() {
    std::string expression = BkEditText(Value);
    if (GetExpression({}, expression, DataSetForm, nullptr, nullptr))
        BkSetEditText(Value, expression);
}

// Returns a factory without captures: whoever calls it passes the printable and owns the editor it
// gets.
TBkPrintableEditorClass TBkLabel::GetEditorClass() {
    return [](TBkPrintable* printable) -> std::unique_ptr<TBkPrintableEditor> {
        return std::make_unique<TBkLabelEditor>(printable);
    };
}

TBkPrintableEditorClass TBkExpr::GetEditorClass() {
    return [](TBkPrintable* printable) -> std::unique_ptr<TBkPrintableEditor> {
        return std::make_unique<TBkExprEditor>(printable);
    };
}

// The text control's editor.

TBkLabelBase* TBkLabelEditor::Label() const {
    // Null when the printable is no label. The getters and setters below test for that, but fill
    // and apply do not, so ShowEditor has to test before it calls them.
    return dynamic_cast<TBkLabelBase*>(Printable());
}

classlib::TColor TBkLabelEditor::GetColor() {
    return Label() ? Label()->Color() : 0;
}

classlib::TFont* TBkLabelEditor::GetFont() {
    return Label() ? &Label()->Font() : nullptr;
}

const QMetaObject* TBkLabelEditor::GetPrintableClass() {
    return &TBkLabel::staticMetaObject;
}

std::string TBkLabelEditor::GetValue() {
    return Label() ? Label()->GetCaption() : std::string();
}

TAlignment TBkLabelEditor::GetAlignment() {
    return Label() ? Label()->Alignment() : TAlignment::taLeftJustify;
}

void TBkLabelEditor::SetAlignment(TAlignment alignment) {
    if (Label())
        Label()->SetAlignment(alignment);
}

void TBkLabelEditor::SetColor(classlib::TColor color) {
    if (Label())
        Label()->SetColor(color);
}

void TBkLabelEditor::SetFont(classlib::TFont* font) {
    // Copies the values into the control's own font, so the caller keeps its font object.
    if (Label() && font)
        Label()->Font().Assign(*font);
}

void TBkLabelEditor::SetValue(const std::string& value) {
    if (Label())
        Label()->SetCaption(value);
}

void TBkLabelEditor::fill(TBkLabelEditorForm& form) {
    TBkLabelBase* label = Label();
    // The virtual call makes this the caption for a text control and the expression for an
    // expression control.
    BkSetEditText(form.Value, GetValue());
    // Sizes are shown as whole numbers, and OK writes back what is shown: 12.4 appears as 12 and
    // is stored as 12.
    form.Width->setText(sizeText(label->Size()->GetValue(TBkPrintableSize::ixWidth)));
    form.Height->setText(sizeText(label->Size()->GetValue(TBkPrintableSize::ixHeight)));
    form.AutoSize->setChecked(label->AutoSize());
    form.Stretch->setChecked(label->AutoStretch());
    form.Transparent->setChecked(label->Transparent());
}

void TBkLabelEditor::apply(TBkLabelEditorForm& form) {
    TBkLabelBase* label = Label();
    // Both numbers were checked by the dialog; read them before anything changes.
    const long double width = editNumber(form.Width);
    const long double height = editNumber(form.Height);
    SetValue(BkEditText(form.Value));
    label->Size()->SetValue(TBkPrintableSize::ixWidth, width);
    label->Size()->SetValue(TBkPrintableSize::ixHeight, height);
    AutoSizeAccess::Set(label, form.AutoSize->isChecked());
    label->SetAutoStretch(form.Stretch->isChecked());
    label->SetTransparent(form.Transparent->isChecked());
}

bool TBkLabelEditor::ShowEditor() {
    if (!Label())
        return false;
    TBkLabelEditorForm form;
    fill(form);
    // The control may go while the dialog waits (its report freed): nothing is applied then.
    const QPointer<TBkLabelBase> edited(Label());
    // The pointer is tested after exec has returned, which is when the control may be gone.
    if (form.exec() != QDialog::Accepted || !edited)
        return false;
    apply(form);
    return true;
}

// The expression control's editor.

TBkExpr* TBkExprEditor::Expr() const {
    return dynamic_cast<TBkExpr*>(Printable());
}

const QMetaObject* TBkExprEditor::GetPrintableClass() {
    return &TBkExpr::staticMetaObject;
}

std::string TBkExprEditor::GetValue() {
    return Expr() ? Expr()->Expression() : std::string();
}

void TBkExprEditor::SetValue(const std::string& value) {
    if (Expr())
        Expr()->SetExpression(value);
}

bool TBkExprEditor::ShowEditor() {
    TBkExpr* expr = Expr();
    if (!expr)
        return false;
    TBkExprEditorForm form;
    // Climbs to the top-level window that holds the control. If there is none, or it is no
    // TComponent, the cast gives null and the builder gets no data-set form.
    QWidget* window = expr->parentWidget();
    while (window && !window->isWindow())
        window = window->parentWidget();
    form.DataSetForm = dynamic_cast<classlib::TComponent*>(window);
    fill(form);
    form.Mask->setEditText(platform::fromAnsi(expr->Mask()));
    const QPointer<TBkExpr> edited(expr);
    if (form.exec() != QDialog::Accepted || !edited)
        return false;
    apply(form);
    // The raw pointer may be used here because edited, which watches the same control, was not
    // null after the dialog closed.
    expr->SetMask(platform::toAnsi(form.Mask->currentText()));
    return true;
}

} // namespace report
