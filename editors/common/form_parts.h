#pragma once
// Building blocks the editor windows share: named controls registered for translation, the
// typing filters and exit rules of edits, and the look and behaviour of boolean grid cells.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QPainter;
class QRect;
class QWidget;

namespace classlib {
class TColumn;
class TDBEdit;
class TDBGrid;
class TField;
} // namespace classlib

namespace editors::common {

// `maxLength` limits what the user types, as a Windows edit's limit does: a longer value that the
// program shows (showValue) stays whole.
QLineEdit* makeEdit(QWidget* form, const char* name, const QString& text, int maxLength,
                    bool password = false);
// Shows a value read from a configuration: whole, whatever the edit's typing limit, and untouched
// by its typing filter, so that writing it back changes nothing the user did not edit.
void showValue(QLineEdit* e, const QString& text);
// `index` -1 with a `text`: the text is shown with no item selected.
QComboBox* makeCombo(QWidget* form, const char* name, const QStringList& items, int index,
                     const QString& text = {});
QCheckBox* makeCheck(QWidget* form, const char* name, const QString& caption);
QGroupBox* makeGroup(QWidget* form, const char* name, const QString& caption);
QLabel* makeLabel(QWidget* form, const QString& name, const QString& caption);
QPushButton* makeButton(QWidget* form, const char* name, const QString& caption);

// A text of the window's own messages, kept as a hidden label component ("TLabel(<name>.Caption)")
// so that the window's language file translates it; a language file made before it keeps it in
// English. `text` may hold %1... for what the message names.
void addMessageText(QWidget* form, const char* name, const QString& text);
// The text in the window's language; empty when the window has none of that name.
QString messageText(const QWidget* form, const char* name);

// The texts that say what an edit or cell of the form left out of a text typed beyond its slot
// (classlib's typing limit), for the form's language file.
void addTypingLimitTexts(QWidget* form);
// The texts the number rule says of a number it refuses (classlib::NumberRuleTexts), for the
// form's language file.
void addNumberRuleTexts(QWidget* form);

// The tree of an editor's pages (TreeView1): read-only, headerless, and exactly as wide as its
// widest node, whatever page is shown beside it.
QTreeWidget* makePageTree(QWidget* form);

// What values shown by the program may hold besides what the user types.
inline const QString kDigits = QStringLiteral("0123456789");
inline const QString kTelephone = QStringLiteral("0123456789+*#");
// The longest value the program may show in the edit (read from a panel or file) and the
// characters it may hold (empty: any character of the code page): the edit is never narrower than
// that many of the widest of them. Without it the edit is as wide as what its typing limit lets
// the user type.
void showsUpTo(QLineEdit* e, int length, const QString& chars = {});

// A data-aware edit as wide as the longest value its text field holds, in the widest of `chars`.
void fitToField(QLineEdit* e, const classlib::TField* field, const QString& chars = {});

// Digits-only (or hex-only) while typing: after each edit of the user the text is replaced by its
// allowed characters. Texts the program sets are left as they are.
void filterWhileTyping(QLineEdit* e, bool hex);
// A number of digits typed by the user, read by the number rule (whole, no sign): every key goes
// into the text; what makes it no number is said below the edit until it is mended, and stays on
// leaving (the exit rule leaves it alone); a number grouped as the locale groups ("1.500" on a
// German desktop) becomes its digits when the user leaves the edit. A number outside `low` ..
// `high` is refused as any other: said on leaving, kept for the user to mend, never changed into
// another. An edit left empty gets `whenEmpty` (none: it stays empty). Texts the program sets are
// left as they are.
void numberWhileTyping(QLineEdit* e, int64_t low, int64_t high, const char* whenEmpty = nullptr);
// Raises, said in the form's language and named by the field's label, the first number edit
// (numberWhileTyping) of `form` whose text is no number or one out of its range, after giving it
// the focus where it is shown; nothing for none.
void checkTypedNumbers(QWidget* form);
// Raises, naming each edit of `form` by its label, the letters of their texts that the desktop's
// code page cannot hold; a hidden edit (a password) is named with its letters only, never its
// text. Nothing for none.
void checkFieldLetters(QWidget* form);
// The texts checkFieldLetters says, for the form's language file.
void addFieldTexts(QWidget* form);

// What an action that reads the window's data (Write, Save, Report) does first: the text of the
// edit that has the keyboard goes through its leaving rules, what the editors of every grid and
// data-aware control of `form` (its dialogs among them) hold is stored, and the fields' numbers
// and letters are checked (checkTypedNumbers, checkFieldLetters). False when a field refused a
// text: the refusal was said, naming the field, and the text stays for the user to mend; the
// action then reads nothing.
bool commitOpenEdits(QWidget* form);
// What a window that goes does with what its open editors hold: drops it, without a word (the
// program asks nothing before a window's data goes).
void discardOpenEdits(QWidget* form);

// Names every field of `form` by the label the user sees: a label is the buddy of the field after
// it in its row (the parts after the first, such as an address's numbers, and a field after a
// check box, are named after it); a read-only heading edit by its own text; a table by the tab
// or page it stands on; the page tree by the form's "PageTreeName" text. Combo boxes are named
// after their labels too, not after the value they show. Run again when the form is translated.
void nameFields(QWidget* form);
// Replaces the text by rule(text) when the user leaves the edit after editing it; a value the
// program showed (showValue) and the user left alone is kept.
void onExit(QLineEdit* e, QString (*rule)(const QString&));
// Runs `handler` when the control loses the focus (not when its own drop-down list opens).
void onLeave(QWidget* control, std::function<void()> handler);

bool isBoolColumn(const classlib::TColumn* column);
// A boolean cell: the window colour with a check-box frame, ticked as the field is.
void drawBoolCell(classlib::TDBGrid* grid, QPainter* canvas, const QRect& rect,
                  classlib::TColumn* column, unsigned state);
// A secret cell: one "*" per character of the field.
void drawMaskedCell(classlib::TDBGrid* grid, QPainter* canvas, const QRect& rect,
                    classlib::TColumn* column, unsigned state);
// Puts the row into edit state, inverts a boolean field and posts it.
void invertField(classlib::TField* field);

// Sets each visible column's width to show its title and its widest value in the grid's fonts
// (what the user may type into a text column, in the widest characters the column takes):
// the values of every row, the entries of its pick list with the drop-down button beside them,
// a check box for a boolean column.
void fitColumns(classlib::TDBGrid* grid);

// The in-place code editor of a users grid (DBEdit1): a data-aware edit showing the password
// character, placed over the grid's current cell of the code column. A key typed on that column
// goes to it with the focus; Enter, Escape and the up and down arrows hand the focus back to the
// grid, Tab too, as the grid's own Tab (to the next cell, or out of the table from its last one).
// Only digits and backspace can be typed into it. The column itself must be read-only in the
// grid, so that the grid's own line editor never takes it.
class CodeCellEditor : public QObject {
public:
    CodeCellEditor(classlib::TDBGrid* grid, classlib::TDBEdit* edit, const char* field);

    bool isCodeColumn(const classlib::TColumn* column) const;
    // From the grid's drawing of the focused code cell (grid coordinates).
    void place(const QRect& cellRect);
    // Places the editor over the current cell, shows it and gives it the focus and `key` (0:
    // none), which replaces the code shown.
    void takeKey(char16_t key);
    void hide();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void backToGrid(int rowStep);

    QPointer<classlib::TDBGrid> grid_;
    QPointer<classlib::TDBEdit> edit_;
    std::string field_;
};

} // namespace editors::common
