#include "editors/common/form_parts.h"

#include "classlib/controls/named_combo.h"
#include "classlib/controls/number_said.h"
#include "classlib/controls/password_char.h"
#include "classlib/controls/popup.h"

#include "classlib/dbctrls/db_controls.h"
#include "classlib/dbctrls/db_grid.h"
#include "classlib/format/number_format.h"
#include "classlib/format/number_reading.h"
#include "classlib/metadata/control_metadata.h"
#include "editors/common/input_rules.h"
#include "platform/dialogs.h"
#include "platform/text_codec.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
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
        : QObject(control), class_(control->metaObject()), handler_(std::move(handler)) {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A control being destroyed loses the focus too (its class is then gone): its rule
        // must not run on a window that is going.
        if (event->type() == QEvent::FocusOut && watched->metaObject() == class_ &&
            static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason && handler_)
            handler_();
        return QObject::eventFilter(watched, event);
    }

private:
    const QMetaObject* class_;
    std::function<void()> handler_;
};

const char* const kUserEdited = "kxUserEdited"; // since the program last showed a value
const char* const kTyped = "kxTyped";           // "digits", "hex"; none: any text

const char* const kNumber = "kxNumber";             // read by the number rule (numberWhileTyping)
const char* const kNotNumber = "kxNotNumber";       // its text, as the user left it, is no number
const char* const kNumberEdited = "kxNumberEdited"; // the user's text is in it
const char* const kNumberHint = "kxNumberHint";     // its NumberHint

const char* const kShownLength = "kxShownLength"; // the longest value the program may show
const char* const kShownChars = "kxShownChars";   // what that value may hold; empty: any text

const char* const kPageTreeName = "PageTreeName"; // what a screen reader calls the page tree

const char* const kLow = "kxLow";               // the least number a number edit takes
const char* const kHigh = "kxHigh";             // the largest
const char* const kEmptyGives = "kxEmptyGives"; // what an emptied one gets; none: refused

const char* const kLettersNotHeldText = "LettersNotHeldText";
const char* const kLettersNotHeld =
    "The panel keeps its texts in code page %1 of this desktop, which has no place for these "
    "letters:\n%2\nNothing was written.";

// Why the number edit's text, as read, is no value it takes: no number, or one the user typed
// beyond its range (a value shown from a panel or file and left alone goes back as it came).
classlib::TNumberRefusal refusalOf(const QLineEdit* e, const classlib::TNumberReading& r) {
    if (r.refusal || !e->property(kNumberEdited).toBool())
        return r.refusal;
    if (r.empty) {
        // An emptied edit with no text to go back to holds no number the panel could keep.
        classlib::TNumberRefusal none;
        if (!e->property(kEmptyGives).isValid())
            none.fault = classlib::TNumberFault::NoDigit;
        return none;
    }
    const double low = double(e->property(kLow).toLongLong());
    const double high = double(e->property(kHigh).toLongLong());
    if (r.value < low || r.value > high)
        return classlib::NumberRangeRefusal(e->text().toStdU16String(), low, high);
    return {};
}

// A refusal as the edit shows what was typed: a hidden edit's as its mask.
classlib::TNumberRefusal hiddenAsShown(const QLineEdit* e, classlib::TNumberRefusal refusal) {
    return e->echoMode() == QLineEdit::Normal ? refusal
                                              : classlib::MaskedRefusal(std::move(refusal), u'*');
}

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
    addMessageText(form, kPageTreeName, "Pages");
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
    auto* c = new classlib::TNamedComboBox;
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

void numberWhileTyping(QLineEdit* e, int64_t low, int64_t high, const char* whenEmpty) {
    e->setProperty(kTyped, "digits");
    e->setProperty(kNumber, true);
    e->setProperty(kLow, qlonglong(low));
    e->setProperty(kHigh, qlonglong(high));
    if (whenEmpty)
        e->setProperty(kEmptyGives, QString::fromLatin1(whenEmpty));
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
            hint->say(classlib::NumberRefusalText(hiddenAsShown(e, r.refusal),
                                                  classlib::NumberTextsOf(e)),
                      true);
        else
            hint->hide();
    });
    const QString empty = whenEmpty ? QString::fromLatin1(whenEmpty) : QString();
    QObject::connect(e, &QLineEdit::editingFinished, e, [e, hint, empty] {
        if (!e->property(kNumberEdited).toBool())
            return;
        const classlib::TNumberReading r =
            classlib::ReadTypedNumber(e->text().toStdU16String(), false, false);
        const classlib::TNumberRefusal refusal = refusalOf(e, r);
        e->setProperty(kNotNumber, bool(refusal));
        if (refusal) {
            hint->say(
                classlib::NumberRefusalText(hiddenAsShown(e, refusal), classlib::NumberTextsOf(e)),
                false);
            return;
        }
        hint->hide();
        if (r.empty && !empty.isEmpty()) {
            e->setText(empty);
            return;
        }
        // Grouped as the locale groups: the digits alone, as the panel takes them.
        if (!r.empty && QString::fromStdString(r.number) != e->text())
            e->setText(QString::fromStdString(r.number));
    });
}

void checkTypedNumbers(QWidget* form) {
    for (QLineEdit* e : form->findChildren<QLineEdit*>()) {
        if (!e->property(kNumber).toBool())
            continue;
        const classlib::TNumberRefusal refusal =
            refusalOf(e, classlib::ReadTypedNumber(e->text().toStdU16String(), false, false));
        if (!refusal)
            continue;
        if (e->isVisible())
            e->setFocus();
        const classlib::TNumberTranslation texts = classlib::NumberTextsOf(e);
        throw std::runtime_error(
            classlib::NumberNamed(classlib::ShownNameOf(e),
                                  classlib::NumberRefusalText(hiddenAsShown(e, refusal), texts),
                                  texts)
                .toStdString());
    }
}

void addFieldTexts(QWidget* form) {
    addMessageText(form, kLettersNotHeldText, kLettersNotHeld);
}

void checkFieldLetters(QWidget* form) {
    constexpr int kNamed = 12;
    QStringList named;
    QLineEdit* first = nullptr;
    for (QLineEdit* e : form->findChildren<QLineEdit*>()) {
        if (classlib::className(e) != QLatin1String("TEdit"))
            continue;
        const QStringList letters = platform::unencodable(e->text());
        if (letters.isEmpty())
            continue;
        if (!first)
            first = e;
        // A hidden text is named by its field and letters: its value goes nowhere.
        const QString value = e->echoMode() == QLineEdit::Normal
                                  ? '"' + e->text() + "\": " + letters.join(' ')
                                  : letters.join(' ');
        named << classlib::NumberNamed(classlib::ShownNameOf(e), value);
    }
    if (named.isEmpty())
        return;
    if (first->isVisible())
        first->setFocus();
    QStringList lines = named.mid(0, kNamed);
    if (named.size() > kNamed)
        lines << QString("and %1 texts more").arg(named.size() - kNamed);
    QString text = messageText(form, kLettersNotHeldText);
    if (text.isEmpty())
        text = kLettersNotHeld;
    throw std::runtime_error(
        text.arg(QString::fromStdString(platform::charsetName()), lines.join('\n')).toStdString());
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

// ---- what an action reads ----

bool commitOpenEdits(QWidget* form) {
    // The edit with the keyboard was not left: its leaving rules have not run.
    for (QLineEdit* e : form->findChildren<QLineEdit*>())
        if (classlib::className(e) == QLatin1String("TEdit") && e->window()->focusWidget() == e &&
            !e->isReadOnly())
            emit e->editingFinished();
    for (classlib::TDBGrid* grid : form->findChildren<classlib::TDBGrid*>())
        if (!grid->CommitOpenEditor())
            return false;
    for (classlib::TDBEdit* e : form->findChildren<classlib::TDBEdit*>())
        if (!e->StoreTyped()) {
            if (e->isVisible())
                e->setFocus();
            return false;
        }
    for (classlib::TDBComboBox* c : form->findChildren<classlib::TDBComboBox*>())
        if (!c->StoreTyped()) {
            if (c->isVisible())
                c->setFocus();
            return false;
        }
    // The fields' refusals, which the report reads past as Write and Save do not.
    try {
        checkTypedNumbers(form);
        checkFieldLetters(form);
    } catch (const std::runtime_error& e) {
        platform::ShowMessage(QString::fromStdString(e.what()));
        return false;
    }
    return true;
}

void discardOpenEdits(QWidget* form) {
    for (classlib::TDBGrid* grid : form->findChildren<classlib::TDBGrid*>())
        grid->DiscardOpenEditor();
    for (classlib::TDBEdit* e : form->findChildren<classlib::TDBEdit*>())
        if (e->DataLink().IsModified())
            e->DataLink().Reset();
    for (classlib::TDBComboBox* c : form->findChildren<classlib::TDBComboBox*>())
        if (c->DataLink().IsModified())
            c->DataLink().Reset();
}

// ---- names ----

namespace {

const char* const kNamedBy = "kxNamedBy"; // the name nameFields gave, to tell it from others

bool isField(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w);
}

// What names the fields after it in a row: a label with a text, or a check box.
QString namerText(const QWidget* w) {
    if (auto* label = qobject_cast<const QLabel*>(w))
        return label->text().trimmed();
    if (auto* check = qobject_cast<const QCheckBox*>(w))
        return check->text().trimmed();
    return {};
}

// Gives a field a name of ours; one the program set itself stays.
void giveName(QWidget* w, const QString& name) {
    if (!w->accessibleName().isEmpty() && w->accessibleName() != w->property(kNamedBy).toString())
        return;
    w->setProperty(kNamedBy, name);
    w->setAccessibleName(name);
}

void flatten(QLayoutItem* item, QList<QWidget*>& out) {
    if (QWidget* w = item->widget()) {
        out << w;
    } else if (QLayout* inner = item->layout()) {
        for (int i = 0; i < inner->count(); ++i)
            flatten(inner->itemAt(i), out);
    }
}

// The fields after a label or check box are named by it, up to the next one.
void nameRow(const QList<QWidget*>& row) {
    QWidget* namer = nullptr;
    int part = 0;
    QWidget* previous = nullptr;
    for (QWidget* w : row) {
        if (!namerText(w).isEmpty() && !isField(w)) {
            namer = w;
            part = 0;
            continue;
        }
        if (!isField(w) || !namer)
            continue;
        ++part;
        auto* label = qobject_cast<QLabel*>(namer);
        const QString name = classlib::NameOfLabelText(namerText(namer));
        if (part == 1 && label) {
            if (!label->buddy())
                label->setBuddy(w);
            if (label->buddy() == w) {
                // The label says it: a name of ours from before goes.
                if (w->accessibleName() == w->property(kNamedBy).toString())
                    w->setAccessibleName({});
                previous = w;
                continue;
            }
        }
        // An up-down beside its edit steps that edit: the same name; further parts are numbered.
        if (qobject_cast<QAbstractSpinBox*>(w) && previous)
            giveName(w, classlib::ShownNameOf(previous));
        else
            giveName(w, part == 1 ? name : QStringLiteral("%1 (%2)").arg(name).arg(part));
        previous = w;
    }
}

void nameLayout(QLayout* layout) {
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        QMap<int, QMap<int, QList<QWidget*>>> rows;
        for (int i = 0; i < grid->count(); ++i) {
            int row, column, rowSpan, columnSpan;
            grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
            flatten(grid->itemAt(i), rows[row][column]);
        }
        for (const auto& columns : rows) {
            QList<QWidget*> row;
            for (const QList<QWidget*>& cell : columns)
                row << cell;
            nameRow(row);
        }
    } else if (auto* formLayout = qobject_cast<QFormLayout*>(layout)) {
        for (int r = 0; r < formLayout->rowCount(); ++r) {
            QList<QWidget*> row;
            for (auto role : {QFormLayout::LabelRole, QFormLayout::FieldRole})
                if (QLayoutItem* item = formLayout->itemAt(r, role))
                    flatten(item, row);
            nameRow(row);
        }
    } else if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
        if (box->direction() != QBoxLayout::LeftToRight &&
            box->direction() != QBoxLayout::RightToLeft)
            return;
        QList<QWidget*> row;
        for (int i = 0; i < box->count(); ++i)
            if (QWidget* w = box->itemAt(i)->widget())
                row << w;
        nameRow(row);
    }
}

// The caption of the tab page or group box a widget stands on.
QString placeOf(const QWidget* w) {
    QString tab;
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (auto* stack = qobject_cast<const QStackedWidget*>(p->parentWidget()))
            if (auto* tabs = qobject_cast<const QTabWidget*>(stack->parentWidget())) {
                tab = classlib::NameOfLabelText(
                    tabs->tabText(tabs->indexOf(const_cast<QWidget*>(p))));
                continue;
            }
        if (auto* group = qobject_cast<const QGroupBox*>(p)) {
            const QString page = classlib::NameOfLabelText(group->title());
            return tab.isEmpty() ? page : classlib::NumberNamed(page, tab);
        }
    }
    return tab;
}

} // namespace

void nameFields(QWidget* form) {
    // Every layout's rows; a box inside a grid's row is read with that row too.
    for (QLayout* layout : form->findChildren<QLayout*>())
        nameLayout(layout);
    for (QLineEdit* e : form->findChildren<QLineEdit*>())
        if (e->isReadOnly() && classlib::className(e) == QLatin1String("TEdit") &&
            classlib::ShownNameOf(e).isEmpty())
            giveName(e, e->text().trimmed()); // a heading
    for (QAbstractItemView* view : form->findChildren<QAbstractItemView*>()) {
        if (auto* tree = qobject_cast<QTreeWidget*>(view)) {
            if (QString name = messageText(form, kPageTreeName); !name.isEmpty())
                giveName(tree, name);
        } else if (qobject_cast<QTableView*>(view)) {
            giveName(view, placeOf(view));
        }
    }
    // An editor over a grid's cell is named by the cell's column.
    for (classlib::TDBGrid* grid : form->findChildren<classlib::TDBGrid*>())
        for (classlib::TDBEdit* e : grid->findChildren<classlib::TDBEdit*>())
            for (const auto& column : grid->Columns())
                if (column->FieldName == e->DataField() && !e->DataField().empty())
                    giveName(e, classlib::NameOfLabelText(column->Title));
    for (QComboBox* c : form->findChildren<QComboBox*>()) {
        classlib::NameComboByLabel(c);
        // An editable box's edit is named as the box.
        if (c->isEditable() && c->lineEdit() && !classlib::ShownNameOf(c).isEmpty())
            giveName(c->lineEdit(), classlib::ShownNameOf(c));
    }
}

// ---- the in-place code editor ----

CodeCellEditor::CodeCellEditor(classlib::TDBGrid* grid, classlib::TDBEdit* edit, const char* field)
    : QObject(edit), grid_(grid), edit_(edit), field_(field) {
    edit->SetPasswordChar(u'*');
    edit->setFrame(false);
    edit->hide();
    // The cell's editor, no stop of its own: Tab out of the table never lands in it while it shows
    // over the current cell.
    edit->setFocusPolicy(Qt::ClickFocus);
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

void CodeCellEditor::backToGrid(int rowStep) {
    if (!grid_)
        return;
    grid_->setFocus(Qt::OtherFocusReason); // the edit writes its text on losing the focus
    const QModelIndex current = grid_->currentIndex();
    if (!current.isValid() || rowStep == 0)
        return;
    const int row = current.row() + rowStep;
    if (row >= 0 && row < grid_->Model()->rowCount())
        grid_->setCurrentIndex(grid_->Model()->index(row, current.column()));
}

bool CodeCellEditor::eventFilter(QObject* watched, QEvent* event) {
    // By the event's type first: a widget going sends focus events while its derived part is
    // gone already, and edit_ reads it as a TDBEdit.
    if (event->type() != QEvent::KeyPress || !grid_ || watched != edit_)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        // The grid's own Tab: to the next cell, out of the table from its last one; Ctrl+Tab
        // out of it from anywhere. The code is written as the edit loses the keyboard.
        grid_->setFocus(Qt::OtherFocusReason);
        QKeyEvent tab(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
        QApplication::sendEvent(grid_, &tab);
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        backToGrid(0);
        return true;
    case Qt::Key_Escape:
        if (edit_->DataLink().IsModified())
            edit_->DataLink().Reset(); // forgets the typed text
        backToGrid(0);
        return true;
    case Qt::Key_Up:
        backToGrid(-1);
        return true;
    case Qt::Key_Down:
        backToGrid(1);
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
