/*
 * Builds the terminal's setup dialog from fixed positions and runs it modally. EditSerialTerminal
 * copies the terminal's settings into the controls, waits for the dialog to close and, only after
 * OK, writes them back through the terminal's setters. List positions are converted directly to
 * and from enum values, so the entries of each list must stay in the order of its enum. The size
 * fields are free text and pass through decimalOr.
 */
#include "serialui/terminal_setup.h"

#include "platform/dialogs.h"
#include "serialui/dialog_hooks.h"
#include "serialui/form_layout.h"
#include "serialui/serial_terminal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <charconv>
#include <memory>

namespace serialui {

namespace {

// Items keep the order given, which decides the index that EditSerialTerminal later casts to an
// enum.
QComboBox* dropDownList(QWidget* parent, std::initializer_list<const char*> items) {
    auto* combo = new QComboBox(parent);
    for (const char* item : items)
        combo->addItem(QString::fromLatin1(item));
    return combo;
}

} // namespace

TSerialTrmSetForm::TSerialTrmSetForm(QWidget* parent) : QDialog(parent) {
    setUpForm(this, "SerialTrmSetForm", "TSerialTrmSetForm", QStringLiteral("Setup"), 295, 287);

    GroupBox1 = place(this, new QGroupBox(QStringLiteral(" ASCII Settings "), this), "GroupBox1",
                      "TGroupBox", 8, 8, 281, 113);
    const char* const captions[] = {
        "Echo typed charachters locally", "Send line feeds with carriage return",
        "Wrap lines that exceed terminal width", "Force incoming data to 7 bit ASCII",
        "Append line feeds to incoming carriage return"};
    // Addresses of the members, so that the loop below can store each new check box in its own
    // field.
    QCheckBox** boxes[] = {&CheckBox1, &CheckBox2, &CheckBox3, &CheckBox4, &CheckBox5};
    const char* const boxNames[] = {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4",
                                    "CheckBox5"};
    // The tops run 24, 40, 56, 72, 88. The captions, boxes and names are matched by position, so a
    // new check box needs an entry in all three and a higher loop limit.
    for (int i = 0; i < 5; ++i)
        *boxes[i] = place(this, new QCheckBox(QString::fromLatin1(captions[i]), GroupBox1),
                          boxNames[i], "TCheckBox", 8, 24 + 16 * i, 265, 17);

    GroupBox2 = place(this, new QGroupBox(QStringLiteral(" Terminal Settings "), this), "GroupBox2",
                      "TGroupBox", 8, 128, 281, 121);
    // Labels sit level with the text of the box beside them.
    Label1 = place(this, new QLabel(QStringLiteral("Caret"), GroupBox2), "Label1", "TLabel", 8, 16,
                   62, 21);
    Label2 = place(this, new QLabel(QStringLiteral("Emulation"), GroupBox2), "Label2", "TLabel", 8,
                   40, 62, 21);
    Label3 = place(this, new QLabel(QStringLiteral("Columns"), GroupBox2), "Label3", "TLabel", 8,
                   64, 62, 21);
    Label4 = place(this, new QLabel(QStringLiteral("Rows"), GroupBox2), "Label4", "TLabel", 144, 64,
                   38, 21);
    Label5 = place(this, new QLabel(QStringLiteral("Cursor keys"), GroupBox2), "Label5", "TLabel",
                   8, 88, 62, 21);
    // Entries 0 and 1 are tcBlock and tcUnderline; tcNone is 2 and lies past the end of the list.
    ComboBox1 = place(this, dropDownList(GroupBox2, {"Block", "Underline"}), "ComboBox1",
                      "TComboBox", 72, 16, 97, 21);
    // Same order as TTermEmulation: teVT100orANSI, teVT52, teNone.
    ComboBox2 = place(this, dropDownList(GroupBox2, {"ANSI/VT100", "VT52", "None"}), "ComboBox2",
                      "TComboBox", 72, 40, 97, 21);
    Edit1 = place(this, new QLineEdit(GroupBox2), "Edit1", "TEdit", 72, 64, 49, 21);
    Edit2 = place(this, new QLineEdit(GroupBox2), "Edit2", "TEdit", 184, 64, 49, 21);
    ComboBox3 =
        place(this, dropDownList(GroupBox2, {"Act as terminal keys", "Act as windows keys"}),
              "ComboBox3", "TComboBox", 72, 88, 161, 21);

    Button1 = place(this, new QPushButton(QStringLiteral("OK"), this), "Button1", "TButton", 134,
                    256, 75, 25);
    Button1->setDefault(true);
    Button2 = place(this, new QPushButton(QStringLiteral("Cancel"), this), "Button2", "TButton",
                    214, 256, 75, 25);
    // Both buttons close with platform result codes, because EditSerialTerminal compares the
    // result with platform::mrOk.
    connect(Button1, &QPushButton::clicked, this, [this] { done(platform::mrOk); });
    connect(Button2, &QPushButton::clicked, this, [this] { done(platform::mrCancel); });

    // Keyboard order, which differs from the creation order: ComboBox3 comes before the two edit
    // fields although it is created after them.
    QWidget* order[] = {CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5, ComboBox1,
                        ComboBox2, ComboBox3, Edit1,     Edit2,     Button1,   Button2};
    // Links neighbours pairwise, front to back, so twelve controls take eleven calls.
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
}

// Reads the whole text as a decimal int or returns fallback. " +132 " gives 132, while "80x", an
// empty text and a number too large for int give the fallback. A minus sign is accepted, so the
// result can be zero or negative.
int decimalOr(const QString& text, int fallback) {
    const std::string s = text.trimmed().toStdString();
    // These pointers refer to the characters of s, which must therefore outlive the parsing.
    const char* first = s.data();
    // std::from_chars accepts a leading minus but not a plus, so the plus is skipped by hand.
    const char* last = first + s.size();
    if (first != last && *first == '+')
        ++first;
    int value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (first == last || error != std::errc() || end != last)
        return fallback;
    return value;
}

// Does nothing for a null terminal. The form lives until this function returns, so its controls
// can still be read after the dialog has closed.
void EditSerialTerminal(TCustomSerialTerminal* SerialTerminal) {
    if (!SerialTerminal)
        return;
    auto form = std::make_unique<TSerialTrmSetForm>();
    TCustomSerialTerminal& t = *SerialTerminal;
    form->CheckBox1->setChecked(t.LocalEcho());
    form->CheckBox2->setChecked(t.SendLF());
    form->CheckBox3->setChecked(t.WrapLines());
    form->CheckBox4->setChecked(t.Force7Bit());
    form->CheckBox5->setChecked(t.AppendLF());
    // A caret of tcNone has no entry: the list then shows no selection.
    form->ComboBox1->setCurrentIndex(t.Caret() < form->ComboBox1->count() ? t.Caret() : -1);
    form->ComboBox2->setCurrentIndex(t.Emulation());
    form->ComboBox3->setCurrentIndex(t.ArrowKeys());
    form->Edit1->setText(QString::number(t.Columns()));
    form->Edit2->setText(QString::number(t.Rows()));
    // Any result other than OK leaves before the first setter, so the terminal keeps its settings.
    if (ShowModal(*form) != platform::mrOk)
        return;
    t.SetLocalEcho(form->CheckBox1->isChecked());
    t.SetSendLF(form->CheckBox2->isChecked());
    t.SetWrapLines(form->CheckBox3->isChecked());
    t.SetForce7Bit(form->CheckBox4->isChecked());
    t.SetAppendLF(form->CheckBox5->isChecked());
    // No selection (-1) maps back to tcNone, so a terminal without a caret stays that way when the
    // user presses OK without touching the list.
    const int caret = form->ComboBox1->currentIndex();
    t.SetCaret(caret < 0 ? tcNone : static_cast<TTermCaret>(caret));
    const int emulation = form->ComboBox2->currentIndex();
    // Without a selection the current emulation is kept, since -1 is no enum value.
    if (emulation >= 0)
        t.SetEmulation(static_cast<TTermEmulation>(emulation));
    // Unreadable text gives 80 x 24, not the previous size: clearing the field of a 132-column
    // terminal sets 80 columns.
    t.SetColumns(decimalOr(form->Edit1->text(), 80));
    t.SetRows(decimalOr(form->Edit2->text(), 24));
    const int keys = form->ComboBox3->currentIndex();
    if (keys >= 0)
        t.SetArrowKeys(static_cast<TArrowKeys>(keys));
}

} // namespace serialui
