/*
 * Implements a text edit control and its memo variant as a shell around a Qt widget. The control
 * owns an engine, single-line or multi-line, which makeEngine builds and swaps while carrying text
 * and settings over; CreateParams' style bits decide which kind applyStyle asks for. Qt events for
 * the inner widget are caught in eventFilter, turned into window messages for WndProc and the key,
 * mouse and focus handlers, and handed back through deliverToEngine when the widget should act on
 * them. Memo text holds \n inside the engine and \r\n outside, converted in TextW and SetTextW.
 */
#include "grid/controls/edit/custom_edit.h"

#include "classlib/canvas/font_engine.h"
#include "classlib/controls/cursors.h"
#include "classlib/controls/password_char.h"
#include "classlib/controls/line_keys.h"
#include "grid/controls/edit/clipboard.h"
#include "platform/app_exception.h"
#include "platform/text_codec.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>

namespace grid {

using namespace classlib;

namespace {

class LineWidget : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    // Stops the widget's own drawing while it still takes focus, keys and mouse input.
    bool faceHidden = false;

protected:
    void paintEvent(QPaintEvent* e) override {
        if (!faceHidden)
            QLineEdit::paintEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        // The caret helper gets the key first; QLineEdit handles what it reports as not handled.
        if (!classlib::MoveLineCaret(this, e))
            QLineEdit::keyPressEvent(e);
    }
};

// Makes the protected setViewportMargins public, because MemoEngine sets the text area's insets
// from outside the widget.
class MemoWidget : public QPlainTextEdit {
public:
    using QAbstractScrollArea::setViewportMargins;
    using QPlainTextEdit::QPlainTextEdit;
};

// QLineEdit draws its text this far inside the rectangle its margins leave.
constexpr int LineInnerMargin = 2;

QString fromWide(const std::u16string& s) {
    return toQString(s);
}

} // namespace

// The engine behind the edit: one interface over the single-line and the multi-line widget.
class TextEngine {
public:
    virtual ~TextEngine() = default;
    virtual QWidget* widget() = 0;
    virtual bool multiLine() const = 0;
    virtual QString text() const = 0;
    virtual void setText(const QString& s) = 0;
    virtual int selStart() const = 0;
    virtual int selLength() const = 0;
    // Both engines clamp start and length to the text, so out-of-range values are accepted. A
    // length of 0 drops the selection and puts the caret at start.
    virtual void setSelection(int start, int length) = 0;
    virtual QString selectedText() const = 0;
    // Replaces the selection.
    virtual void insert(const QString& s) = 0;
    // Deletes the selection if there is one, otherwise the character before the caret. Neither
    // engine checks for read-only here; typeCharacter does so before it calls.
    virtual void backspace() = 0;
    virtual bool modified() const = 0;
    virtual void setModified(bool value) = 0;
    virtual void setReadOnly(bool value) = 0;
    // A value of 0 means no limit set by the caller: the line engine then falls back to 32767 and
    // the memo engine leaves insertions uncut.
    virtual void setMaxLength(int value) = 0;
    virtual void setPasswordChar(char16_t c) = 0;
    virtual void setAlignment(Qt::Alignment a) = 0;
    virtual void setMargins(int left, int right) = 0;
    // The rectangle is in client coordinates and client is the size of the whole widget. The line
    // engine ignores it.
    virtual void setFormattingRect(const TRect& r, const QSize& client) = 0;
    virtual void setFaceHidden(bool value) = 0;
    virtual void setScrollBars(TScrollStyle value) = 0;
    virtual void setWordWrap(bool value) = 0;
    virtual QMenu* contextMenu() = 0;
    // Counts in engine positions, the same units as selStart and setSelection, so a line break in
    // a memo counts as one.
    virtual int length() const { return static_cast<int>(text().size()); }
};

namespace {

// Adapter over QLineEdit. Calls that have a meaning for several lines alone, such as scroll bars,
// word wrap and the formatting rectangle, do nothing here.
class LineEngine : public TextEngine {
public:
    explicit LineEngine(QWidget* parent) : edit_(new LineWidget(parent)) {
        edit_->setFrame(false);
        edit_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        edit_->setMaxLength(32767);
        edit_->setContextMenuPolicy(Qt::DefaultContextMenu);
    }
    // The parent widget may already have deleted the child; the QPointer is then null and the
    // delete does nothing.
    ~LineEngine() override { delete edit_.data(); }
    QWidget* widget() override { return edit_; }
    bool multiLine() const override { return false; }
    QString text() const override { return edit_->text(); }
    void setText(const QString& s) override { edit_->setText(s); }
    int selStart() const override {
        // QLineEdit gives -1 as the selection start when nothing is selected, so the caret
        // position stands in for it.
        return edit_->hasSelectedText() ? edit_->selectionStart() : edit_->cursorPosition();
    }
    int selLength() const override {
        return edit_->hasSelectedText() ? edit_->selectionLength() : 0;
    }
    void setSelection(int start, int length) override {
        const int n = static_cast<int>(edit_->text().size());
        // start is clamped first because the room for length depends on it. With 5 characters,
        // start 3 and length 10, the length becomes 2.
        start = std::clamp(start, 0, n);
        length = std::clamp(length, 0, n - start);
        // An empty selection is turned into a caret move, with any old selection removed first.
        if (length == 0) {
            edit_->deselect();
            edit_->setCursorPosition(start);
        } else {
            edit_->setSelection(start, length);
        }
    }
    QString selectedText() const override { return edit_->selectedText(); }
    void insert(const QString& s) override { edit_->insert(s); }
    void backspace() override { edit_->backspace(); }
    bool modified() const override { return edit_->isModified(); }
    void setModified(bool value) override { edit_->setModified(value); }
    void setReadOnly(bool value) override { edit_->setReadOnly(value); }
    void setMaxLength(int value) override { edit_->setMaxLength(value > 0 ? value : 32767); }
    // The class library's hidden edit: masked on the screen and on every way out.
    void setPasswordChar(char16_t c) override {
        // In normal echo mode the character in force counts as 0, whatever passwordChar_ still
        // holds. Setting 0 on an unmasked edit, or the same mask again, therefore changes nothing.
        if (c == (edit_->echoMode() == QLineEdit::Normal ? 0 : passwordChar_))
            return;
        passwordChar_ = c;
        classlib::SetPasswordChar(edit_, c);
        edit_->update();
    }
    void setAlignment(Qt::Alignment a) override { edit_->setAlignment(a | Qt::AlignTop); }
    void setMargins(int left, int right) override {
        // The widget adds its own inner margin, so it is taken off here to make the caller's value
        // the real distance to the text. A left margin of 4 gives a text margin of 2, and 2 + 2
        // pixels on the screen; a margin of 0 gives -2.
        edit_->setTextMargins(left - LineInnerMargin, 0, right - LineInnerMargin, 0);
    }
    void setFormattingRect(const TRect&, const QSize&) override {}
    void setFaceHidden(bool value) override {
        edit_->faceHidden = value;
        edit_->update();
    }
    void setScrollBars(TScrollStyle) override {}
    void setWordWrap(bool) override {}
    // Qt creates a new menu on each call and leaves its deletion to the caller; engineContextMenu
    // arranges that.
    QMenu* contextMenu() override { return edit_->createStandardContextMenu(); }

private:
    QPointer<LineWidget> edit_;
    char16_t passwordChar_ = 0;
};

// Adapter over QPlainTextEdit. It adds what that widget lacks, a length limit, and ignores the
// password character.
class MemoEngine : public TextEngine {
public:
    explicit MemoEngine(QWidget* parent) : edit_(new MemoWidget(parent)) {
        edit_->setFrameShape(QFrame::NoFrame);
        // The document's default margin would add to the viewport margins; at 0 the insets come
        // from setMargins and setFormattingRect alone.
        edit_->document()->setDocumentMargin(0);
        // A plain Tab that engineKeyPress lets through should move the focus rather than insert a
        // tab. Wanted tabs are inserted by typeCharacter instead.
        edit_->setTabChangesFocus(true);
        edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    ~MemoEngine() override { delete edit_.data(); }
    QWidget* widget() override { return edit_; }
    bool multiLine() const override { return true; }
    QString text() const override { return edit_->toPlainText(); }
    void setText(const QString& s) override {
        // setPlainText resets the caret and the undo history even for the same text, so equal text
        // is left alone.
        if (s != edit_->toPlainText())
            edit_->setPlainText(s);
    }
    int selStart() const override { return edit_->textCursor().selectionStart(); }
    int selLength() const override {
        const QTextCursor c = edit_->textCursor();
        return c.selectionEnd() - c.selectionStart();
    }
    void setSelection(int start, int length) override {
        const int n = static_cast<int>(text().size());
        start = std::clamp(start, 0, n);
        length = std::clamp(length, 0, n - start);
        QTextCursor c = edit_->textCursor();
        // The first call drops the old selection and sets the anchor; the second moves the caret
        // and keeps that anchor, which makes the selection.
        c.setPosition(start);
        c.setPosition(start + length, QTextCursor::KeepAnchor);
        edit_->setTextCursor(c);
    }
    QString selectedText() const override {
        // QTextCursor separates paragraphs with U+2029 in the selected text, whereas text() has
        // \n. This brings the two into line.
        return edit_->textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n');
    }
    void insert(const QString& s) override {
        if (maxLength_ > 0) {
            // The selection is about to be replaced, so its characters count as free room. With a
            // limit of 10, a length of 8 and 3 selected, room is 10 - (8 - 3) = 5. Text already
            // over the limit can make room negative, and then nothing is inserted but the
            // selection still goes.
            const int room = maxLength_ - (length() - selLength());
            edit_->insertPlainText(s.left(std::max(room, 0)));
            return;
        }
        edit_->insertPlainText(s);
    }
    void backspace() override {
        QTextCursor c = edit_->textCursor();
        // Works on a copy of the cursor, which is then set on the widget so that the visible caret
        // follows. A selection is deleted as a whole.
        c.deletePreviousChar();
        edit_->setTextCursor(c);
    }
    bool modified() const override { return edit_->document()->isModified(); }
    void setModified(bool value) override { edit_->document()->setModified(value); }
    void setReadOnly(bool value) override { edit_->setReadOnly(value); }
    // Keeps the limit for later calls of insert; text already in the memo is not shortened. Keys
    // that QPlainTextEdit handles itself bypass it, which is why engineKeyPress types characters
    // itself when a limit is set.
    void setMaxLength(int value) override { maxLength_ = value; }
    void setPasswordChar(char16_t) override {}
    void setAlignment(Qt::Alignment a) override {
        // The option is read, changed and written back so that its other settings, such as
        // wrapping, stay as they are.
        QTextOption option = edit_->document()->defaultTextOption();
        option.setAlignment(a);
        edit_->document()->setDefaultTextOption(option);
    }
    void setMargins(int left, int right) override { edit_->setViewportMargins(left, 0, right, 0); }
    void setFormattingRect(const TRect& r, const QSize& client) override {
        // Turns the rectangle's edges into margins. With a client width of 185 and Right at 165,
        // the right margin is 20; a rectangle reaching beyond the client gives 0 instead of a
        // negative margin.
        edit_->setViewportMargins(r.Left, r.Top, std::max(client.width() - r.Right, 0),
                                  std::max(client.height() - r.Bottom, 0));
    }
    // The text is drawn in the viewport, so hiding it hides the text while the widget itself stays
    // visible.
    void setFaceHidden(bool value) override { edit_->viewport()->setVisible(!value); }
    void setScrollBars(TScrollStyle value) override {
        const bool h = value == TScrollStyle::ssHorizontal || value == TScrollStyle::ssBoth;
        const bool v = value == TScrollStyle::ssVertical || value == TScrollStyle::ssBoth;
        edit_->setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        edit_->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    }
    void setWordWrap(bool value) override {
        edit_->setLineWrapMode(value ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    }
    QMenu* contextMenu() override { return edit_->createStandardContextMenu(); }
    MemoWidget* memo() const { return edit_; }

private:
    QPointer<MemoWidget> edit_;
    int maxLength_ = 0;
};

// When both bits are set, ES_RIGHT wins; with neither, the text is left-aligned.
Qt::Alignment qtAlignment(uint32_t style) {
    if (style & ES_RIGHT)
        return Qt::AlignRight;
    if (style & ES_CENTER)
        return Qt::AlignHCenter;
    return Qt::AlignLeft;
}

// Expects engine text, where a line break is a lone \n. Text that already held \r\n would come out
// as \r\r\n.
std::u16string toCrLf(const QString& s) {
    QString out = s;
    out.replace(u'\n', QStringLiteral("\r\n"));
    return fromQString(out);
}

QString fromCrLf(const std::u16string& s) {
    QString out = fromWide(s);
    // Pairs go first and lone \r after them. In the other order each \r\n would become two line
    // breaks; this way "a\r\nb\rc" becomes "a\nb\nc".
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    return out;
}

} // namespace

// ---- TCustomEdit --------------------------------------------------------------------------------

TCustomEdit::TCustomEdit(TComponent* owner, QWidget* parent) : TCustomControl(owner, parent) {
    // The engine has to exist before the setters below, since SetTabStop and the palette code
    // reach into it. Derived classes that need several lines switch it later.
    makeEngine(false);
    // Calls the base version directly, which skips the layout, Resize and height steps of this
    // class's own SetBorderStyle.
    TCustomControl::SetBorderStyle(TBorderStyle::bsSingle);
    SetColor(clWindow);
    SetTabStop(true);
    SetControlStyle(ControlStyle() & ~csClickEvents);
    // Virtual calls in a constructor stay in this class, so style_ gets the plain edit's flags
    // here. CreateWnd asks again and then reaches the derived version.
    CreateParams(style_);
}

TCustomEdit::~TCustomEdit() {
    // The filter comes off first, so that events sent while the widget is being deleted do not
    // come back to a half-destroyed control.
    if (engine_)
        engine_->widget()->removeEventFilter(this);
    engine_.reset();
}

// Builds the engine of the wanted kind, or does nothing if it is already there. When one replaces
// another, the text, focus and the settings kept in this class's fields are carried over, while
// alignment, scroll bars and wrapping come from applyStyle afterwards.
void TCustomEdit::makeEngine(bool multiLine) {
    if (engine_ && engine_->multiLine() == multiLine)
        return;
    QString text;
    bool hadFocus = false;
    if (engine_) {
        text = engine_->text();
        hadFocus = engine_->widget()->hasFocus();
        // Detached before the old widget is deleted, so that its last events, a loss of focus
        // among them, are not taken for the control's own.
        engine_->widget()->removeEventFilter(this);
        setFocusProxy(nullptr);
    }
    if (multiLine)
        engine_ = std::make_unique<MemoEngine>(this);
    else
        engine_ = std::make_unique<LineEngine>(this);
    QWidget* w = engine_->widget();
    w->installEventFilter(this);
    w->setMouseTracking(true); // the edit's own handlers see every move
    if (multiLine) {
        // The scroll area's mouse and drop events arrive at its viewport, not at the widget, so
        // the viewport needs the filter and mouse tracking as well.
        QWidget* viewport = static_cast<MemoEngine&>(*engine_).memo()->viewport();
        viewport->installEventFilter(this);
        viewport->setMouseTracking(true);
    }
    w->setFocusPolicy(focusPolicy() == Qt::NoFocus ? Qt::ClickFocus : Qt::StrongFocus);
    // Giving focus to the control passes it to the inner widget, where the keys are then received.
    setFocusProxy(w);
    // Hidden before it holds the text: the new widget tells of its text as it gets it.
    engine_->setPasswordChar(passwordChar_);
    // The text goes in before the change signals are connected below, so carrying it over does not
    // raise OnChange.
    engine_->setText(text);
    engine_->setReadOnly(readOnly_);
    engine_->setMaxLength(maxLength_);
    engine_->setMargins(leftMargin_, rightMargin_);
    engine_->setFaceHidden(faceHidden_);
    // The two widgets declare textChanged with different parameters, hence the choice of
    // signature. This connection repaints the control; the one below raises its notification.
    QObject::connect(w, multiLine ? SIGNAL(textChanged()) : SIGNAL(textChanged(QString)), this,
                     SLOT(update()));
    if (multiLine)
        QObject::connect(static_cast<QPlainTextEdit*>(w), &QPlainTextEdit::textChanged, this,
                         [this] { TextChanged(); });
    else
        QObject::connect(static_cast<QLineEdit*>(w), &QLineEdit::textChanged, this,
                         [this] { TextChanged(); });
    applyPalette();
    layoutEngine();
    w->setVisible(true);
    // Focus comes back last, once the new widget is visible and fully set up.
    if (hadFocus)
        w->setFocus();
}

void TCustomEdit::UseMultiLineEngine() {
    makeEngine(true);
}

bool TCustomEdit::MultiLine() const {
    return engine_->multiLine();
}

QWidget* TCustomEdit::EditWidget() const {
    return engine_->widget();
}

// Sets the whole style afresh instead of adding to what was there; TCustomMemo calls this first
// and then adjusts the bits.
void TCustomEdit::CreateParams(TCreateParams& params) {
    params.Style = ES_AUTOHSCROLL | ES_AUTOVSCROLL;
    params.ExStyle = 0;
}

// Asks for the style anew and applies it before the base class creates the window, so the right
// kind of engine is in place by then. The height follows at the end, as the other callers of
// AdjustHeight also wait for a handle.
void TCustomEdit::CreateWnd() {
    TCreateParams params;
    CreateParams(params);
    style_ = params;
    applyStyle();
    TCustomControl::CreateWnd();
    if (autoSize_)
        AdjustHeight();
}

void TCustomEdit::RecreateWnd() {
    // Without a handle there is nothing to rebuild; the changed property is read when CreateWnd
    // first runs.
    if (!HandleAllocated())
        return;
    CreateWnd();
    update();
}

// Brings the engine in line with style_. It may replace the engine, so the alignment and bars are
// set after makeEngine and not before.
void TCustomEdit::applyStyle() {
    makeEngine((style_.Style & ES_MULTILINE) != 0);
    engine_->setAlignment(qtAlignment(style_.Style));
    if (engine_->multiLine()) {
        TScrollStyle bars = TScrollStyle::ssNone;
        const bool h = style_.Style & WS_HSCROLL, v = style_.Style & WS_VSCROLL;
        if (h && v)
            bars = TScrollStyle::ssBoth;
        else if (h)
            bars = TScrollStyle::ssHorizontal;
        else if (v)
            bars = TScrollStyle::ssVertical;
        engine_->setScrollBars(bars);
        // Horizontal auto-scrolling and wrapping exclude each other: with ES_AUTOHSCROLL set, long
        // lines run on, and without it they wrap at the widget's width.
        engine_->setWordWrap(!(style_.Style & ES_AUTOHSCROLL));
    }
    layoutEngine();
}

void TCustomEdit::applyPalette() {
    if (!engine_)
        return;
    QWidget* w = engine_->widget();
    QPalette pal = w->palette();
    const QColor back = toQColor(Color());
    const QColor fore = toQColor(Font().Color());
    // Active and Inactive get the same colours, so a selection does not change its look when the
    // window loses activation.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(g, QPalette::Base, back);
        pal.setColor(g, QPalette::Window, back);
        pal.setColor(g, QPalette::Text, fore);
        pal.setColor(g, QPalette::Highlight, toQColor(clHighlight));
        pal.setColor(g, QPalette::HighlightedText, toQColor(clHighlightText));
    }
    // A disabled edit keeps its background colour and greys the text alone.
    pal.setColor(QPalette::Disabled, QPalette::Base, back);
    pal.setColor(QPalette::Disabled, QPalette::Window, back);
    pal.setColor(QPalette::Disabled, QPalette::Text, toQColor(clGrayText));
    w->setPalette(pal);
    // With the face hidden the background must not be filled either, or it would cover what the
    // control shows in its place.
    w->setAutoFillBackground(!faceHidden_);
    w->setFont(resolveFont(Font().logFont())->font());
}

TRect TCustomEdit::ClientRect() const {
    TRect r = TCustomControl::ClientRect();
    // The border is limited to half of each side so that the rectangle cannot turn negative. A
    // base area 10 wide with a border width of 8 uses 5 and leaves a width of 0.
    const int b = std::min({borderWidth_, r.Width() / 2, r.Height() / 2});
    return TRect(0, 0, r.Width() - 2 * b, r.Height() - 2 * b);
}

TPoint TCustomEdit::ClientToScreen(const TPoint& p) const {
    return TCustomControl::ClientToScreen(TPoint(p.X + borderWidth_, p.Y + borderWidth_));
}

// Takes r in client coordinates, which start inside the border, and shifts it to widget
// coordinates. The shown child is raised above the engine's widget, which layoutEngine keeps at
// the bottom.
void TCustomEdit::PlaceChild(QWidget* child, const TRect& r, bool show) {
    const QPoint o = clientOrigin() + QPoint(borderWidth_, borderWidth_);
    child->setGeometry(
        QRect(r.Left + o.x(), r.Top + o.y(), std::max(r.Width(), 0), std::max(r.Height(), 0)));
    child->setVisible(show);
    if (show)
        child->raise();
}

void TCustomEdit::layoutEngine() {
    if (!engine_)
        return;
    const TRect r = ClientRect();
    const QPoint o = clientOrigin() + QPoint(borderWidth_, borderWidth_);
    engine_->widget()->setGeometry(QRect(o.x(), o.y(), r.Width(), r.Height()));
    // Kept below the other children so that those placed with PlaceChild are not covered.
    engine_->widget()->lower();
    // The right and bottom margins are worked out from the client size, so the rectangle has to be
    // applied again after each resize.
    if (formattingRect_)
        engine_->setFormattingRect(*formattingRect_, QSize(r.Width(), r.Height()));
}

void TCustomEdit::SetTextMargins(int left, int right) {
    leftMargin_ = left;
    rightMargin_ = right;
    engine_->setMargins(left, right);
}

void TCustomEdit::SetFormattingRect(const TRect& r) {
    // Kept in a field as well as applied, since layoutEngine needs it again for each new size or
    // engine.
    formattingRect_ = r;
    layoutEngine();
}

void TCustomEdit::SetEngineFaceHidden(bool value) {
    faceHidden_ = value;
    engine_->setFaceHidden(value);
    engine_->widget()->setAutoFillBackground(!value);
    update();
}

// ---- text -------------------------------------------------------------------------------------

std::u16string TCustomEdit::TextW() const {
    return engine_->multiLine() ? toCrLf(engine_->text()) : fromQString(engine_->text());
}

// Compares in the engine's own form, after line breaks are converted. Text that is already there
// leaves the caret, the modified flag and OnChange untouched; new text clears the modified flag.
void TCustomEdit::SetTextW(const std::u16string& value) {
    const QString next = engine_->multiLine() ? fromCrLf(value) : fromWide(value);
    if (next == engine_->text())
        return;
    engine_->setText(next);
    engine_->setModified(false);
}

std::string TCustomEdit::Text() const {
    return platform::wideToAnsi(TextW());
}

void TCustomEdit::SetText(const std::string& value) {
    SetTextW(platform::ansiToWide(value));
}

// Counts the outside form of the text, where a memo's line break is two characters. For the lines
// "ab" and "cd" this gives 6, while SelectAll selects 5 engine positions.
int TCustomEdit::GetTextLen() const {
    return static_cast<int>(TextW().size());
}

int TCustomEdit::SelStart() const {
    return engine_->selStart();
}

void TCustomEdit::SetSelStart(int value) {
    // Collapses the selection to a caret, so a caller that wants a range sets SelStart first and
    // SelLength after it.
    engine_->setSelection(value, 0);
}

int TCustomEdit::SelLength() const {
    return engine_->selLength();
}

void TCustomEdit::SetSelLength(int value) {
    engine_->setSelection(engine_->selStart(), value);
}

std::string TCustomEdit::SelText() const {
    return platform::wideToAnsi(fromQString(engine_->selectedText()));
}

void TCustomEdit::SetSelText(const std::string& value) {
    engine_->insert(fromWide(platform::ansiToWide(value)));
}

void TCustomEdit::SelectAll() {
    engine_->setSelection(0, engine_->length());
}

void TCustomEdit::ClearSelection() {
    // Inserting an empty string replaces the selection with nothing, which deletes it.
    if (!readOnly_ && engine_->selLength() > 0)
        engine_->insert(QString());
}

void TCustomEdit::Clear() {
    SetTextW(u"");
}

void TCustomEdit::CopyToClipboard() {
    // The clipboard calls go out as messages, so WndProc stays the one place that decides on them,
    // whether they come from code, keys or the menu.
    Perform(WM_COPY);
}

void TCustomEdit::CutToClipboard() {
    Perform(WM_CUT);
}

void TCustomEdit::PasteFromClipboard() {
    Perform(WM_PASTE);
}

bool TCustomEdit::Modified() const {
    return engine_->modified();
}

void TCustomEdit::SetModified(bool value) {
    engine_->setModified(value);
}

void TCustomEdit::DefaultPaste() {
    if (readOnly_)
        return;
    std::u16string text = ClipboardText().value_or(u"");
    if (!engine_->multiLine()) {
        // A single-line edit takes the text up to the first line break: "one\r\ntwo" pastes "one".
        const size_t end = text.find_first_of(u"\r\n");
        if (end != std::u16string::npos)
            text.resize(end);
    }
    insertText(text);
}

// Common path for typed, pasted and cut text: converts line breaks, applies the case setting,
// replaces the selection and marks the edit as modified. It does not look at readOnly_, so each
// caller has to check that first.
void TCustomEdit::insertText(const std::u16string& text) {
    QString s = engine_->multiLine() ? fromCrLf(text) : fromWide(text);
    engine_->insert(fromWide(cased(fromQString(s))));
    engine_->setModified(true);
}

std::u16string TCustomEdit::cased(std::u16string s) const {
    if (charCase_ == TEditCharCase::ecNormal)
        return s;
    QString q = fromWide(s);
    return fromQString(charCase_ == TEditCharCase::ecUpperCase ? q.toUpper() : q.toLower());
}

// ---- properties -------------------------------------------------------------------------------

void TCustomEdit::SetMaxLength(int value) {
    // Negative values become 0, which the engines take as no limit of the caller's.
    maxLength_ = std::max(value, 0);
    engine_->setMaxLength(maxLength_);
}

void TCustomEdit::SetPasswordChar(char16_t value) {
    passwordChar_ = value;
    engine_->setPasswordChar(value);
}

void TCustomEdit::SetReadOnly(bool value) {
    readOnly_ = value;
    engine_->setReadOnly(value);
}

void TCustomEdit::SetAutoSize(bool value) {
    autoSize_ = value;
    if (value && HandleAllocated())
        AdjustHeight();
}

void TCustomEdit::SetCharCase(TEditCharCase value) {
    charCase_ = value;
    // Existing text is converted at once. Going back to ecNormal leaves it as it stands, since the
    // earlier case is not kept.
    if (value != TEditCharCase::ecNormal)
        SetTextW(cased(TextW()));
}

void TCustomEdit::SetBorderWidth(int value) {
    borderWidth_ = std::max(value, 0);
    layoutEngine();
    Resize();
    update();
}

void TCustomEdit::SetBiDiMode(TBiDiMode value) {
    biDiMode_ = value;
    engine_->widget()->setLayoutDirection(value == TBiDiMode::bdLeftToRight ||
                                                  value == TBiDiMode::bdRightToLeftNoAlign
                                              ? Qt::LeftToRight
                                              : Qt::RightToLeft);
}

void TCustomEdit::SetBorderStyle(TBorderStyle value) {
    if (value == BorderStyle())
        return;
    TCustomControl::SetBorderStyle(value);
    layoutEngine();
    Resize();
    if (autoSize_ && HandleAllocated())
        AdjustHeight();
}

void TCustomEdit::SetTabStop(bool value) {
    TCustomControl::SetTabStop(value);
    // The engine takes the focus; without a tab stop only a click gives it.
    engine_->widget()->setFocusPolicy(value ? Qt::StrongFocus : Qt::ClickFocus);
}

void TCustomEdit::SetCursor(TCursor value) {
    TCustomControl::SetCursor(value);
    // The default cursor over an edit is the I-beam, not the arrow.
    if (value == crDefault)
        engine_->widget()->setCursor(Qt::IBeamCursor);
    else
        engine_->widget()->setCursor(Screen().Cursors(value));
}

void TCustomEdit::AdjustHeight() {
    if (BorderStyle() != TBorderStyle::bsSingle)
        return;
    // The font's height and four border pixels above and below, as the platform's edit has it.
    const int textHeight = resolveFont(Font().logFont())->textMetric().tmHeight;
    // With a text height of 13 and a border metric of 1 the control becomes 13 + 8 = 21 high.
    SetHeight(textHeight + 8 * GetSystemMetrics(SM_CYBORDER));
}

// ---- notifications ----------------------------------------------------------------------------

void TCustomEdit::Change() {
    if (OnChange)
        OnChange(this);
}

// Both engines' change signals arrive here, for text set by the program as well as for typing.
void TCustomEdit::TextChanged() {
    Change();
}

void TCustomEdit::Resize() {
    layoutEngine();
    TCustomControl::Resize();
}

void TCustomEdit::FontChanged() {
    // applyPalette also sets the engine's font, so it has to run before the height is worked out
    // from that font.
    applyPalette();
    TCustomControl::FontChanged();
    if (autoSize_ && HandleAllocated())
        AdjustHeight();
}

void TCustomEdit::ColorChanged() {
    applyPalette();
    TCustomControl::ColorChanged();
}

void TCustomEdit::EnabledChanged() {
    TCustomControl::EnabledChanged();
}

void TCustomEdit::WindowPosChanged() {}

void TCustomEdit::moveEvent(QMoveEvent* e) {
    TCustomControl::moveEvent(e);
    WindowPosChanged();
}

void TCustomEdit::resizeEvent(QResizeEvent* e) {
    TCustomControl::resizeEvent(e);
    WindowPosChanged();
}

// ---- keys, messages, focus -----------------------------------------------------------------

uint32_t TCustomEdit::GetDlgCode() {
    uint32_t code = DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
    // A multi-line edit asks for all keys, which keeps Enter in the text; engineKeyPress and
    // engineKeyRelease go by these bits.
    if (engine_->multiLine())
        code |= DLGC_WANTALLKEYS;
    return code;
}

TShiftState TCustomEdit::KeyShift() const {
    // While a key event is being handled, keyShift_ holds that event's modifiers. Messages sent
    // from elsewhere fall back to the keyboard's state.
    return keyShift_.value_or(shiftStateOf(QApplication::keyboardModifiers()));
}

// Dispatches messages to the handlers and the edit commands. For keys, the handler may change its
// argument, and the result is written back to WParam so that the sender can see it; 0 there means
// the key was swallowed.
void TCustomEdit::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_KEYDOWN: {
        uint16_t key = static_cast<uint16_t>(message.WParam);
        KeyDown(key, KeyShift());
        message.WParam = key;
        message.Result = key == 0 ? 0 : 1;
        return;
    }
    case WM_KEYUP: {
        uint16_t key = static_cast<uint16_t>(message.WParam);
        KeyUp(key, KeyShift());
        message.WParam = key;
        message.Result = key == 0 ? 0 : 1;
        return;
    }
    case WM_CHAR: {
        char16_t c = static_cast<char16_t>(message.WParam);
        KeyPress(c);
        message.WParam = c;
        // Typed keys are left to the engine by the key path; a sent character is typed here.
        if (!fromEngine_ && c != 0)
            typeCharacter(c);
        return;
    }
    case WM_PASTE:
        DefaultPaste();
        return;
    case WM_COPY:
        // A masked edit copies nothing, so the hidden text does not reach the clipboard this way.
        // An empty selection leaves the clipboard as it was.
        if (passwordChar_ == 0 && engine_->selLength() > 0)
            SetClipboardText(fromQString(engine_->selectedText()));
        return;
    case WM_CUT:
        if (passwordChar_ == 0 && !readOnly_ && engine_->selLength() > 0) {
            SetClipboardText(fromQString(engine_->selectedText()));
            // Replaces the selection with nothing; going through insertText also sets the modified
            // flag.
            insertText(u"");
        }
        return;
    case WM_CLEAR:
        ClearSelection();
        return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // Focus is already dealt with in engineFocus, which sends these messages so that an
        // overriding WndProc can see them. Nothing more happens here.
        return;
    default:
        TCustomControl::WndProc(message);
    }
}

// Carries out a character as the edit itself would: control codes become commands and the rest is
// inserted through insertText. It serves sent WM_CHAR messages and the characters engineKeyPress
// chooses not to leave to the engine.
void TCustomEdit::typeCharacter(char16_t c) {
    switch (c) {
    case 1: // Ctrl+A
        SelectAll();
        return;
    case 3:
        Perform(WM_COPY);
        return;
    case 22:
        Perform(WM_PASTE);
        return;
    case 24:
        Perform(WM_CUT);
        return;
    case 8:
        if (!readOnly_) {
            engine_->backspace();
            engine_->setModified(true);
        }
        return;
    case 9:
    case 13:
        // Tab and Enter add text in a multi-line edit; a single-line edit drops them.
        if (!readOnly_ && engine_->multiLine())
            insertText(c == 9 ? u"\t" : u"\r\n");
        return;
    default:
        // Control codes not listed above are dropped.
        if (c >= 0x20 && !readOnly_)
            insertText(std::u16string(1, c));
        return;
    }
}

void TCustomEdit::keyPressEvent(QKeyEvent* e) {
    // What the engine left goes on to the parent, as a dialog would get it.
    e->ignore();
}

void TCustomEdit::keyReleaseEvent(QKeyEvent* e) {
    e->ignore();
}

// Sends an event straight to the inner widget. The flag makes eventFilter step aside meanwhile;
// without it the event would be caught again and the calls would recurse. It is cleared when the
// widget throws, too.
bool TCustomEdit::deliverToEngine(QEvent* e) {
    delivering_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{delivering_};
    return QCoreApplication::sendEvent(engine_->widget(), e);
}

// Gets the inner widget's events before the widget does. Returning true ends the event here, often
// after deliverToEngine has already passed it on; returning false lets Qt carry on with it.
bool TCustomEdit::eventFilter(QObject* watched, QEvent* e) {
    if (delivering_ || !engine_)
        return false;
    QWidget* w = engine_->widget();
    const bool onViewport =
        engine_->multiLine() && watched == static_cast<MemoEngine&>(*engine_).memo()->viewport();
    if (watched != w && !onViewport)
        return false;
    // The window procedure's boundary, as for the control's own events.
    try {
        switch (e->type()) {
        case QEvent::KeyPress:
            return watched == w && engineKeyPress(static_cast<QKeyEvent*>(e));
        case QEvent::KeyRelease:
            return watched == w && engineKeyRelease(static_cast<QKeyEvent*>(e));
        case QEvent::FocusIn:
        case QEvent::FocusOut: {
            if (watched != w)
                return false;
            auto* f = static_cast<QFocusEvent*>(e);
            const Qt::FocusReason reason = f->reason();
            // The state before delivery is kept, because QLineEdit selects all its text when Tab
            // brings the focus. A selection that appears only now, when automatic selection is not
            // wanted, is undone and the caret restored.
            const int cursor = engine_->selStart();
            const bool hadSelection = engine_->selLength() > 0;
            deliverToEngine(e);
            if (e->type() == QEvent::FocusIn && !hadSelection && engine_->selLength() > 0 &&
                (!autoSelect_ || engine_->multiLine()))
                engine_->setSelection(cursor, 0); // the engine selects on Tab by itself
            engineFocus(e->type() == QEvent::FocusIn, reason);
            return true;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            // A memo's mouse events count when they come from the viewport; those on the
            // surrounding widget pass through untouched.
            if (onViewport || !engine_->multiLine())
                return engineMouse(static_cast<QMouseEvent*>(e));
            return false;
        case QEvent::ContextMenu:
            if (watched == w || onViewport) {
                engineContextMenu(static_cast<QContextMenuEvent*>(e));
                return true;
            }
            return false;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(e);
            if (readOnly_ || !drop->mimeData() || !drop->mimeData()->hasText() ||
                !RefusesDrop(drop->mimeData()->text().toStdU16String()))
                return false;
            drop->setDropAction(Qt::IgnoreAction);
            drop->ignore();
            return true;
        }
        default:
            return false;
        }
    } catch (...) {
        // An exception must not travel through Qt's event loop, so it is reported here and the
        // event ends.
        platform::HandleApplicationException(std::current_exception());
        return true;
    }
}

// Runs a key press as the platform would: WM_KEYDOWN, then WM_CHAR, then the edit's own action.
// Depending on what the handlers leave, the key is typed by typeCharacter, delivered to the
// engine, sent to the parent or dropped. Returning true means it has been dealt with here.
bool TCustomEdit::engineKeyPress(QKeyEvent* k) {
    const uint16_t vk = virtualKeyOf(*k);
    const TShiftState shift = shiftStateOf(k->modifiers());
    const bool plainTab =
        vk == VK_TAB && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    const uint32_t code = GetDlgCode();
    if (plainTab && !(code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)))
        return false; // the engine passes it on and the focus moves
    keyShift_ = shift;
    struct Reset {
        std::optional<TShiftState>& shift;
        bool& engine;
        ~Reset() {
            shift.reset();
            engine = false;
        }
    } reset{keyShift_, fromEngine_};
    QPointer<TCustomEdit> alive(this);

    bool keySwallowed = false;
    if (vk != 0) {
        TMessage m{WM_KEYDOWN, vk, 0, 0};
        WndProc(m);
        if (!alive)
            return true;
        keySwallowed = m.WParam == 0;
    }
    // typed is the character as it came and c what KeyPress makes of it. Comparing them tells a
    // refused character (c is 0) from a changed one.
    const char16_t typed = characterOf(*k);
    char16_t c = typed;
    if (c != 0) {
        // Tells the WM_CHAR branch not to type the character, as the code below decides who does.
        // Otherwise it would appear twice.
        fromEngine_ = true;
        TMessage m{WM_CHAR, c, 0, 0};
        WndProc(m);
        fromEngine_ = false;
        if (!alive)
            return true;
        c = static_cast<char16_t>(m.WParam);
    }
    const bool enterOrEscape = vk == VK_RETURN || vk == VK_ESCAPE;
    auto toParent = [this, k] {
        // The parent is sent the event by hand and true is returned, so the engine does not see
        // the key.
        k->ignore();
        if (QWidget* parent = parentWidget())
            QCoreApplication::sendEvent(parent, k);
        return true;
    };
    // A key KeyDown swallowed never reaches the engine; its character, when KeyPress leaves
    // one, is still typed (it follows the key as its own message).
    if (keySwallowed) {
        if (c != 0)
            typeCharacter(c);
        k->accept();
        return true;
    }
    if (typed != 0 && c == 0) {
        // A refused character; a key that only types (Backspace) does nothing more.
        if (enterOrEscape)
            return toParent();
        k->accept();
        return true;
    }
    // Characters the edit types itself: changed ones, the clipboard and select-all keys, a
    // wanted Tab, and what case conversion or a memo's length limit must see.
    const bool own = IsEditCommandChar(c) || plainTab || c != typed ||
                     (c >= 0x20 && (charCase_ != TEditCharCase::ecNormal ||
                                    (engine_->multiLine() && maxLength_ > 0)));
    if (own) {
        typeCharacter(c);
        k->accept();
        return true;
    }
    // Shift+Insert pastes through the one paste operation.
    if (vk == VK_INSERT && (shift & ssShift) && !(shift & ssCtrl)) {
        Perform(WM_PASTE);
        k->accept();
        return true;
    }
    if (c == 13 && engine_->multiLine() && !(GetDlgCode() & DLGC_WANTALLKEYS))
        return toParent();
    if (enterOrEscape && !(engine_->multiLine() && vk == VK_RETURN))
        return false; // the engine leaves them; they go on to the parent
    // What is left, such as arrow keys and ordinary characters, is the widget's own business.
    deliverToEngine(k);
    k->accept();
    return true;
}

// The counterpart for releases: WM_KEYUP goes to KeyUp first, and the engine gets the event unless
// the handler sets the key to 0. An unwanted Tab, and Enter and Escape, go on by Qt's normal
// route.
bool TCustomEdit::engineKeyRelease(QKeyEvent* k) {
    const uint16_t vk = virtualKeyOf(*k);
    const bool plainTab =
        vk == VK_TAB && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (plainTab && !(GetDlgCode() & (DLGC_WANTTAB | DLGC_WANTALLKEYS)))
        return false;
    if (vk == 0)
        return false;
    keyShift_ = shiftStateOf(k->modifiers());
    TMessage m{WM_KEYUP, vk, 0, 0};
    WndProc(m);
    keyShift_.reset();
    if (m.WParam == 0) {
        k->accept();
        return true;
    }
    if (vk == VK_RETURN || vk == VK_ESCAPE)
        return false;
    deliverToEngine(k);
    k->accept();
    return true;
}

bool TCustomEdit::engineMouse(QMouseEvent* m) {
    QPointer<TCustomEdit> alive(this);
    // The widget acts first, so the handlers below see the caret and selection as the click has
    // left them.
    deliverToEngine(m);
    if (!alive)
        return true;
    // Into the edit's client coordinates.
    QWidget* from =
        engine_->multiLine()
            ? static_cast<QWidget*>(static_cast<MemoEngine&>(*engine_).memo()->viewport())
            : engine_->widget();
    // Maps to the control, then takes off the client origin and the border. With an origin of 2
    // and a border of 3, a single-line widget sits at 5; a point at 10 inside it maps to 15 and
    // comes back to 10 in client terms.
    const QPoint inEdit = from->mapTo(this, m->position().toPoint()) - clientOrigin() -
                          QPoint(borderWidth_, borderWidth_);
    std::optional<TMouseButton> button;
    switch (m->button()) {
    case Qt::LeftButton:
        button = TMouseButton::mbLeft;
        break;
    case Qt::RightButton:
        button = TMouseButton::mbRight;
        break;
    case Qt::MiddleButton:
        button = TMouseButton::mbMiddle;
        break;
    default:
        break;
    }
    TShiftState shift = shiftStateOf(m->modifiers(), m->buttons());
    switch (m->type()) {
    case QEvent::MouseMove:
        MouseMove(shift, inEdit.x(), inEdit.y());
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (!button)
            break;
        if (m->type() == QEvent::MouseButtonDblClick ||
            (m->flags() & Qt::MouseEventCreatedDoubleClick)) {
            // One double click can arrive twice: as a press flagged as creating it and as a
            // double-click event. The flagged press is handled and sets doubleSeen_; the event
            // that follows finds it set, clears it and is skipped. An event that comes alone finds
            // it clear and is handled.
            if (m->type() == QEvent::MouseButtonDblClick && doubleSeen_) {
                doubleSeen_ = false;
                break;
            }
            doubleSeen_ = m->type() != QEvent::MouseButtonDblClick;
            shift |= ssDouble;
            // The release that ends a double click must not count as another Click.
            clicked_ = false;
            if (*button == TMouseButton::mbLeft)
                DblClick();
        } else {
            // A left press arms the click; the release below raises it only if the pointer is
            // still inside the client area.
            clicked_ = *button == TMouseButton::mbLeft;
        }
        // DblClick runs a handler that may have destroyed the edit, so this is checked before the
        // next call.
        if (alive)
            MouseDown(*button, shift, inEdit.x(), inEdit.y());
        break;
    case QEvent::MouseButtonRelease:
        if (!button)
            break;
        MouseUp(*button, shift, inEdit.x(), inEdit.y());
        if (alive && *button == TMouseButton::mbLeft && clicked_) {
            clicked_ = false;
            if (PtInRect(ClientRect(), TPoint(inEdit.x(), inEdit.y())))
                Click();
        }
        break;
    default:
        break;
    }
    return true;
}

void TCustomEdit::engineFocus(bool in, Qt::FocusReason reason) {
    // A context menu takes the keyboard for a moment; the edit keeps its focus meanwhile.
    if (!in && reason == Qt::PopupFocusReason)
        return;
    // Repeated reports of the same state are dropped, so DoEnter and DoExit alternate. This also
    // covers the focus coming back after a popup whose loss was skipped above.
    if (in == focused_)
        return;
    focused_ = in;
    if (in) {
        // A mouse click has just placed the caret, and selecting everything would undo that.
        if (autoSelect_ && !engine_->multiLine() && reason != Qt::MouseFocusReason)
            SelectAll();
        Perform(WM_SETFOCUS);
        DoEnter();
    } else {
        Perform(WM_KILLFOCUS);
        DoExit();
    }
}

// Asked by eventFilter with the dropped text before the widget sees the drop; true turns the drop
// away.
bool TCustomEdit::RefusesDrop(const std::u16string&) {
    return false;
}

void TCustomEdit::engineContextMenu(QContextMenuEvent* e) {
    QMenu* menu = engine_->contextMenu();
    if (!menu)
        return;
    // The menu's Paste goes through the one paste operation.
    for (QAction* a : menu->actions()) {
        if (a->objectName() == QLatin1String("edit-paste")) {
            // Removes the widget's own paste from the action, which would otherwise run alongside
            // WM_PASTE and insert the text a second time.
            QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
            // The enabled state follows the same clipboard source that DefaultPaste reads.
            a->setEnabled(!readOnly_ && ClipboardText().has_value());
            QPointer<TCustomEdit> self(this);
            QObject::connect(a, &QAction::triggered, this, [self] {
                if (self)
                    self->Perform(WM_PASTE);
            });
        }
    }
    // popup returns at once while the menu is still open, so the menu deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(e->globalPos());
}

// ---- TCustomMemo ------------------------------------------------------------------------------

TCustomMemo::TCustomMemo(TComponent* owner, QWidget* parent) : TCustomEdit(owner, parent) {
    // The base constructor has built a single-line engine, since virtual calls made there do not
    // reach this class. It is replaced here.
    UseMultiLineEngine();
    // Automatic height would shrink the memo to a single line of text.
    SetAutoSize(false);
    SetBounds(0, 0, 185, 89);
}

void TCustomMemo::CreateParams(TCreateParams& params) {
    TCustomEdit::CreateParams(params);
    // The base class sets this bit, but in a memo it means no wrapping, so it is cleared and put
    // back below only when word wrap is off.
    params.Style &= ~ES_AUTOHSCROLL;
    params.Style |= ES_MULTILINE;
    if (alignment_ == TAlignment::taRightJustify)
        params.Style |= ES_RIGHT;
    else if (alignment_ == TAlignment::taCenter)
        params.Style |= ES_CENTER;
    if (scrollBars_ == TScrollStyle::ssHorizontal || scrollBars_ == TScrollStyle::ssBoth)
        params.Style |= WS_HSCROLL;
    if (scrollBars_ == TScrollStyle::ssVertical || scrollBars_ == TScrollStyle::ssBoth)
        params.Style |= WS_VSCROLL;
    if (!wordWrap_)
        params.Style |= ES_AUTOHSCROLL;
}

uint32_t TCustomMemo::GetDlgCode() {
    uint32_t code = TCustomEdit::GetDlgCode();
    // Without this bit engineKeyPress sends Enter to the parent, where a default button can take
    // it.
    if (!wantReturns_)
        code &= ~DLGC_WANTALLKEYS;
    if (wantTabs_)
        code |= DLGC_WANTTAB;
    else
        code &= ~DLGC_WANTTAB;
    return code;
}

void TCustomMemo::KeyPress(char16_t& key) {
    TCustomEdit::KeyPress(key);
    // The base handler, and OnKeyPress through it, sees Enter first. Setting the key to 0 then
    // makes engineKeyPress treat it as refused and pass it to the parent.
    if (key == u'\r' && !wantReturns_)
        key = 0;
}

void TCustomMemo::SetAlignment(TAlignment value) {
    if (value == alignment_)
        return;
    alignment_ = value;
    // Alignment, bars and wrapping reach the engine as style bits, so a change to one of them goes
    // through CreateParams again.
    RecreateWnd();
}

void TCustomMemo::SetScrollBars(TScrollStyle value) {
    if (value == scrollBars_)
        return;
    scrollBars_ = value;
    RecreateWnd();
}

void TCustomMemo::SetWordWrap(bool value) {
    if (value == wordWrap_)
        return;
    wordWrap_ = value;
    RecreateWnd();
}

int TCustomMemo::LineCount() const {
    const std::u16string t = TextW();
    if (t.empty())
        return 0;
    int n = 1;
    // Counts line breaks in the text, so wrapped rows do not add lines. "a\r\nb\r\n" has two
    // breaks, giving 3, and the rule below brings it to 2.
    for (size_t i = 0; i + 1 < t.size(); ++i)
        if (t[i] == u'\r' && t[i + 1] == u'\n')
            ++n;
    // A text that ends with a line break has no empty line after it.
    if (t.size() >= 2 && t.substr(t.size() - 2) == u"\r\n")
        --n;
    return n;
}

std::string TCustomMemo::Line(int index) const {
    const std::u16string t = TextW();
    size_t start = 0;
    // Skips one line break for each line before the wanted one; running out of breaks means the
    // index is past the end and gives an empty string. For "a\r\nbc" and index 1, start becomes 3
    // and the result is "bc".
    for (int i = 0; i < index; ++i) {
        const size_t next = t.find(u"\r\n", start);
        if (next == std::u16string::npos)
            return {};
        start = next + 2;
    }
    const size_t end = t.find(u"\r\n", start);
    // The last line has no break after it, and npos as the count then takes the rest of the text.
    return platform::wideToAnsi(t.substr(start, end == std::u16string::npos ? end : end - start));
}

void TCustomMemo::AddLine(const std::string& line) {
    std::u16string t = TextW();
    // Closes an unfinished last line first, so the new text begins on its own line. Adding "b" to
    // "a" gives "a\r\nb\r\n", and the next call finds the break already there.
    if (!t.empty() && (t.size() < 2 || t.substr(t.size() - 2) != u"\r\n"))
        t += u"\r\n";
    t += platform::ansiToWide(line);
    t += u"\r\n";
    // Replaces the whole text, which raises the change notification and leaves the modified flag
    // cleared.
    SetTextW(t);
}

} // namespace grid
