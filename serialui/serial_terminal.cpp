#include "serialui/serial_terminal.h"

#include "classlib/canvas/raster_ops.h"
#include "classlib/controls/caret.h"
#include "classlib/metadata/control_metadata.h"
#include "platform/text_codec.h"
#include "serialui/dialog_hooks.h"
#include "serialui/escape_vt100.h"
#include "serialui/escape_vt52.h"
#include "serialui/list_controls.h"
#include "serialui/terminal_setup.h"

#include <QFocusEvent>
#include <QIODevice>
#include <algorithm>

namespace serialui {

using namespace classlib;

classlib::TFont& SerialTerminalFont() {
    static TFont* font = [] {
        auto* f = new TFont;
        f->SetNameW(u"Liberation Mono");
        f->SetColor(clWhite);
        f->SetSize(9);
        return f;
    }();
    return *font;
}

// What the screen storage needs of its window.
class TCustomSerialTerminal::BufferView : public TSerialTermBufferOwner {
public:
    explicit BufferView(TCustomSerialTerminal& terminal) : t_(terminal) {}

    int BufferColumns() const override { return t_.columns_; }
    int BufferRows() const override { return t_.rows_; }
    int CellWidth() const override { return t_.charWidth_; }
    int CellHeight() const override { return t_.charHeight_; }
    int ClientWidth() const override { return t_.TCustomControl::ClientWidth(); }
    int ClientHeight() const override { return t_.TCustomControl::ClientHeight(); }
    // Qt paints through a backing store: a scrolled screen is simply painted again, which also
    // keeps the caret's inverted pixels from travelling with the moved lines.
    bool IsDoubleBuffered() const override { return true; }
    void InvalidateAll() override { t_.Invalidate(); }
    void InvalidatePortion(const TermRect& cells) override { t_.InvalidatePortion(cells); }

private:
    TCustomSerialTerminal& t_;
};

namespace {

// The caret stays hidden for the life of the guard, also when an exception passes.
class CaretHidden {
public:
    CaretHidden(std::function<void()> hide, std::function<void()> show) : show_(std::move(show)) {
        hide();
    }
    ~CaretHidden() { show_(); }
    CaretHidden(const CaretHidden&) = delete;
    CaretHidden& operator=(const CaretHidden&) = delete;

private:
    std::function<void()> show_;
};

constexpr TColor kAnsiColors[10] = {0x000000, 0x0000FF, 0x008000, 0x00FFFF, 0xFF0000,
                                    0x800080, 0x0080FF, 0xFFFFFF, 0x000080, 0x808080};

bool horizontal(TScrollStyle s) {
    return s == ssHorizontal || s == ssBoth;
}
bool vertical(TScrollStyle s) {
    return s == ssVertical || s == ssBoth;
}

// A typed character as the one byte the port carries (the active code page); 0 when it has none.
char ansiOf(char16_t c) {
    if (c < 0x80)
        return static_cast<char>(c);
    const std::string bytes = platform::wideToAnsi(std::u16string(1, c));
    return bytes.size() == 1 ? bytes[0] : 0;
}

} // namespace

TCustomSerialTerminal::TCustomSerialTerminal(TComponent* Owner, QWidget* parent)
    : TCustomControl(Owner, parent), link_(std::make_unique<devlink::TSerialLink>()),
      bufferView_(std::make_unique<BufferView>(*this)),
      buffer_(std::make_unique<TSerialTermBuffer>(*bufferView_)) {
    setClassName(this, "TSerialTerminal");
    SetBorderStyle(TBorderStyle::bsSingle);
    SetColor(clBlack);
    SetTabStop(true);
    SetBounds(Left(), Top(), 400, 250);
    Font().Assign(SerialTerminalFont());
    link_->OnRxBuf = [this](QObject*, const void* Buffer, int Count) { RxBuf(Buffer, Count); };
    attributes_.FrColor = Font().Color();
    attributes_.BkColor = Color();
    // Made in code, the terminal is ready at once; a stream reader gives it its size first and
    // Loaded makes both again.
    CreateEscapeCodes();
    if (!IsDesigning())
        buffer_->Init();
    UpdateScrollRange();
}

TCustomSerialTerminal::~TCustomSerialTerminal() {
    if (port_) {
        port_->RemoveFreeNotification(this);
        try {
            port_->UnRegisterLink(link_.get());
        } catch (...) {
            // The link was registered by this terminal; a port refusing it has nothing to undo.
        }
        port_ = nullptr;
    }
    DestroyTermCaret();
}

void TCustomSerialTerminal::Loaded() {
    TCustomControl::Loaded();
    CreateEscapeCodes();
    if (!IsDesigning()) {
        buffer_->Init();
        MoveCaret(caretX_, caretY_);
    }
}

// ---- parser and storage ----------------------------------------------------------------------

void TCustomSerialTerminal::CreateEscapeCodes() {
    if (IsDesigning())
        return;
    escapeCodes_.reset();
    switch (emulation_) {
    case teVT100orANSI:
        escapeCodes_ = std::make_unique<TEscapeCodesVT100>();
        break;
    case teVT52:
        escapeCodes_ = std::make_unique<TEscapeCodesVT52>();
        break;
    case teNone:
        DoGetEscapeCodes(escapeCodes_);
        break;
    }
}

void TCustomSerialTerminal::InitBuffer() {
    buffer_->Init();
    // The caret stays on the screen the storage now has.
    MoveCaret(caretX_, caretY_);
}

void TCustomSerialTerminal::ClearScreen() {
    buffer_->Init();
    MoveCaret(1, 1);
    Invalidate();
}

// ---- properties ------------------------------------------------------------------------------

void TCustomSerialTerminal::SetColumns(int Value) {
    if (Value == columns_)
        return;
    columns_ = std::clamp(Value, 2, 256);
    AdjustSize();
    UpdateScrollRange();
    if (!IsLoading() && !IsDesigning()) {
        InitBuffer();
        Invalidate();
    }
}

void TCustomSerialTerminal::SetRows(int Value) {
    if (Value == rows_)
        return;
    rows_ = std::clamp(Value, 2, 100);
    AdjustSize();
    UpdateScrollRange();
    if (!IsLoading() && !IsDesigning()) {
        InitBuffer();
        Invalidate();
    }
}

void TCustomSerialTerminal::SetEmulation(TTermEmulation Value) {
    if (Value == emulation_)
        return;
    emulation_ = Value;
    if (!IsLoading())
        CreateEscapeCodes();
}

void TCustomSerialTerminal::SetCaret(TTermCaret Value) {
    if (Value == caret_)
        return;
    caret_ = Value;
    if (hasFocus()) {
        DestroyTermCaret();
        CreateTermCaret();
    }
}

void TCustomSerialTerminal::SetAltColor(TColor Value) {
    if (Value == altColor_)
        return;
    altColor_ = Value;
    if (IsDesigning())
        Invalidate();
}

void TCustomSerialTerminal::SetScrollBars(TScrollStyle Value) {
    if (Value == scrollBars_)
        return;
    scrollBars_ = Value;
    // A window without a bar style has no bar: it shows its first column or row.
    if (!horizontal(Value)) {
        SetScrollRange(SB_HORZ, 0, 0, false);
        topLeftX_ = 1;
    }
    if (!vertical(Value)) {
        SetScrollRange(SB_VERT, 0, 0, false);
        topLeftY_ = 1;
    }
    UpdateScrollRange();
    Invalidate();
}

void TCustomSerialTerminal::SetAutoSize(bool Value) {
    if (Value == autoSize_)
        return;
    autoSize_ = Value;
    AdjustSize();
}

bool TCustomSerialTerminal::Connected() const {
    return port_ && port_->Connected();
}

void TCustomSerialTerminal::SetConnected(bool Value) {
    if (port_)
        port_->SetConnected(Value);
}

void TCustomSerialTerminal::SetSerialPort(devlink::TCustomSerialPort* Value) {
    if (Value == port_)
        return;
    if (port_) {
        devlink::TCustomSerialPort* old = port_;
        port_ = nullptr;
        old->RemoveFreeNotification(this);
        old->UnRegisterLink(link_.get());
    }
    if (Value) {
        port_ = Value;
        // Runs inside the port's destructor: nothing may leave it.
        Value->FreeNotification(this, [this] { atEventBoundary([this] { UnbindPort(); }); });
        Value->RegisterLink(link_.get());
    }
}

void TCustomSerialTerminal::UnbindPort() {
    // The port is going away: it still holds the link, which goes with it.
    devlink::TCustomSerialPort* old = std::exchange(port_, nullptr);
    if (old)
        old->UnRegisterLink(link_.get());
}

// ---- size, font and colour -------------------------------------------------------------------

bool TCustomSerialTerminal::CanAutoSize(int& NewWidth, int& NewHeight) {
    const bool single = BorderStyle() == TBorderStyle::bsSingle;
    NewWidth = charWidth_ * columns_ + (single ? 2 * GetSystemMetrics(SM_CXEDGE) : 0);
    NewHeight = charHeight_ * rows_ + (single ? 2 * GetSystemMetrics(SM_CYEDGE) : 0);
    return true;
}

void TCustomSerialTerminal::AdjustSize() {
    if (!autoSize_ || charWidth_ <= 0 || charHeight_ <= 0)
        return;
    int w = Width(), h = Height();
    if (CanAutoSize(w, h))
        SetBounds(Left(), Top(), w, h);
}

void TCustomSerialTerminal::FontChanged() {
    TCustomControl::FontChanged();
    ++fontDepth_;
    attributes_.FrColor = Font().Color();
    TCanvas& canvas = Canvas();
    canvas.SetFont(Font());
    const TTextMetric tm = canvas.GetTextMetrics();
    charHeight_ = tm.tmHeight;
    charWidth_ = tm.tmMaxCharWidth;
    // Changing the font below comes back here and measures the font again. Only the outermost
    // call replaces the face, so a fallback face that is not fixed-pitch either cannot loop.
    if (!tm.isFixedPitch() && fontDepth_ == 1)
        Font().SetNameW(SerialTerminalFont().NameW());
    if (Font().Style() & fsUnderline)
        Font().SetStyle(static_cast<TFontStyles>(Font().Style() & ~fsUnderline));
    --fontDepth_;
    if (fontDepth_ > 0)
        return;
    if (caretCreated_) {
        DestroyTermCaret();
        CreateTermCaret();
    }
    AdjustSize();
    UpdateScrollRange();
    Invalidate();
}

void TCustomSerialTerminal::ColorChanged() {
    TCustomControl::ColorChanged();
    attributes_.BkColor = Color();
}

void TCustomSerialTerminal::Resize() {
    TCustomControl::Resize();
    UpdateScrollRange();
}

uint32_t TCustomSerialTerminal::GetDlgCode() {
    return DLGC_WANTARROWS | DLGC_WANTCHARS | (wantTab_ ? DLGC_WANTTAB : 0);
}

// ---- caret -----------------------------------------------------------------------------------

int TCustomSerialTerminal::CaretHeight() const {
    switch (caret_) {
    case tcBlock:
        return charHeight_;
    case tcUnderline:
        return charHeight_ / 8;
    default:
        return 0;
    }
}

void TCustomSerialTerminal::CreateTermCaret() {
    const int height = CaretHeight();
    if (height <= 0 || charWidth_ <= 0)
        return;
    classlib::CreateCaret(this, charWidth_, height);
    caretHeight_ = height;
    caretCreated_ = true;
    MoveCaret(caretX_, caretY_);
    classlib::ShowCaret(this);
}

void TCustomSerialTerminal::DestroyTermCaret() {
    if (!caretCreated_)
        return;
    caretCreated_ = false;
    classlib::DestroyCaret();
}

void TCustomSerialTerminal::HideTermCaret() {
    if (caretCreated_)
        classlib::HideCaret(this);
}

void TCustomSerialTerminal::ShowTermCaret() {
    if (caretCreated_)
        classlib::ShowCaret(this);
}

void TCustomSerialTerminal::focusInEvent(QFocusEvent* e) {
    TCustomControl::focusInEvent(e);
    CreateTermCaret();
}

void TCustomSerialTerminal::focusOutEvent(QFocusEvent* e) {
    TCustomControl::focusOutEvent(e);
    DestroyTermCaret();
}

void TCustomSerialTerminal::MoveCaret(int X, int Y) {
    caretX_ = std::clamp(X, 1, columns_);
    caretY_ = std::clamp(Y, 1, rows_);
    if (caretCreated_)
        classlib::SetCaretPos((caretX_ - topLeftX_) * charWidth_,
                              charHeight_ * (caretY_ - topLeftY_ + 1) - caretHeight_);
}

// ---- printing --------------------------------------------------------------------------------

void TCustomSerialTerminal::PutChar(char Ch) {
    const auto c = static_cast<unsigned char>(Ch);
    switch (c) {
    case 8:
        AdvanceCaret(acBackspace);
        break;
    case 9:
        AdvanceCaret(acTab);
        break;
    case 10:
        AdvanceCaret(acLineFeed);
        break;
    case 12:
        AdvanceCaret(acPage);
        break;
    case 13:
        AdvanceCaret(acReturn);
        break;
    default:
        if (c >= 32) {
            TSerialTermChar cell;
            cell.Character = Ch;
            cell.Foreground = attributes_.Bold      ? altColor_
                              : attributes_.Reverse ? attributes_.BkColor
                                                    : attributes_.FrColor;
            cell.Background = attributes_.Reverse ? attributes_.FrColor : attributes_.BkColor;
            cell.Underline = attributes_.Underline;
            buffer_->SetChar(caretX_, caretY_, cell);
            DrawChar(caretX_ - topLeftX_ + 1, caretY_ - topLeftY_ + 1);
            AdvanceCaret(acChar);
        }
        break;
    }
    DoChar(Ch);
}

void TCustomSerialTerminal::AdvanceCaret(TAdvanceCaret Kind) {
    switch (Kind) {
    case acChar:
        if (caretX_ < columns_) {
            MoveCaret(caretX_ + 1, caretY_);
        } else if (wrapLines_) {
            if (caretY_ < rows_) {
                MoveCaret(1, caretY_ + 1);
            } else {
                buffer_->ScrollDown();
                MoveCaret(1, caretY_);
            }
        }
        break;
    case acReturn:
        MoveCaret(1, caretY_);
        break;
    case acLineFeed:
        if (caretY_ < rows_)
            MoveCaret(caretX_, caretY_ + 1);
        else
            buffer_->ScrollDown();
        break;
    case acReverseLineFeed:
        if (caretY_ > 1)
            MoveCaret(caretX_, caretY_ - 1);
        else
            buffer_->ScrollUp();
        break;
    case acTab:
        if (const int next = buffer_->NextTab(caretX_ + 1); next > 0)
            MoveCaret(next, caretY_);
        break;
    case acBackspace:
        MoveCaret(caretX_ - 1, caretY_);
        break;
    case acPage:
        ClearScreen();
        break;
    }
}

void TCustomSerialTerminal::InvalidatePortion(const TermRect& Rect) {
    const TRect r(std::max(0, (Rect.Left - topLeftX_) * charWidth_),
                  std::max(0, (Rect.Top - topLeftY_) * charHeight_),
                  std::max(0, (Rect.Right - topLeftX_ + 1) * charWidth_),
                  std::max(0, (Rect.Bottom - topLeftY_ + 1) * charHeight_));
    InvalidateRect(&r);
}

void TCustomSerialTerminal::DrawChar(int X, int Y) {
    if (!Painting()) {
        // Outside a paint the window keeps no pixels: the cell is painted from the buffer.
        const int bx = X + topLeftX_ - 1, by = Y + topLeftY_ - 1;
        InvalidatePortion(TermRect{bx, by, bx, by});
        return;
    }
    const TSerialTermChar cell = buffer_->GetChar(X + topLeftX_ - 1, Y + topLeftY_ - 1);
    TCanvas& canvas = Canvas();
    const TColor brushColor = canvas.Brush().Color();
    const TColor fontColor = canvas.Font().Color();
    canvas.Brush().SetColor(cell.Background);
    canvas.Font().SetColor(cell.Foreground);
    const TFontStyles style = canvas.Font().Style();
    canvas.Font().SetStyle(
        static_cast<TFontStyles>(cell.Underline ? (style | fsUnderline) : (style & ~fsUnderline)));
    canvas.TextOut((X - 1) * charWidth_, (Y - 1) * charHeight_, std::string(1, cell.Character));
    canvas.Brush().SetColor(brushColor);
    canvas.Font().SetColor(fontColor);
}

void TCustomSerialTerminal::Paint() {
    TCanvas& canvas = Canvas();
    canvas.SetFont(Font());
    canvas.Brush().SetColor(Color());
    if (IsDesigning()) {
        canvas.Font().SetColor(Font().Color());
        canvas.TextOut(0, 0, "Serial terminal");
        canvas.Font().SetColor(altColor_);
        canvas.TextOut(0, charHeight_, "Serial terminal");
        PatBlt(canvas, 0, 0, charWidth_, 2 * charHeight_, DSTINVERT);
        return;
    }
    MoveCaret(caretX_, caretY_);
    if (charWidth_ <= 0 || charHeight_ <= 0)
        return;
    const TRect clip = canvas.ClipRect();
    const int firstColumn = clip.Left / charWidth_ + 1;
    int lastColumn = std::min(clip.Right / charWidth_ + 1, columns_);
    const int firstRow = clip.Top / charHeight_ + 1;
    int lastRow = std::min(clip.Bottom / charHeight_ + 1, rows_);
    // A partly visible row or column at the edge: no cell outside the screen is read.
    while (lastRow > 0 && lastRow + topLeftY_ - 1 > rows_)
        --lastRow;
    while (lastColumn > 0 && lastColumn + topLeftX_ - 1 > columns_)
        --lastColumn;
    for (int y = firstRow; y <= lastRow; ++y)
        for (int x = firstColumn; x <= lastColumn; ++x)
            if (buffer_->GetChar(x + topLeftX_ - 1, y + topLeftY_ - 1).Character != 0)
                DrawChar(x, y);
}

// ---- scrolling the view ----------------------------------------------------------------------

void TCustomSerialTerminal::UpdateScrollRange() {
    if (scrollBars_ == ssNone || charWidth_ <= 0 || charHeight_ <= 0)
        return;
    const TScrollStyle bars = scrollBars_;
    // Bars appearing or going resize the client area, which comes back here: held off meanwhile.
    scrollBars_ = ssNone;
    struct Restore {
        TScrollStyle& field;
        TScrollStyle value;
        ~Restore() { field = value; }
    } restore{scrollBars_, bars};

    int width = TCustomControl::ClientWidth();
    if (vertical(bars) && ScrollBarVisible(SB_VERT))
        width += GetSystemMetrics(SM_CXVSCROLL);
    const auto setRange = [this](int bar, int space, int cell, int count) {
        const int n = space / cell;
        SetScrollRange(bar, 0, n >= count ? 0 : count - n, false);
    };
    if (horizontal(bars))
        setRange(SB_HORZ, width, charWidth_, columns_);
    if (vertical(bars))
        setRange(SB_VERT, TCustomControl::ClientHeight(), charHeight_, rows_);
    // The vertical bar came or went: the columns that fit changed.
    if (horizontal(bars) && TCustomControl::ClientWidth() != width)
        setRange(SB_HORZ, TCustomControl::ClientWidth(), charWidth_, columns_);
    UpdateScrollPos(bars);
}

void TCustomSerialTerminal::UpdateScrollPos(TScrollStyle Bars) {
    const TScrollStyle bars = Bars;
    const int oldX = topLeftX_, oldY = topLeftY_;
    if (horizontal(bars)) {
        const int pos = GetScrollPos(SB_HORZ);
        SetScrollPos(SB_HORZ, pos, true);
        topLeftX_ = GetScrollPos(SB_HORZ) + 1;
    }
    if (vertical(bars)) {
        const int pos = GetScrollPos(SB_VERT);
        SetScrollPos(SB_VERT, pos, true);
        topLeftY_ = GetScrollPos(SB_VERT) + 1;
    }
    if (topLeftX_ != oldX || topLeftY_ != oldY)
        Invalidate();
}

void TCustomSerialTerminal::ModifyScrollBar(int Bar, int Code, int Pos) {
    if (Code == SB_ENDSCROLL || (Code == SB_THUMBTRACK && !smoothScroll_))
        return;
    if (charWidth_ <= 0 || charHeight_ <= 0)
        return;
    const bool horz = Bar == SB_HORZ;
    const int old = GetScrollPos(Bar);
    const int page = horz ? TCustomControl::ClientWidth() / charWidth_
                          : TCustomControl::ClientHeight() / charHeight_;
    int pos = old;
    switch (Code) {
    case SB_LINEUP:
        pos = old - 1;
        break;
    case SB_LINEDOWN:
        pos = old + 1;
        break;
    case SB_PAGEUP:
        pos = old - page;
        break;
    case SB_PAGEDOWN:
        pos = old + page;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        pos = Pos;
        break;
    default:
        break;
    }
    SetScrollPos(Bar, pos, true);
    pos = GetScrollPos(Bar);
    if (pos == old)
        return;
    if (horz)
        topLeftX_ = pos + 1;
    else
        topLeftY_ = pos + 1;
    // The backing store is painted again rather than moved (see BufferView).
    Invalidate();
    MoveCaret(caretX_, caretY_);
}

void TCustomSerialTerminal::WMHScroll(TMessage& Message) {
    TScrollInfo info;
    info.fMask = SIF_TRACKPOS;
    GetScrollInfo(SB_HORZ, info);
    ModifyScrollBar(SB_HORZ, LoWord(Message.WParam), info.nTrackPos);
}

void TCustomSerialTerminal::WMVScroll(TMessage& Message) {
    TScrollInfo info;
    info.fMask = SIF_TRACKPOS;
    GetScrollInfo(SB_VERT, info);
    ModifyScrollBar(SB_VERT, LoWord(Message.WParam), info.nTrackPos);
}

// ---- streams and dialogs ---------------------------------------------------------------------

void TCustomSerialTerminal::LoadFromStream(QIODevice& Stream) {
    CaretHidden hidden([this] { HideTermCaret(); }, [this] { ShowTermCaret(); });
    const QByteArray bytes = Stream.readAll();
    for (char c : bytes)
        PutChar(c);
}

void TCustomSerialTerminal::SaveToStream(QIODevice& Stream) const {
    std::string text;
    const int last = buffer_->GetLastLine();
    for (int y = 1; y <= last; ++y) {
        const int length = buffer_->GetLineLength(y);
        for (int x = 1; x <= length; ++x) {
            const char c = buffer_->GetChar(x, y).Character;
            text += c != 0 ? c : ' ';
        }
        if (y < last)
            text += "\r\n";
    }
    Stream.write(text.data(), static_cast<qint64>(text.size()));
}

void TCustomSerialTerminal::SelectFont() {
    FontRequest request;
    request.name = toQString(Font().NameW());
    request.size = Font().Size();
    request.color = Font().Color();
    request.style = Font().Style();
    request.fixedPitchOnly = true;
    const std::optional<FontChoice> choice = FontDialog(request);
    if (!choice)
        return;
    TFont chosen;
    chosen.Assign(Font());
    chosen.SetNameW(fromQString(choice->name));
    chosen.SetSize(choice->size);
    chosen.SetColor(choice->color);
    chosen.SetStyle(choice->style);
    Font().Assign(chosen);
}

void TCustomSerialTerminal::ShowSetupDialog() {
    EditSerialTerminal(this);
}

// ---- receiving -------------------------------------------------------------------------------

void TCustomSerialTerminal::RxBuf(const void* Buffer, int Count) {
    std::string text(static_cast<const char*>(Buffer), static_cast<size_t>(std::max(Count, 0)));
    if (force7Bit_)
        for (char& c : text)
            c = static_cast<char>(c & 0x7F);
    if (appendLF_) {
        std::string withFeeds;
        withFeeds.reserve(text.size() + text.size() / 8);
        for (char c : text) {
            withFeeds += c;
            if (c == '\r')
                withFeeds += '\n';
        }
        text = std::move(withFeeds);
    }
    DoStrReceived(text);
    WriteStr(text);
}

void TCustomSerialTerminal::Write(const char* Buffer, int Size) {
    CaretHidden hidden([this] { HideTermCaret(); }, [this] { ShowTermCaret(); });
    for (int i = 0; i < Size; ++i) {
        const char ch = Buffer[i];
        if (!escapeCodes_) {
            PutChar(ch);
            continue;
        }
        switch (escapeCodes_->ProcessChar(ch)) {
        case erChar:
            PutChar(escapeCodes_->Character());
            break;
        case erCode: {
            const TEscapeCode code = escapeCodes_->Code();
            // Copies: a handler below may replace the parser.
            TEscapeParams params = escapeCodes_->Params();
            const std::string sequence = escapeCodes_->Sequence();
            const bool handled = PutEscapeCode(code, &params);
            if (!handled)
                DoUnhandledCode(code, sequence);
            if (escapeCodes_)
                escapeCodes_->Params().clear();
            break;
        }
        case erNothing:
            break;
        }
    }
}

void TCustomSerialTerminal::WriteStr(const std::string& Str) {
    Write(Str.data(), static_cast<int>(Str.size()));
}

void TCustomSerialTerminal::WriteEscCode(TEscapeCode Code, TEscapeParams* Params) {
    if (escapeCodes_)
        PutEscapeCode(Code, Params);
}

bool TCustomSerialTerminal::PutEscapeCode(TEscapeCode Code, TEscapeParams* Params) {
    const int X = caretX_, Y = caretY_;
    const auto P = [Params](int n) { return TEscapeCodes::GetParam(n, Params); };
    TEscapeParams own;
    TEscapeParams& list = Params ? *Params : own;
    switch (Code) {
    case ecCursorUp:
    case ecAppCursorUp:
        MoveCaret(X, Y - P(1));
        return true;
    case ecCursorDown:
        MoveCaret(X, Y + P(1));
        return true;
    case ecCursorLeft:
        MoveCaret(X - P(1), Y);
        return true;
    case ecCursorRight:
        MoveCaret(X + P(1), Y);
        return true;
    case ecCursorHome:
    case ecCursorMove:
        MoveCaret(P(2), P(1));
        return true;
    case ecReverseLineFeed:
        AdvanceCaret(acReverseLineFeed);
        return true;
    case ecEraseLineFrom:
        buffer_->EraseLine(X, Y);
        return true;
    case ecEraseScreenFrom:
        buffer_->EraseScreen(X, Y);
        return true;
    case ecEraseLine:
        buffer_->EraseLine(1, Y);
        MoveCaret(1, Y);
        return true;
    case ecEraseScreen:
        buffer_->EraseScreen(1, 1);
        MoveCaret(1, 1);
        return true;
    case ecSetTab:
        buffer_->SetTab(X, true);
        return true;
    case ecClearTab:
        buffer_->SetTab(X, false);
        return true;
    case ecClearAllTabs:
        buffer_->ClearAllTabs();
        return true;
    case ecIdentify:
        list.clear();
        list.push_back("2");
        SendCodeNoEcho(ecIdentResponse, &list);
        return true;
    case ecQueryDevice:
        SendCodeNoEcho(ecReportDeviceOK, nullptr);
        return true;
    case ecQueryCursorPos:
        list.clear();
        list.push_back(std::to_string(Y));
        list.push_back(std::to_string(X));
        SendCodeNoEcho(ecReportCursorPos, &list);
        return true;
    case ecAttributes:
        SetAttributes(Params);
        return true;
    case ecSetMode:
        SetMode(Params, true);
        return true;
    case ecResetMode:
        SetMode(Params, false);
        return true;
    case ecReset:
        list.clear();
        list.push_back("0");
        SetAttributes(&list);
        return true;
    case ecSaveCaretAndAttr:
        SaveCaretPos();
        SaveAttr();
        return true;
    case ecRestoreCaretAndAttr:
        RestoreCaretPos();
        RestoreAttr();
        return true;
    case ecSaveCaret:
        SaveCaretPos();
        return true;
    case ecRestoreCaret:
        RestoreCaretPos();
        return true;
    case ecTest:
        PerformTest('E');
        return true;
    default:
        return false;
    }
}

void TCustomSerialTerminal::ResetAttributes() {
    attributes_.FrColor = Font().Color();
    attributes_.BkColor = Color();
    attributes_.Reverse = attributes_.Bold = attributes_.Underline = false;
}

void TCustomSerialTerminal::SetAttributes(const TEscapeParams* Params) {
    if (!Params || Params->empty()) {
        ResetAttributes();
        return;
    }
    const int count = static_cast<int>(Params->size());
    for (int i = 1; i <= count; ++i) {
        const int v = TEscapeCodes::GetParam(i, Params);
        switch (v) {
        case 0:
            ResetAttributes();
            break;
        case 1:
        case 21:
            attributes_.Bold = v == 1;
            break;
        case 4:
        case 24:
            attributes_.Underline = v == 4;
            break;
        case 7:
        case 27:
            attributes_.Reverse = v == 7;
            break;
        default:
            if (v >= 30 && v <= 39)
                attributes_.FrColor = kAnsiColors[v - 30];
            else if (v >= 40 && v <= 49)
                attributes_.BkColor = kAnsiColors[v - 40];
            break;
        }
    }
}

void TCustomSerialTerminal::SetMode(const TEscapeParams* Params, bool OnOff) {
    if (!Params || Params->empty())
        return;
    const std::string& mode = Params->front();
    if (mode == "?1")
        mode_.Keys = OnOff;
    else if (mode == "7")
        wrapLines_ = OnOff;
    else if (mode == "?3")
        SetColumns(OnOff ? 132 : 80);
}

void TCustomSerialTerminal::SaveCaretPos() {
    savedCaretX_ = caretX_;
    savedCaretY_ = caretY_;
}

void TCustomSerialTerminal::RestoreCaretPos() {
    MoveCaret(savedCaretX_, savedCaretY_);
}

void TCustomSerialTerminal::SaveAttr() {
    savedAttributes_ = attributes_;
}

void TCustomSerialTerminal::RestoreAttr() {
    attributes_ = savedAttributes_;
}

void TCustomSerialTerminal::PerformTest(char Ch) {
    const TSerialTermChar cell{Ch, Font().Color(), Color(), false};
    for (int y = 1; y <= buffer_->Rows(); ++y)
        for (int x = 1; x <= buffer_->Columns(); ++x)
            buffer_->SetChar(x, y, cell);
    Invalidate();
}

// ---- sending ---------------------------------------------------------------------------------

bool TCustomSerialTerminal::CanSend() const {
    return port_ && port_->Connected();
}

void TCustomSerialTerminal::SendChar(char Ch) {
    if (!CanSend())
        return;
    port_->WriteStr(std::string(1, Ch));
    if (localEcho_) {
        CaretHidden hidden([this] { HideTermCaret(); }, [this] { ShowTermCaret(); });
        PutChar(Ch);
    }
    if (Ch == '\r' && sendLF_)
        SendChar('\n');
}

void TCustomSerialTerminal::SendCode(TEscapeCode Code, const TEscapeParams* Params) {
    if (!CanSend() || !escapeCodes_)
        return;
    SendCodeNoEcho(Code, Params);
    if (localEcho_) {
        CaretHidden hidden([this] { HideTermCaret(); }, [this] { ShowTermCaret(); });
        TEscapeParams copy = Params ? *Params : TEscapeParams{};
        PutEscapeCode(Code, Params ? &copy : nullptr);
    }
}

void TCustomSerialTerminal::SendCodeNoEcho(TEscapeCode Code, const TEscapeParams* Params) {
    if (!CanSend() || !escapeCodes_)
        return;
    const std::string bytes = escapeCodes_->EscCodeToStr(Code, Params);
    // A code this dialect cannot express sends nothing.
    if (!bytes.empty())
        port_->WriteStr(bytes);
}

// ---- keys and mouse --------------------------------------------------------------------------

void TCustomSerialTerminal::KeyDown(uint16_t& Key, TShiftState Shift) {
    TCustomControl::KeyDown(Key, Shift);
    TEscapeCode code;
    switch (Key) {
    case VK_HOME:
        code = ecCursorHome;
        break;
    case VK_LEFT:
        code = ecCursorLeft;
        break;
    case VK_UP:
        code = ecCursorUp;
        break;
    case VK_RIGHT:
        code = ecCursorRight;
        break;
    case VK_DOWN:
        code = ecCursorDown;
        break;
    default:
        return;
    }
    if (!mode_.Keys) {
        if (arrowKeys_ == akTerminal)
            SendCode(code, nullptr);
        else
            PutEscapeCode(code, nullptr);
        return;
    }
    switch (code) {
    case ecCursorUp:
        SendCode(ecAppCursorUp, nullptr);
        break;
    case ecCursorDown:
        SendCode(ecAppCursorDown, nullptr);
        break;
    case ecCursorLeft:
        SendCode(ecAppCursorLeft, nullptr);
        break;
    case ecCursorRight:
        SendCode(ecAppCursorRight, nullptr);
        break;
    default:
        break;
    }
}

void TCustomSerialTerminal::KeyPress(char16_t& Key) {
    TCustomControl::KeyPress(Key);
    if (Key == 0)
        return;
    if (const char ch = ansiOf(Key); ch != 0)
        SendChar(ch);
}

void TCustomSerialTerminal::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button == TMouseButton::mbLeft && CanFocus() && TabStop())
        SetFocus();
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

// ---- events ----------------------------------------------------------------------------------

void TCustomSerialTerminal::DoChar(char Ch) {
    if (OnChar)
        OnChar(this, Ch);
}

void TCustomSerialTerminal::DoGetEscapeCodes(std::unique_ptr<TEscapeCodes>& EscapeCodes) {
    if (OnGetEscapeCodes)
        OnGetEscapeCodes(this, EscapeCodes);
}

void TCustomSerialTerminal::DoStrReceived(std::string& Str) {
    if (OnStrReceived)
        OnStrReceived(this, Str);
}

void TCustomSerialTerminal::DoUnhandledCode(TEscapeCode Code, const std::string& Data) {
    if (OnUnhandledCode)
        OnUnhandledCode(this, Code, Data);
}

} // namespace serialui
