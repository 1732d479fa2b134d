/*
 * Keeps a colour and its text form in step, in both directions. Text that changes in the edit goes
 * from DoTextChange to SetTextToColor, which updates only the colour; a colour set from code goes
 * through SetSelectedColor, which rewrites the text. A choice in the drop-down comes back as text
 * through DoDropDownInput. Typing and pasting are filtered before they reach the text.
 * webColorFormat_ decides prefix, length and parser for these paths, so it has to change before
 * text is written in the new notation.
 */
#include "grid/controls/edit/color_picker.h"

#include "classlib/canvas/color_names.h"
#include "classlib/format/number_format.h"
#include "grid/controls/base/color_names.h"
#include "grid/controls/base/markup.h"
#include "grid/controls/edit/clipboard.h"
#include "platform/text_codec.h"

#include <QPointer>
#include <QString>

namespace grid {

using namespace classlib;

namespace {

bool isHex(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

bool sameName(std::string_view a, const std::string& b) {
    return QString::fromLatin1(a.data(), static_cast<qsizetype>(a.size()))
               .compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

} // namespace

// The text spells out the field's initial clWhite in the default notation, so colour and text
// agree from the start.
TVlColorPicker::TVlColorPicker(TComponent* owner, QWidget* parent) : TVlPopupEdit(owner, parent) {
    SetShowPreview(true);
    SetPreviewBorder(true);
    SetText("$00FFFFFF");
}

TVlPopupControl* TVlColorPicker::NewPopupControl() {
    return new TVlColorPopup(this);
}

TVlColorPopup* TVlColorPicker::ColorPopup() {
    return qobject_cast<TVlColorPopup*>(PopupControl());
}

TColorDialog* TVlColorPicker::ColorDialog() {
    TVlColorPopup* popup = ColorPopup();
    return popup ? popup->ColorDialog() : nullptr;
}

// Without names, clRed gives "$000000FF" in the library's notation and "#FF0000" in the web's, as
// the byte order is reversed.
std::string TVlColorPicker::GetColorAsString(TColor color) const {
    if (color == clNone)
        return std::string();
    if (colorOptions_ & coAllowColorNames)
        return webColorFormat_ ? WebColorToString(color, true) : ColorToString(color);
    return webColorFormat_ ? HTMLColorToString(color)
                           : "$" + IntToHex(static_cast<uint32_t>(color), 8);
}

TColor TVlColorPicker::GetColorFromText(const std::string& text) const {
    if (text.empty())
        return clNone;
    if (webColorFormat_)
        return GetColorFromHTML(text);
    return StringToColor(text);
}

// Erasing leaves i where it is, so positions count in the cleaned text: " $1G2" loses the space,
// keeps the "$" that now stands at 0, loses the G and ends as "$12". In the library's notation a
// leading "#" is kept too, and addPrefix then makes "#12" into "$#12".
std::string TVlColorPicker::GetValidText(const std::string& text, bool addPrefix) const {
    std::string s = text;
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        bool keep = c == '\b' || c == '#' || c == '$' || isHex(static_cast<unsigned char>(c));
        if (keep && (c == '#' || c == '$'))
            keep = i == 0 && !(webColorFormat_ && c == '$');
        if (keep)
            ++i;
        else
            s.erase(i, 1);
    }
    if (addPrefix && s.find(prefix()) == std::string::npos)
        s.insert(0, 1, prefix());
    return s;
}

// The zeroes go on the right: "$12" becomes "$12000000", not "$00000012", and in web format "#12"
// becomes "#120000".
void TVlColorPicker::CorrectLength(std::string& text) const {
    if (text.size() > fullLength())
        text.resize(fullLength());
    else
        text.append(fullLength() - text.size(), '0');
}

bool TVlColorPicker::IsValidColorName(const std::string& text) const {
    if (webColorFormat_) {
        // Names are compared at the even indexes only; the entries between them are passed over.
        for (size_t i = 0; i < WebColorNames.size(); i += 2)
            if (sameName(WebColorNames[i], text))
                return true;
        return false;
    }
    for (std::string_view name : LibraryColorNames)
        if (sameName(name, text))
            return true;
    return false;
}

// Half-typed text gives a colour too: "$FF" is read as "$FF000000". In the library's notation
// "#FF" turns into "$#FF00000", where the conversion raises before the assignment, so the old
// colour stays.
void TVlColorPicker::SetTextToColor(const std::string& text) {
    if (text.empty()) {
        selectedColor_ = clNone;
    } else if ((colorOptions_ & coAllowColorNames) && IsValidColorName(text)) {
        selectedColor_ = GetColorFromText(text);
    } else {
        std::string cleaned = GetValidText(text, true);
        CorrectLength(cleaned);
        // A text that still reads as no colour (a '#' after the '$') leaves the colour as it was.
        try {
            selectedColor_ = GetColorFromText(cleaned);
        } catch (const EConvertError&) {
        }
    }
    RefreshPreview();
}

void TVlColorPicker::SetSelectedColor(TColor value) {
    if (value == selectedColor_)
        return;
    // Stored before the text is written, so a text change that comes back through DoTextChange
    // starts from the new colour.
    selectedColor_ = value;
    SetText(GetColorAsString(value));
    RefreshPreview();
}

void TVlColorPicker::SetWebColorFormat(bool value) {
    if (value == webColorFormat_)
        return;
    webColorFormat_ = value;
    // The flag has already changed here, so the same colour is written in the new notation and
    // read back by the matching parser.
    SetAsString(platform::ansiToWide(GetColorAsString(selectedColor_)));
}

void TVlColorPicker::DoTextChange() {
    TVlPopupEdit::DoTextChange();
    // During loading, or without a window handle, a new text leaves the colour alone.
    if (!IsLoading() && HandleAllocated())
        SetTextToColor(Text());
}

void TVlColorPicker::PaintPreview(TCanvas& canvas, const TRect& rect) {
    if (!AsString().empty()) {
        canvas.Brush().SetColor(selectedColor_);
        canvas.FillRect(rect);
    } else {
        canvas.Brush().SetColor(clWhite);
        canvas.FillRect(rect);
        canvas.Pen().SetColor(clRed);
        canvas.MoveTo(rect.Left, rect.Top);
        canvas.LineTo(rect.Right, rect.Bottom);
        // Ends one step outside the rectangle to keep the slope even: in a 10 by 10 rectangle at
        // 0,0 the line runs from (0,9) towards (10,-1) and passes the corner pixel (9,0).
        canvas.MoveTo(rect.Left, rect.Bottom - 1);
        canvas.LineTo(rect.Right, rect.Top - 1);
    }
    TVlPopupEdit::PaintPreview(canvas, rect);
}

void TVlColorPicker::CreatePopupControl() {
    TVlPopupEdit::CreatePopupControl();
    // The lambdas put the picker in place of the popup as sender and go through the virtual
    // methods, which look at the handlers only when called, so these may be assigned after the
    // popup exists.
    if (auto* popup = qobject_cast<TVlColorPopup*>(ExistingPopup())) {
        popup->OnColorOver = [this](QObject*, TColor color) { DoColorOver(this, color); };
        popup->OnDialogClose = [this](QObject*, bool execute) { DoDialogClose(this, execute); };
    }
}

void TVlColorPicker::DoColorOver(QObject* sender, TColor color) {
    if (OnColorOver)
        OnColorOver(sender, color);
}

void TVlColorPicker::DoDialogClose(QObject* sender, bool execute) {
    if (OnDialogClose)
        OnDialogClose(sender, execute);
}

void TVlColorPicker::BeforeDrop(TPoint& point) {
    TVlPopupEdit::BeforeDrop(point);
    TVlColorPopup* popup = ColorPopup();
    if (!popup)
        return;
    // The picker's setters do not touch the popup, so its state is handed over here before each
    // drop.
    popup->SetFont(Font());
    popup->ColorsButton()->setVisible((colorOptions_ & coColorsButton) != 0);
    popup->NoneButton()->setVisible((colorOptions_ & coNoneButton) != 0);
    popup->SetSelectedColor(selectedColor_);
    popup->SetUseColorNames((colorOptions_ & coAllowColorNames) != 0);
    popup->SetWebColorFormat(webColorFormat_);
    popup->SetBounds(popup->Left(), popup->Top(), 213, 151);
}

void TVlColorPicker::DoDropDownInput(QObject* sender, const std::string& text) {
    QPointer<TVlColorPicker> alive(this);
    // The colour is updated before the base class handles the input; if the picker is gone by
    // then, the base call is skipped.
    SetTextToColor(text);
    if (alive)
        TVlPopupEdit::DoDropDownInput(sender, text);
}

void TVlColorPicker::KeyPress(char16_t& key) {
    if (IsEditCommandChar(key) || key == 8 || key == 9 ||
        (colorOptions_ & coAllowColorNames)) {
        TVlPopupEdit::KeyPress(key);
        return;
    }
    const int selStart = SelStart();
    const bool isPrefix = key == u'#' || key == u'$';
    const char16_t other = webColorFormat_ ? u'$' : u'#';
    // With "$00FFFFFF" in the edit a digit passes only if it replaces a selection. At position 0
    // only the notation's own prefix passes, further on only hexadecimal digits. A refused key
    // becomes 0 and does not reach the base class.
    if ((SelLength() == 0 && static_cast<size_t>(GetTextLen()) >= fullLength()) ||
        (selStart == 0 && !isPrefix) || !(isHex(key) || isPrefix) || key == other ||
        (isPrefix && selStart != 0)) {
        key = 0;
        return;
    }
    TVlPopupEdit::KeyPress(key);
}

// Replaces the selection by the filtered clipboard text, adding a prefix only at the start. With
// the last two characters of "$00FFFFFF" selected, pasting "12" gives "$00FFFF12", and the caret
// goes back to 7, in front of the pasted part.
void TVlColorPicker::paste() {
    const int caret = SelStart();
    const std::string clip = platform::wideToAnsi(ClipboardText().value_or(u""));
    std::string text = Text();
    // The clamp keeps erase and insert from throwing if the caret lies past the end of the narrow
    // text.
    const size_t start = std::min<size_t>(static_cast<size_t>(caret), text.size());
    text.erase(start, static_cast<size_t>(SelLength()));
    text.insert(start, GetValidText(clip, start == 0));
    CorrectLength(text);
    SetText(text);
    SetSelStart(caret);
}

void TVlColorPicker::WndProc(TMessage& message) {
    // Returns without the base class, which would otherwise get the message as well and bypass the
    // filter.
    if (message.Msg == WM_PASTE) {
        paste();
        return;
    }
    TVlPopupEdit::WndProc(message);
    if (message.Msg == WM_KILLFOCUS)
        SetTextToColor(Text());
}

} // namespace grid
