#include "editors/common/form_parts.h"

#include "classlib/controls/number_said.h"
#include "classlib/controls/password_char.h"
#include "classlib/controls/popup.h"

#include "classlib/dbctrls/db_controls.h"
#include "classlib/dbctrls/db_grid.h"
#include "classlib/format/number_format.h"
#include "classlib/format/number_reading.h"
#include "classlib/metadata/control_metadata.h"
#include "editors/common/input_rules.h"
#include "platform/text_codec.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>

namespace editors::common {

namespace {

class LeaveWatcher : public QObject {
public:
    LeaveWatcher(QWidget* control, std::function<void()> handler)
        : QObject(control), handler_(std::move(handler)) {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut &&
            static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason && handler_)
            handler_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> handler_;
};

const char* const kUserEdited = "kxUserEdited"; // since the program last showed a value
const char* const kTyped = "kxTyped";           // "digits", "hex"; none: any text

const char* const kNumber = "kxNumber";       // read by the number rule (numberWhileTyping)
const char* const kNotNumber = "kxNotNumber"; // its text, as the user left it, is no number
const char* const kNumberEdited = "kxNumberEdited"; // the user's text is in it
const char* const kNumberHint = "kxNumberHint";     // its NumberHint

const char* const kShownLength = "kxShownLength"; // the longest value the program may show
const char* const kShownChars = "kxShownChars";   // what that value may hold; empty: any text

// The widest of `chars` in a font; for no characters, the widest character of the code page.
QChar widestOf(const QFontMetrics& metrics, const QString& chars) {
    QString set = chars;
    if (set.isEmpty()) {
        static const QString codePage = [] {
            std::string bytes;
            for (int b = 0x20; b <= 0xFF; ++b)
                if (b != 0x7F)
                    bytes += char(b);
            return platform::fromAnsi(bytes);
        }();
        set = codePage;
    }
    // Measured as runs: advances differ in fractions of a pixel that add up along a value.
    QChar widest = set.at(0);
    int width = 0;
    for (QChar c : set) {
        if (!c.isPrint())
            continue;
        if (const int w = metrics.horizontalAdvance(QString(16, c)); w > width) {
            widest = c;
            width = w;
        }
    }
    return widest;
}

// The width of an edit showing `length` of the widest of `chars` (a secret shows its mask
// character), with the frame and margins QLineEdit puts around the text.
int editWidthFor(const QLineEdit* e, int length, const QString& chars) {
    const QFontMetrics metrics(e->font());
    QStyleOptionFrame option;
    option.initFrom(e);
    option.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
    const QChar widest =
        e->echoMode() == QLineEdit::Normal
            ? widestOf(metrics, chars)
            : QChar(e->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &option, e));
    const QMargins margins = e->textMargins() + e->contentsMargins();
    const int w = metrics.horizontalAdvance(QString(length, widest)) + 2 * 2 + margins.left() +
                  margins.right();
    return e->style()
        ->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(w, metrics.height()), e)
        .width();
}

// An edit never narrower than the longest value it may show in the widest characters it may
// hold: what its limit and typing rule let the user type, and what the program may show there.
class FieldEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

    QSize minimumSizeHint() const override {
        QSize size = QLineEdit::minimumSizeHint();
        const int limit = classlib::TypingLimit(this);
        if (limit > 0)
            size.setWidth(std::max(size.width(), editWidthFor(this, limit, typedChars())));
        const int shown = property(kShownLength).toInt();
        if (shown > 0)
            size.setWidth(std::max(size.width(),
                                   editWidthFor(this, shown, property(kShownChars).toString())));
        return size;
    }
    QSize sizeHint() const override {
        QSize size = QLineEdit::sizeHint();
        size.setWidth(std::max(size.width(), minimumSizeHint().width()));
        return size;
    }

private:
    QString typedChars() const {
        const QString typed = property(kTyped).toString();
        if (typed == QLatin1String("digits"))
            return kDigits;
        if (typed == QLatin1String("hex"))
            return QStringLiteral("0123456789ABCDEF");
        return {};
    }
};

class PageTree : public QTreeWidget {
public:
    PageTree() {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        // Nodes added, renamed (translated) or opened change the width.
        auto changed = [this] { updateGeometry(); };
        connect(model(), &QAbstractItemModel::dataChanged, this, changed);
        connect(model(), &QAbstractItemModel::rowsInserted, this, changed);
        connect(this, &QTreeWidget::itemExpanded, this, changed);
    }
    QSize sizeHint() const override {
        const int nodes = sizeHintForColumn(0);
        return {std::max(nodes, 0) + 2 * frameWidth() + 4, QTreeWidget::sizeHint().height()};
    }
    QSize minimumSizeHint() const override {
        return {sizeHint().width(), QTreeWidget::minimumSizeHint().height()};
    }

protected:
    void changeEvent(QEvent* event) override {
        QTreeWidget::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            updateGeometry();
    }
};

// Says below a number edit why its text is no number: while the user types, for as long as it
// holds; as the user leaves the edit, for a while.
class NumberHint : public QObject {
public:
    explicit NumberHint(QLineEdit* edit) : QObject(edit), edit_(edit) {
        setObjectName(kNumberHint);
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] { hide(); });
    }
    ~NumberHint() override { delete hint_.data(); }

    void say(const QString& text, bool lasting) {
        if (!hint_) {
            hint_ = classlib::HintWindowClass().Create(nullptr);
            hint_->SetColor(classlib::ApplicationHints().HintColor);
        }
        const std::u16string said = text.toStdU16String();
        const classlib::TRect size = hint_->CalcHintRect(320, said);
        const QPoint at = edit_->mapToGlobal(QPoint(0, edit_->height()));
        hint_->ActivateHint(
            classlib::TRect(at.x(), at.y(), at.x() + size.Width(), at.y() + size.Height()), said);
        if (lasting)
            timer_.stop();
        else
            timer_.start(std::max(3000, classlib::ApplicationHints().HintHidePause));
    }
    void hide() {
        timer_.stop();
        if (hint_)
            hint_->hide();
    }

private:
    QLineEdit* edit_;
    QPointer<classlib::THintWindow> hint_;
    QTimer timer_;
};

} // namespace

void addMessageText(QWidget* form, const char* name, const QString& text) {
    // Not a widget: nothing to lay out or paint, only a text to translate.
    auto* holder = new QObject(form);
    holder->setObjectName(name);
    holder->setProperty("text", text);
    classlib::addComponent(form, holder, "TLabel");
    classlib::markAddedComponent(holder);
}

QString messageText(const QWidget* form, const char* name) {
    for (const QObject* child : form->children())
        if (!child->isWidgetType() && child->objectName() == QLatin1String(name) &&
            classlib::className(child) == QLatin1String("TLabel"))
            return child->property("text").toString();
    return {};
}

void addTypingLimitTexts(QWidget* form) {
    addMessageText(form, classlib::kTypingLimitText, classlib::TypingLimitRefusal(false));
    addMessageText(form, classlib::kTypingLimitBytesText, classlib::TypingLimitRefusal(true));
    addMessageText(form, classlib::kTypingLimitHiddenText, classlib::TypingLimitHiddenRefusal());
    addMessageText(form, classlib::kTypingLimitDigitsText, classlib::TypingLimitDigitsRefusal());
}

void addNumberRuleTexts(QWidget* form) {
    for (const classlib::TNumberText& t : classlib::NumberRuleTexts())
        addMessageText(form, t.key, QCoreApplication::translate("NumberRule", t.english));
}

QTreeWidget* makePageTree(QWidget* form) {
    auto* tree = new PageTree;
    tree->setObjectName("TreeView1");
    tree->setHeaderHidden(true);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    classlib::addComponent(form, tree, "TTreeView");
    return tree;
}

QLineEdit* makeEdit(QWidget* form, const char* name, const QString& text, int maxLength,
                    bool password) {
    auto* e = new FieldEdit;
    e->setObjectName(name);
    if (maxLength > 0)
        classlib::SetTypingLimit(e, maxLength);
    // Hidden before it holds the value: an edit tells of its text as it gets it.
    if (password)
        classlib::SetPasswordChar(e, u'*');
    classlib::ShowWhole(e, text);
    classlib::addComponent(form, e, "TEdit");
    return e;
}

void showValue(QLineEdit* e, const QString& text) {
    classlib::ShowWhole(e, text);
    e->setProperty(kUserEdited, false);
    e->setProperty(kNumberEdited, false);
    e->setProperty(kNotNumber, false);
    if (auto* hint = e->findChild<QObject*>(kNumberHint, Qt::FindDirectChildrenOnly))
        static_cast<NumberHint*>(hint)->hide();
}

QComboBox* makeCombo(QWidget* form, const char* name, const QStringList& items, int index,
                     const QString& text) {
    auto* c = new QComboBox;
    c->setObjectName(name);
    c->addItems(items);
    c->setCurrentIndex(index);
    if (index < 0 && !text.isEmpty()) {
        c->setEditable(true);
        c->setEditText(text);
    }
    classlib::addComponent(form, c, "TComboBox");
    return c;
}

QCheckBox* makeCheck(QWidget* form, const char* name, const QString& caption) {
    auto* c = new QCheckBox(caption);
    c->setObjectName(name);
    classlib::addComponent(form, c, "TCheckBox");
    return c;
}

QGroupBox* makeGroup(QWidget* form, const char* name, const QString& caption) {
    auto* g = new QGroupBox(caption);
    g->setObjectName(name);
    classlib::addComponent(form, g, "TGroupBox");
    return g;
}

QLabel* makeLabel(QWidget* form, const QString& name, const QString& caption) {
    auto* l = new QLabel(caption);
    l->setObjectName(name);
    classlib::addComponent(form, l, "TLabel");
    return l;
}

QPushButton* makeButton(QWidget* form, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption);
    b->setObjectName(name);
    classlib::addComponent(form, b, "TButton");
    return b;
}

void fitToField(QLineEdit* e, const classlib::TField* field, const QString& chars) {
    if (field && field->DataType() == classlib::TFieldType::ftString)
        e->setMinimumWidth(editWidthFor(e, field->Size(), chars));
}

void showsUpTo(QLineEdit* e, int length, const QString& chars) {
    e->setProperty(kShownLength, length);
    e->setProperty(kShownChars, chars);
    e->updateGeometry();
}

void filterWhileTyping(QLineEdit* e, bool hex) {
    e->setProperty(kTyped, hex ? "hex" : "digits");
    e->updateGeometry();
    QObject::connect(e, &QLineEdit::textEdited, e, [e, hex](const QString& text) {
        const QString kept = hex ? HexOnly(text) : DigitsOnly(text);
        if (kept != text) {
            const int pos = e->cursorPosition() - int(text.size() - kept.size());
            e->setText(kept);
            e->setCursorPosition(std::max(0, pos));
        }
    });
}

void numberWhileTyping(QLineEdit* e) {
    e->setProperty(kTyped, "digits");
    e->setProperty(kNumber, true);
    e->updateGeometry();
    // Its limit counts the number's digits, of whatever script and bytes; a paste or drop
    // without one changes nothing.
    if (const int limit = classlib::TypingLimit(e))
        classlib::SetTypingLimit(e, limit, true);
    classlib::RefuseTextsWithoutNumber(e);
    auto* hint = new NumberHint(e);
    QObject::connect(e, &QLineEdit::textEdited, e, [e, hint] {
        e->setProperty(kNumberEdited, true);
        const classlib::TNumberReading r =
            classlib::ReadTypedNumber(e->text().toStdU16String(), false, false, true);
        if (r.refusal)
            hint->say(classlib::NumberRefusalText(r.refusal, classlib::NumberTextsOf(e)), true);
        else
            hint->hide();
    });
    QObject::connect(e, &QLineEdit::editingFinished, e, [e, hint] {
        if (!e->property(kNumberEdited).toBool())
            return;
        const classlib::TNumberReading r =
            classlib::ReadTypedNumber(e->text().toStdU16String(), false, false);
        e->setProperty(kNotNumber, bool(r.refusal));
        if (r.refusal) {
            hint->say(classlib::NumberRefusalText(r.refusal, classlib::NumberTextsOf(e)), false);
            return;
        }
        hint->hide();
        // Grouped as the locale groups: the digits alone, as the panel takes them.
        if (!r.empty && QString::fromStdString(r.number) != e->text())
            e->setText(QString::fromStdString(r.number));
    });
}

void checkTypedNumbers(QWidget* form) {
    for (QLineEdit* e : form->findChildren<QLineEdit*>()) {
        if (!e->property(kNumber).toBool())
            continue;
        const classlib::TNumberReading r =
            classlib::ReadTypedNumber(e->text().toStdU16String(), false, false);
        if (!r.refusal)
            continue;
        if (e->isVisible())
            e->setFocus();
        const classlib::TNumberTranslation texts = classlib::NumberTextsOf(e);
        throw std::runtime_error(
            classlib::NumberNamed(classlib::ShownNameOf(e),
                                  classlib::NumberRefusalText(r.refusal, texts), texts)
                .toStdString());
    }
}

void onExit(QLineEdit* e, QString (*rule)(const QString&)) {
    QObject::connect(e, &QLineEdit::textEdited, e, [e] { e->setProperty(kUserEdited, true); });
    QObject::connect(e, &QLineEdit::editingFinished, e, [e, rule] {
        // A value read from a configuration stays as it is until the user edits it; a number the
        // user typed that is no number stays for the user to mend.
        if (!e->property(kUserEdited).toBool() || e->property(kNotNumber).toBool())
            return;
        const QString fixed = rule(e->text());
        if (fixed != e->text())
            e->setText(fixed);
    });
}

void onLeave(QWidget* control, std::function<void()> handler) {
    new LeaveWatcher(control, std::move(handler));
}

bool isBoolColumn(const classlib::TColumn* col) {
    return col && col->Field() && col->Field()->DataType() == classlib::TFieldType::ftBoolean;
}

void drawBoolCell(classlib::TDBGrid* grid, QPainter* canvas, const QRect& rect,
                  classlib::TColumn* col, unsigned state) {
    canvas->fillRect(rect, grid->palette().color(QPalette::Base));
    if (state & classlib::gdSelected)
        canvas->fillRect(rect, grid->palette().color(QPalette::Highlight).lighter(170));
    const QRect box(rect.left() + 2, rect.top() + 2, std::min(rect.width(), rect.height()) - 5,
                    rect.height() - 5);
    classlib::DrawCheckBoxFrame(canvas, box, col->Field()->AsBoolean(), grid);
}

void drawMaskedCell(classlib::TDBGrid* grid, QPainter* canvas, const QRect& rect,
                    classlib::TColumn* col, unsigned state) {
    canvas->fillRect(rect,
                     grid->palette().color((state & classlib::gdSelected) ? QPalette::Highlight
                                                                          : QPalette::Base));
    canvas->drawText(rect.adjusted(2, 2, -2, -2), Qt::AlignLeft | Qt::AlignVCenter,
                     QString(int(col->Field()->AsString().size()), '*'));
}

void invertField(classlib::TField* field) {
    classlib::TDataSet* ds = field->DataSet();
    ds->Edit();
    field->SetAsBoolean(!field->AsBoolean());
    ds->Post();
}

namespace {
// The characters the editors' grids let the user type into a text column whose keys they filter;
// empty: any character.
QString typedInto(const std::string& field) {
    if (field == "User_Tel")
        return kTelephone;
    if (field == "User_Code")
        return kDigits;
    if (field == "Code" || field == "Event_Code" || field == "Module_SN")
        return QStringLiteral("0123456789ABCDEF");
    return {};
}
} // namespace

void fitColumns(classlib::TDBGrid* grid) {
    classlib::TDBDataModel* model = grid->Model();
    QAbstractItemDelegate* delegate = grid->itemDelegate();
    QStyle* style = grid->style();
    const QFontMetrics metrics(grid->font());
    QStyleOptionViewItem cellOption;
    cellOption.initFrom(grid->viewport());
    cellOption.font = grid->font();
    cellOption.fontMetrics = metrics;
    cellOption.features = QStyleOptionViewItem::HasDisplay;
    // A cell's text margins and grid line.
    const int cellMargins = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1) + 2;
    const auto& columns = grid->Columns();
    for (size_t c = 0; c < columns.size(); ++c) {
        classlib::TColumn& column = *columns[c];
        if (!column.Visible)
            continue;
        const int index = int(c);
        int width = grid->horizontalHeader()->sectionSizeHint(index);
        if (isBoolColumn(&column)) {
            width =
                std::max(width, style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, grid) + 10);
        } else {
            for (int row = 0; row < model->rowCount(); ++row) {
                const QModelIndex cell = model->index(row, index);
                width = std::max(width, delegate->sizeHint(cellOption, cell).width() + 4);
            }
            // Room for the longest value the user may enter: what a short text field lets the
            // user type, in the widest characters of the code page, a number's largest value.
            classlib::TField* f = column.Field();
            if (f && f->DataType() == classlib::TFieldType::ftString && !column.ReadOnly &&
                column.PickList.isEmpty())
                width = std::max(width, metrics.horizontalAdvance(
                                            QString(std::min(f->EditLength(), 24),
                                                    widestOf(metrics, typedInto(f->FieldName())))) +
                                            cellMargins);
            if (auto* number = dynamic_cast<classlib::TIntegerField*>(f);
                number && number->MaxValue > 0 && !column.ReadOnly) {
                const std::string largest = classlib::FormatFloat(
                    number->DisplayFormat.empty() ? "0" : number->DisplayFormat,
                    double(number->MaxValue));
                width = std::max(width, metrics.horizontalAdvance(platform::fromAnsi(largest)) +
                                            cellMargins);
            }
            int widestEntry = 0;
            for (const QString& entry : column.PickList)
                widestEntry = std::max(widestEntry, metrics.horizontalAdvance(entry));
            if (!column.PickList.isEmpty()) {
                QStyleOptionComboBox combo;
                combo.initFrom(grid);
                combo.editable = true;
                width = std::max(width,
                                 style
                                     ->sizeFromContents(QStyle::CT_ComboBox, &combo,
                                                        QSize(widestEntry, metrics.height()), grid)
                                     .width());
            }
        }
        column.Width = width;
    }
    grid->ColumnsChanged();
}

// ---- the in-place code editor ----

CodeCellEditor::CodeCellEditor(classlib::TDBGrid* grid, classlib::TDBEdit* edit, const char* field)
    : QObject(edit), grid_(grid), edit_(edit), field_(field) {
    edit->SetPasswordChar(u'*');
    edit->setFrame(false);
    edit->hide();
    edit->installEventFilter(this);
    // A pasted text keeps its digits only.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const QString kept = DigitsOnly(text);
        if (kept != text)
            edit->setText(kept);
    });
}

bool CodeCellEditor::isCodeColumn(const classlib::TColumn* column) const {
    return column && column->FieldName == field_;
}

void CodeCellEditor::place(const QRect& cellRect) {
    if (!edit_ || !grid_)
        return;
    // 2 pixels in from the cell's corner, the cell's size less the grid lines.
    const QRect r(cellRect.left() + 2, cellRect.top() + 2, cellRect.width() - 3,
                  cellRect.height() - 3);
    if (edit_->parentWidget() != grid_.data())
        edit_->setParent(grid_);
    if (edit_->geometry() != r)
        edit_->setGeometry(r);
    if (edit_->isHidden())
        edit_->show();
    edit_->raise();
}

void CodeCellEditor::takeKey(char16_t key) {
    if (!edit_ || !grid_)
        return;
    const QModelIndex current = grid_->currentIndex();
    const QRect cell = grid_->CellRect(current.column(), current.row());
    if (cell.isValid())
        place(cell);
    edit_->setFocus(Qt::OtherFocusReason);
    if (key == 0)
        return;
    // A key typed on the cell starts a new code, as typing into a grid cell does.
    edit_->selectAll();
    const QString text{QChar(key)};
    const int code = key == u'\b' ? int(Qt::Key_Backspace) : 0;
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, key == u'\b' ? QString() : text);
    QApplication::sendEvent(edit_, &press);
}

void CodeCellEditor::hide() {
    if (edit_ && !edit_->isHidden())
        edit_->hide();
}

void CodeCellEditor::backToGrid(int rowStep, int columnStep) {
    if (!grid_)
        return;
    grid_->setFocus(Qt::OtherFocusReason); // the edit writes its text on losing the focus
    const QModelIndex current = grid_->currentIndex();
    if (!current.isValid() || (rowStep == 0 && columnStep == 0))
        return;
    int row = current.row() + rowStep;
    int column = current.column();
    if (columnStep != 0) {
        // The next shown column that way; none: the cell stays.
        for (int c = column + columnStep; c >= 0 && c < grid_->Model()->columnCount();
             c += columnStep) {
            if (!grid_->isColumnHidden(c)) {
                column = c;
                break;
            }
        }
    }
    if (row < 0 || row >= grid_->Model()->rowCount())
        row = current.row();
    grid_->setCurrentIndex(grid_->Model()->index(row, column));
}

bool CodeCellEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched != edit_ || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Tab:
        backToGrid(0, 1);
        return true;
    case Qt::Key_Backtab:
        backToGrid(0, -1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        backToGrid(0, 0);
        return true;
    case Qt::Key_Escape:
        if (edit_->DataLink().IsModified())
            edit_->DataLink().Reset(); // forgets the typed text
        backToGrid(0, 0);
        return true;
    case Qt::Key_Up:
        backToGrid(-1, 0);
        return true;
    case Qt::Key_Down:
        backToGrid(1, 0);
        return true;
    default:
        break;
    }
    const QString text = key->text();
    if (text.isEmpty() || key->key() == Qt::Key_Backspace)
        return false;
    const QChar c = text.at(0);
    if (c.isPrint() && !(c >= u'0' && c <= u'9'))
        return true; // only digits can be typed
    return false;
}

} // namespace editors::common
