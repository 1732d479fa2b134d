/*
 * Implements the text controls that keep their text as UTF-16 and print it with the wide text
 * call. A control's Print puts the text of the moment into widePrintCaption_ or wideLines_,
 * FormatLines breaks that into wideFormatted_, and PrintToCanvas draws those lines from
 * currentLine_ on, growing the band or leaving the rest for a later call. wideCaption_ holds the
 * design-time caption, which Prepare copies into the print caption again. The sources are a fixed
 * caption, a line list, a data-set field, an expression, system data and merged lines. Measuring,
 * exporting and turned text go through the code page.
 */
#include "report/controls/printables/wide_controls.h"

#include "classlib/component/filer.h"
#include "classlib/format/date_time.h"
#include "platform/text_codec.h"
#include "report/controls/printables/expr_controls.h"
#include "report/controls/printables/rotated_controls.h"
#include "report/controls/printables/shape_controls.h"
#include "report/controls/printables/text_controls.h"
#include "report/core/bands.h"
#include "report/core/controllers.h"
#include "report/core/engine_texts.h"
#include "report/core/export_filter.h"
#include "report/core/printer.h"
#include "report/core/report.h"

#include <QMetaObject>
#include <cmath>

namespace report {

// Set by PrintToCanvas to the name of the control being drawn, whether or not an export is
// running. It keeps that name after the control is done.
std::string MBExportingControlName;

namespace {

constexpr int SBkWideNone = 65374;
// Base of a run of string ids: designCaption adds the ordinal of the TBkSysDataType value, so
// ordinal 2 loads 65382. The strings must stay in the order of the enum.
constexpr int SBkWideSysDataNames = 65380;

std::u16string wide(std::string_view s) {
    return platform::ansiToWide(s);
}

// Goes to the code page, so a character the code page lacks is not recovered by passing the result
// through wide().
std::string ansi(std::u16string_view s) {
    return platform::wideToAnsi(s);
}

// Turns a frame width in points into tenths of a millimetre, 72 points and 254 tenths to the inch.
// A width of 1 gives 3.53, rounded to 4, and a width of 3 gives 10.58, rounded to 11.
long double wideFrameWidthNative(const TBkFrame& frame) {
    return std::round(frame.Width() / 72.0L * 254);
}

} // namespace

// ---------------------------------------------------------------- TBkWideLines

void TBkWideLines::DefineProperties(classlib::TFiler& filer) {
    filer.DefineProperty(
        kStreamPropertyName,
        [this](classlib::TReader& r) {
            // Clearing inside the update bracket makes the streamed list replace the present lines
            // in one change instead of adding to them.
            BeginUpdate();
            Clear();
            r.ReadListBegin();
            while (!r.EndOfList())
                Add(r.ReadWideString());
            r.ReadListEnd();
            EndUpdate();
        },
        [this](classlib::TWriter& w) {
            // No count is written: the reader goes on until the end-of-list mark, so both sides
            // must keep the same framing.
            w.WriteListBegin();
            for (int i = 0; i < Count(); ++i)
                w.WriteWideString(Get(i));
            w.WriteListEnd();
        },
        ShouldWriteData(nullptr));
}

// ---------------------------------------------------------------- TBkMBCustomLabel

TBkMBCustomLabel::TBkMBCustomLabel(classlib::TComponent* owner) : TBkLabelBase(owner) {}

TBkMBCustomLabel::~TBkMBCustomLabel() = default;

std::string TBkMBCustomLabel::GetCaption() const {
    return ansi(wideCaption_);
}

void TBkMBCustomLabel::SetCaption(const std::string& value) {
    SetCaptionW(wide(value));
}

// Sets the design caption and the print caption together. A run may afterwards replace
// widePrintCaption_ alone and leave wideCaption_ for the next Prepare.
void TBkMBCustomLabel::SetCaptionW(const std::u16string& value) {
    wideCaption_ = value;
    widePrintCaption_ = value;
    linesFormatted_ = false;
    FormatLines();
    Redraw();
}

// Copies the lines, so the caller keeps its list and may pass a local one. Null, or the control's
// own list, changes no text but still forces a new layout and a redraw.
void TBkMBCustomLabel::SetLinesW(TBkWideLines* value) {
    if (value && value != &wideLines_)
        wideLines_.Assign(*value);
    linesFormatted_ = false;
    Redraw();
}

// Wraps a slot known by name in a callable, so PrintToCanvas deals with one kind of handler. The
// text travels as a pointer and the call is direct, so the slot's change is in `value` when the
// call returns. The slot must take exactly a QObject* and a std::u16string*, or Qt finds no match
// and the text stays as it was.
void TBkMBCustomLabel::SetOnPrintW(const classlib::TMethod& method) {
    onPrintMethodW_ = method;
    if (!method.Assigned()) {
        onPrintW_ = nullptr;
        return;
    }
    onPrintW_ = [method](QObject* sender, std::u16string& value) {
        QMetaObject::invokeMethod(method.Data, method.Code.c_str(), Qt::DirectConnection,
                                  Q_ARG(QObject*, sender), Q_ARG(std::u16string*, &value));
    };
}

// The two setters replace each other's handler. The stored method is emptied here so that it does
// not name a slot that is no longer called.
void TBkMBCustomLabel::SetOnPrintHandlerW(TBkMBLabelOnPrintEvent handler) {
    onPrintMethodW_ = {};
    onPrintW_ = std::move(handler);
}

void TBkMBCustomLabel::SetName(std::string_view newName) {
    // The caption follows the name only while it is empty or still equals the old name: "Label1"
    // renamed to "Total" shows "Total", but a caption "Sum" stays. The test needs the old name, so
    // it must come before the base call.
    if (wideCaption_.empty() || wideCaption_ == wide(Name()))
        SetCaptionW(wide(newName));
    TBkPrintable::SetName(newName);
}

// Drops whatever an earlier run left in the print caption. A descendant that wants another print
// caption has to set it after calling this.
void TBkMBCustomLabel::Prepare() {
    TBkPrintable::Prepare();
    const std::u16string copy = wideCaption_;
    SetCaptionW(copy);
}

// ---------------------------------------------------------------- formatting

int TBkMBCustomLabel::wideLineWidth(const std::u16string& text) {
    // Measured on the code-page text: wrapping can differ from the printed width.
    return lineWidth(ansi(text));
}

// Also stores an empty line, which is how blank paragraphs keep their height.
void TBkMBCustomLabel::emitLineW() {
    wideFormatted_.push_back(pendingW_);
    pendingW_.clear();
}

// Adds a word, with its trailing space, to the pending line or starts a new line with it. With
// characters 10 wide and a width of 60, "one two six" goes in as "one " (40); "two " would make
// 80, so "one " is emitted; "six" would make 70, so "two " is emitted and "six" stays pending. The
// caller emits the last line.
void TBkMBCustomLabel::addWordW(std::u16string word) {
    const int width = Width();
    if (wideLineWidth(pendingW_ + word) <= width) {
        pendingW_ += word;
        return;
    }
    if (pendingW_.empty()) {
        size_t i = 0;
        while (i < word.size() && wideLineWidth(pendingW_ + word[i]) < width)
            pendingW_ += word[i++];
        word.clear();
        emitLineW();
    } else {
        emitLineW();
        // A word wider than a whole line is cut from its end until it fits and gets a line of its
        // own. What was cut off is not carried over.
        if (wideLineWidth(word) > width) {
            while (!word.empty() && wideLineWidth(word) > width)
                word.pop_back();
            pendingW_ = word;
            emitLineW();
            word.clear();
        }
    }
    // Without word wrap the word that did not fit is dropped, and truncatedW_ tells
    // formatParagraphW not to emit what is pending at the end.
    if (!wordWrap_) {
        word.clear();
        truncatedW_ = true;
    }
    pendingW_ = word;
}

void TBkMBCustomLabel::formatParagraphW(std::u16string s) {
    // Only a carriage return breaks a line. "a\r\nb" becomes "a\rb" and gives two lines, while a
    // lone line feed vanishes and joins its neighbours. The pieces passed to the recursive call
    // hold no carriage return, so it goes one level deep.
    std::erase(s, u'\n');
    for (size_t cr = s.find(u'\r'); cr != std::u16string::npos; cr = s.find(u'\r')) {
        formatParagraphW(s.substr(0, cr));
        s.erase(0, cr + 1);
    }
    // Must follow the loop above, because the recursive calls use the same two members.
    pendingW_.clear();
    truncatedW_ = false;
    // With auto-size the control takes its width from the text, so the paragraph stays one line.
    if (autoSize_) {
        pendingW_ = s;
        emitLineW();
        truncatedW_ = true;
        return;
    }
    while (!s.empty()) {
        // Words end only after a space: a hyphen never splits one.
        size_t end = s.find(u' ');
        end = end == std::u16string::npos ? s.size() : end + 1;
        addWordW(s.substr(0, end));
        s.erase(0, end);
    }
    // An empty paragraph reaches this with nothing pending and so yields one blank line.
    if (!truncatedW_)
        emitLineW();
}

// Rebuilds wideFormatted_ from the start on each call and does not consult linesFormatted_.
// Without a parent it leaves the old lines alone. The text is the print caption, or the control's
// name for an empty list at design time, or the lines, which auto-size takes over unsplit.
void TBkMBCustomLabel::FormatLines() {
    if (!Parent()) {
        linesFormatted_ = true;
        return;
    }
    wideFormatted_.clear();
    const bool hasReport = ParentReport() != nullptr;
    // Makes room for at least one line and never shrinks the control. updatingBounds_ keeps a
    // layout started by SetHeight from changing the bounds again.
    auto raiseHeight = [&] {
        if (updatingBounds_ || !hasReport)
            return;
        const int h = reportLineHeight();
        if (Height() < h) {
            updatingBounds_ = true;
            SetHeight(h);
            updatingBounds_ = false;
        }
    };
    if (GetCaptionBased()) {
        formatParagraphW(widePrintCaption_);
        raiseHeight();
    } else if (wideLines_.Count() == 0 && IsDesigning()) {
        formatParagraphW(wide(Name()));
        raiseHeight();
    } else if (autoSize_) {
        for (int i = 0; i < wideLines_.Count(); ++i)
            wideFormatted_.push_back(wideLines_.Get(i));
    } else {
        for (int i = 0; i < wideLines_.Count(); ++i)
            formatParagraphW(wideLines_.Get(i));
    }
    if (autoSize_ && !updatingBounds_ && hasReport)
        autoWidthW();
    linesFormatted_ = true;
}

// Fits the width to the widest line plus the drawn side frames and holds the aligned edge in
// place. With Left 100, Width 80 and a widest line of 50, right alignment moves Left to 130,
// centring moves it to 115 and left alignment keeps 100.
void TBkMBCustomLabel::autoWidthW() {
    int widest = 0;
    for (const std::u16string& line : wideFormatted_)
        widest = std::max(widest, wideLineWidth(line));
    if (Frame()->DrawLeft())
        widest += Frame()->Width();
    if (Frame()->DrawRight())
        widest += Frame()->Width();
    // Stays set over all the changes below, so a layout they start does not come back into this
    // method.
    updatingBounds_ = true;
    int left = Left();
    switch (effectiveAlignment()) {
    case TAlignment::taRightJustify:
        left = Left() + Width() - widest;
        break;
    case TAlignment::taCenter:
        left = Left() + (Width() - widest) / 2;
        break;
    case TAlignment::taLeftJustify:
        break;
    }
    if (left != Left() || widest != Width())
        SetBounds(left, Top(), widest, Height());
    const int h = reportLineHeight();
    if (wideFormatted_.empty() && IsDesigning()) {
        if (Height() != h)
            SetHeight(h);
    } else if (Height() < h) {
        SetHeight(h);
    }
    updatingBounds_ = false;
}

// ---------------------------------------------------------------- printing

void TBkMBCustomLabel::PrintToCanvas(classlib::TCanvas& canvas, long double x, long double y,
                                     long double width, long double height, long double lineHeight,
                                     bool canExpand) {
    using P = TBkPrintableSize;
    TBkPrinter* printer = printer_;
    if (!printer || !parentReport_)
        return;
    MBExportingControlName = Name();
    // Kept because auto-size can change the control's width during FormatLines; the difference
    // later shifts the text back to the edge or middle the caller meant.
    const long double passedWidth = width;
    std::u16string savedCaption;
    bool captionChanged = false;
    if (onPrintW_) {
        savedCaption = widePrintCaption_;
        // The handler works on a copy, so a changed text can be told from an unchanged one. It may
        // also have changed the font or the size, which is why the canvas font, height and line
        // height are taken anew after it.
        std::u16string value = widePrintCaption_;
        onPrintW_(this, value);
        canvas.Font().Assign(Font());
        height = Size()->GetValue(P::ixHeight);
        lineHeight = canvas.TextHeight("W") / printer->YFactor();
        if (value != widePrintCaption_) {
            widePrintCaption_ = value;
            FormatLines();
            captionChanged = true;
        }
    }
    FormatLines();
    // Read only after FormatLines, which may just have resized the control.
    width = Size()->GetValue(P::ixWidth);
    long double growth = 0;
    // The background hides what lies under it on the page (the text of a control before it
    // that runs on into this one), a white one too; its colour is drawn over that.
    if (exporting() && !Transparent())
        parentReport_->ExportFilter()->AcceptCover(
            classlib::TRect(printer->XPos(x), printer->YPos(y), printer->XPos(x + width),
                            printer->YPos(y + height)));
    if (exporting() && !Transparent() && Color() != classlib::clWhite) {
        TBkShapeRequest request;
        request.BrushColor = Color();
        request.PenClear = true;
        request.Width = printer->XPos(width);
        request.Height = printer->YPos(Size()->GetValue(P::ixHeight));
        // The shape is freed at the end of this block, so the export filter must take what it
        // needs from it during AcceptGraphic.
        std::unique_ptr<TBkShape> shape = BkMakeCarrierShape(request);
        shape->SetLeft(printer->XPos(x));
        shape->SetTop(printer->YPos(y));
        parentReport_->ExportFilter()->AcceptGraphic(shape->Left(), shape->Top(), shape.get());
    }
    if (printingToCanvas() && !Transparent()) {
        canvas.Pen().SetWidth(0);
        canvas.Brush().SetStyle(classlib::TBrushStyle::bsSolid);
        canvas.Brush().SetColor(Color());
        canvas.FillRect(classlib::TRect(printer->XPos(x), printer->YPos(y),
                                        printer->XPos(x + width), printer->YPos(y + height)));
    }
    if (Frame()->AnyFrame()) {
        const long double w = wideFrameWidthNative(*Frame());
        if (Frame()->DrawTop())
            y += w;
        if (Frame()->DrawLeft())
            x += w;
    }
    const classlib::TRect rect(0, 0, printer->XSize(width), printer->YSize(lineHeight));
    const TAlignment align = effectiveAlignment();
    // The extra unit lets a line overshoot slightly: with y 0, height 100 and lines of 50.5, the
    // second line ends at 101 and still prints.
    long double lowerLimit = y + height + 1;
    long double curY = y;
    long double textX = x;
    // Moves the text so that the caller's right edge or middle holds. With 300 passed and an
    // actual width of 200, right alignment starts at x + 100, and adding the width below gives x +
    // 300.
    if (autoSize_) {
        if (alignment_ == TAlignment::taRightJustify)
            textX = x - (width - passedWidth);
        else if (alignment_ == TAlignment::taCenter)
            textX = x - (width - passedWidth) / 2;
    }
    canvas.SetBkMode(classlib::TRANSPARENT);
    uint32_t options = 0;
    uint32_t flags = 0;
    if (UseRightToLeftReading()) {
        options |= classlib::ETO_RTLREADING;
        flags += classlib::TA_RTLREADING;
    }
    // The alignment decides what the x of the text call means, so textX has to move with it to the
    // right edge or the middle.
    switch (align) {
    case TAlignment::taLeftJustify:
        canvas.SetTextAlign(flags);
        break;
    case TAlignment::taRightJustify:
        canvas.SetTextAlign(flags + classlib::TA_RIGHT);
        textX += width;
        break;
    case TAlignment::taCenter:
        canvas.SetTextAlign(flags + classlib::TA_CENTER);
        textX += width / 2;
        break;
    }
    // A print that stopped early goes on at the line where it stopped; only a finished one starts
    // over.
    if (PrintFinished())
        currentLine_ = 0;
    auto* band = dynamic_cast<TBkCustomBand*>(Parent());
    bool expanded = false;
    // Tells whether one more line fits and, if not, asks the band to grow by a line. It has side
    // effects: growth and lowerLimit move, and the added strip is filled. Only the strip between
    // the old and new growth is painted, since a larger fill would cover lines already printed. A
    // parent that is no band cannot grow.
    auto canPrint = [&] {
        if (lowerLimit >= curY + lineHeight)
            return true;
        if (!canExpand || !band || !band->CanExpand(lineHeight))
            return false;
        const long double previous = growth;
        band->ExpandBand(lineHeight, growth, expanded);
        lowerLimit = y + height + 1 + growth;
        if (printingToCanvas() && !Transparent()) {
            canvas.Brush().SetStyle(classlib::TBrushStyle::bsSolid);
            canvas.Brush().SetColor(Color());
            canvas.FillRect(classlib::TRect(printer->XPos(x), printer->YPos(y + height + previous),
                                            printer->XPos(x + width),
                                            printer->YPos(y + height + growth)));
        }
        return true;
    };
    const int count = static_cast<int>(wideFormatted_.size());
    // The count is tested first so that the band does not grow when no line is left.
    while (currentLine_ < count && canPrint()) {
        const std::u16string& line = wideFormatted_[static_cast<size_t>(currentLine_)];
        // The export filter gets blank lines too, and text in the code page. The canvas skips
        // blank ones, but curY moves on in both cases.
        if (exporting())
            parentReport_->ExportFilter()->TextOut(textX, curY, &Font(), Color(), align,
                                                   ansi(line));
        else if (printingToCanvas() && !line.empty())
            canvas.ExtTextOutW(printer->XPos(textX), printer->YPos(curY), options, &rect, line,
                               nullptr);
        curY += lineHeight;
        ++currentLine_;
    }
    // Left unfinished only if lines remain and auto-stretch is on. Without it the remaining lines
    // are given up and the next print starts at the first line.
    SetPrintFinished(!(currentLine_ < count && autoStretch_));
    canvas.SelectClipRgn(nullptr);
    // The handler's text holds for this one print only.
    if (captionChanged)
        widePrintCaption_ = savedCaption;
    // Drawn last because the frame has to enclose the growth, which is known only once the lines
    // are out.
    if ((printingToCanvas() || exporting()) && Frame()->AnyFrame()) {
        const long double w = wideFrameWidthNative(*Frame());
        Frame()->PaintIt(canvas,
                         classlib::TRect(printer->XPos(x - w), printer->YPos(y - w),
                                         printer->XPos(x + width),
                                         printer->YPos(y + Size()->GetValue(P::ixHeight) + growth)),
                         printer->XFactor(), printer->YFactor());
    }
}

void TBkMBCustomLabel::Paint() {
    if (isPrinting_)
        return;
    classlib::TCanvas& c = Canvas();
    c.Font().Assign(Font());
    // A size of 10 at 75 percent zoom gives 7.5, rounded to 8.
    const int zoomed = static_cast<int>(std::lround(Font().Size() * GetZoom() / 100.0));
    if (zoomed != c.Font().Size())
        c.Font().SetSize(zoomed);
    TBkPrintable::Paint();
    FormatLines();
    const classlib::TRect r(0, 0, Width(), Height());
    const int lineHeight = c.TextHeight("W");
    if (!Transparent()) {
        c.Brush().SetStyle(classlib::TBrushStyle::bsSolid);
        c.Brush().SetColor(Color());
        c.FillRect(r);
    }
    int x = r.Left;
    int y = r.Top;
    // Frame width from points to screen pixels, then zoomed: at 96 pixels per inch a width of 3 is
    // 4 pixels, and 2 at 50 percent.
    const int w = static_cast<int>(
        std::lround(GetZoom() * (Frame()->Width() / 72.0 * classlib::ScreenPixelsPerInch) / 100));
    if (Frame()->DrawTop() && w > 0)
        y += w;
    if (Frame()->DrawLeft())
        x += w;
    c.SetBkMode(classlib::TRANSPARENT);
    switch (effectiveAlignment()) {
    case TAlignment::taLeftJustify:
        c.SetTextAlign(classlib::TA_LEFT);
        break;
    case TAlignment::taRightJustify:
        c.SetTextAlign(classlib::TA_RIGHT);
        x = r.Right;
        break;
    case TAlignment::taCenter:
        c.SetTextAlign(classlib::TA_CENTER);
        x = (r.Left + r.Right) / 2;
        break;
    }
    // The row comes from the index, so a skipped blank line still takes its height.
    for (size_t i = 0; i < wideFormatted_.size(); ++i)
        if (!wideFormatted_[i].empty())
            c.ExtTextOutW(x, y + static_cast<int>(i) * lineHeight, 0, nullptr, wideFormatted_[i],
                          nullptr);
    c.SetTextAlign(classlib::TA_LEFT);
    PaintCorners(c);
}

// ---------------------------------------------------------------- TBkMBMemo

TBkMBMemo::TBkMBMemo(classlib::TComponent* owner) : TBkMBCustomLabel(owner) {
    // Sends FormatLines to wideLines_ instead of the print caption.
    captionBased_ = false;
}

void TBkMBMemo::Paint() {
    if (wideLines_.Count() > 0 && !wideCaption_.empty())
        wideCaption_.clear();
    TBkMBCustomLabel::Paint();
}

// The caption is empty while printing and becomes the control's name afterwards, a state in which
// SetName lets it follow a new name.
void TBkMBMemo::Print(int ofsX, int ofsY) {
    wideCaption_.clear();
    TBkMBCustomLabel::Print(ofsX, ofsY);
    wideCaption_ = wide(Name());
}

void TBkMBMemo::GetExpandedHeight(long double& height) {
    // The number of lines depends on the current width and text, so the layout must come first.
    FormatLines();
    height = static_cast<long double>(wideFormatted_.size()) * expandedLineHeight();
}

// ---------------------------------------------------------------- TBkMBDBText

void TBkMBDBText::SetDataSet(classlib::TDataSet* value) {
    SetReference(dataSet_, value);
}

// Only stores the name and shows it as the caption; the field itself is looked up in Prepare and
// again in fieldText.
void TBkMBDBText::SetDataField(const std::string& value) {
    dataField_ = value;
    SetCaptionW(wide(value));
}

void TBkMBDBText::Notification(classlib::TComponent* component, classlib::TOperation operation) {
    TBkMBCustomLabel::Notification(component, operation);
    // The field belongs to the data set, so both pointers must go together or they would dangle.
    if (operation == classlib::TOperation::opRemove && component == dataSet_) {
        dataSet_ = nullptr;
        field_ = nullptr;
    }
}

void TBkMBDBText::Prepare() {
    // The base call puts the field name into the print caption, so a blob field can clear it only
    // afterwards. With no data set or no matching field, field_ is null and memo_ false.
    TBkMBCustomLabel::Prepare();
    field_ = dataSet_ ? dataSet_->FindField(dataField_) : nullptr;
    memo_ = field_ && field_->IsBlob();
    if (memo_)
        widePrintCaption_.clear();
}

// Gives the current record's text, or an empty string if Prepare found no field. A blob field puts
// its text into wideLines_ and also returns an empty string, so that result alone does not mean
// there is no text.
std::u16string TBkMBDBText::fieldText() {
    if (!dataSet_ || !field_)
        return {};
    // Fields are made anew when a data set opens again.
    field_ = dataSet_->FindField(dataField_);
    if (!field_)
        return {};
    // Starts as the present print caption, which stays if BkFieldText writes nothing.
    std::string text = ansi(widePrintCaption_);
    try {
        if (field_->IsBlob()) {
            wideLines_.SetTextStr(wide(field_->AsString()));
            return {};
        }
        BkFieldText(field_, mask_, text);
    } catch (const std::exception&) {
        return {};
    }
    return wide(text);
}

void TBkMBDBText::Print(int ofsX, int ofsY) {
    if (!IsEnabled())
        return;
    widePrintCaption_ = fieldText();
    linesFormatted_ = false;
    TBkMBCustomLabel::Print(ofsX, ofsY);
}

void TBkMBDBText::GetFieldStringW(std::u16string& s) {
    if (!IsEnabled())
        return;
    s = fieldText();
}

void TBkMBDBText::GetExpandedHeight(long double& height) {
    // Loads the current record's text first, since the height depends on it. This overwrites the
    // print caption and, for a blob field, wideLines_. A disabled control keeps the caption it
    // had.
    GetFieldStringW(widePrintCaption_);
    FormatLines();
    height = static_cast<long double>(wideFormatted_.size()) * expandedLineHeight();
}

void TBkMBDBText::UnPrepare() {
    field_ = nullptr;
    TBkMBCustomLabel::UnPrepare();
    SetDataField(dataField_.empty() ? std::string(Name()) : dataField_);
}

// ---------------------------------------------------------------- TBkMBExpr

TBkMBExpr::TBkMBExpr(classlib::TComponent* owner)
    : TBkMBCustomLabel(owner), evaluator_(std::make_unique<TBkEvaluator>()) {
    SetExpression(std::string());
}

TBkMBExpr::~TBkMBExpr() = default;

// The caption shows the expression, or a bracketed placeholder when there is none; expression_
// itself stays empty then.
void TBkMBExpr::SetExpression(const std::string& value) {
    expression_ = value;
    if (!value.empty()) {
        SetCaptionW(wide(value));
        return;
    }
    SetCaptionW(wide("(" + BkLoadStr(SBkWideNone) + ")"));
}

// The mask does not change the caption. It takes effect in Print, where BkExprText formats the
// value.
void TBkMBExpr::SetMask(const std::string& value) {
    mask_ = value;
    SetExpression(expression_);
}

TBkEvResult TBkMBExpr::GetValue() {
    TBkEvResult r;
    // An unprepared evaluator is not asked; the caller gets an error result instead.
    if (!evaluator_->Prepared()) {
        r.Kind = resError;
        return r;
    }
    evaluator_->Value(r);
    return r;
}

void TBkMBExpr::Reset() {
    evaluator_->Reset();
}

void TBkMBExpr::Prepare() {
    TBkMBCustomLabel::Prepare();
    // The evaluator borrows the report's data sets and functions, and needs them before it
    // prepares the expression. UnPrepare takes the data sets away again.
    if (parentReport_) {
        evaluator_->SetDatasets(const_cast<TBkDataSetList*>(&parentReport_->RunDataSets()));
        evaluator_->SetEnvironment(parentReport_->Functions());
    }
    evaluator_->Prepare(expression_);
    // Only an aggregate has to hear of each record, so other expressions do not register for
    // notifications.
    if (parentReport_ && evaluator_->GetIsAggreg())
        parentReport_->AddNotifyClient(this);
    Reset();
}

void TBkMBExpr::Print(int ofsX, int ofsY) {
    if (!IsEnabled())
        return;
    if (!printer_)
        Prepare();
    TBkEvResult value;
    // A failing evaluation becomes an error value, which is formatted and printed like any other
    // result.
    try {
        value = GetValue();
    } catch (const std::exception& e) {
        value = TBkEvResult::Error(e.what());
    }
    widePrintCaption_ = wide(BkExprText(value, mask_));
    TBkMBCustomLabel::Print(ofsX, ofsY);
    // Comes after the print, so the value gathered so far is shown before the evaluator starts
    // over.
    if (resetAfterPrint_)
        Reset();
}

void TBkMBExpr::BkNotification(QObject* sender, TBkNotifyOperation operation) {
    TBkMBCustomLabel::BkNotification(sender, operation);
    // Aggregates gather here, as the master data advances, and not in Print, so the number of
    // prints does not decide how often a record is added.
    if (operation == TBkNotifyOperation::bkMasterDataAdvance && evaluator_->Prepared())
        evaluator_->DoAggregate();
}

void TBkMBExpr::UnPrepare() {
    evaluator_->SetDatasets(nullptr);
    evaluator_->UnPrepare();
    TBkMBCustomLabel::UnPrepare();
    // Puts the expression back as the caption in place of the last value.
    SetExpression(expression_);
}

// ---------------------------------------------------------------- TBkMBSysData

TBkMBSysData::TBkMBSysData(classlib::TComponent* owner) : TBkMBCustomLabel(owner) {
    designCaption();
}

void TBkMBSysData::designCaption() {
    SetCaptionW(text_ + u"(" + wide(BkLoadStr(SBkWideSysDataNames + static_cast<int>(data_))) +
                u")");
}

void TBkMBSysData::SetData(TBkSysDataType value) {
    data_ = value;
    designCaption();
}

void TBkMBSysData::SetText(const std::u16string& value) {
    text_ = value;
    designCaption();
}

void TBkMBSysData::Print(int ofsX, int ofsY) {
    if (!IsEnabled())
        return;
    auto* report = dynamic_cast<TBriskRep*>(parentReport_);
    std::string value;
    bool known = true;
    switch (Data()) {
    case bksTime:
        value = classlib::FormatDateTime("t", classlib::Now());
        break;
    case bksDate:
        value = classlib::FormatDateTime("c", classlib::Date());
        break;
    case bksDateTime:
        value = classlib::FormatDateTime("c", classlib::Now());
        break;
    case bksPageNumber:
        // The page count at the moment of printing serves as the current page number.
        value = std::to_string(parentReport_ ? parentReport_->PageCount() : 0);
        break;
    case bksReportTitle:
        value = parentReport_ ? parentReport_->ReportTitle() : std::string();
        break;
    case bksDetailCount:
        // Record numbers exist only on a TBriskRep. Under another parent `known` turns false and
        // the caption is printed as it stands.
        known = report != nullptr;
        if (report)
            value = std::to_string(report->GetRecordCount());
        break;
    case bksDetailNo:
        known = report != nullptr;
        if (report)
            value = std::to_string(report->GetRecordNumber());
        break;
    }
    if (known)
        SetCaptionW(text_ + wide(value));
    TBkMBCustomLabel::Print(ofsX, ofsY);
}

// ---------------------------------------------------------------- TBkMBExprMemo

TBkMBExprMemo::TBkMBExprMemo(classlib::TComponent* owner) : TBkMBCustomLabel(owner) {
    captionBased_ = false;
}

TBkMBExprMemo::~TBkMBExprMemo() {
    // The data sets were only lent, so they are handed back before the merger is destroyed.
    if (merger_)
        merger_->ReturnDataSets();
}

void TBkMBExprMemo::Prepare() {
    merger_ = std::make_unique<TBkAnsiMerger>();
    // The merger keeps the unmerged lines, because Print overwrites wideLines_ for each record.
    // Lines and data sets must be in place before the merger prepares.
    merger_->GetOrgLines()->Assign(wideLines_);
    if (parentReport_)
        merger_->LendDataSets(const_cast<TBkDataSetList*>(&parentReport_->RunDataSets()));
    merger_->Prepare();
    TBkMBCustomLabel::Prepare();
}

void TBkMBExprMemo::Print(int ofsX, int ofsY) {
    if (!IsEnabled())
        return;
    if (!printer_)
        Prepare();
    wideCaption_.clear();
    if (merger_) {
        merger_->Merge();
        // If the merger is not prepared, the lines already in wideLines_ are printed.
        if (merger_->Prepared()) {
            TBkWideLines merged;
            if (TWideStringList* lines = merger_->GetMergedLines())
                merged.Assign(*lines);
            if (removeBlankLines_)
                for (int i = merged.Count() - 1; i >= 0; --i)
                    if (merged.Get(i).empty())
                        merged.Delete(i);
            SetLinesW(&merged);
        }
    }
    TBkMBCustomLabel::Print(ofsX, ofsY);
    wideCaption_ = wide(Name());
}

void TBkMBExprMemo::UnPrepare() {
    if (merger_) {
        if (TWideStringList* org = merger_->GetOrgLines()) {
            // Brings the unmerged lines back. This has to happen before the reset below, which
            // destroys the list they come from.
            wideLines_.Assign(*org);
            linesFormatted_ = false;
        }
        merger_->ReturnDataSets();
        merger_->UnPrepare();
        merger_.reset();
    }
    TBkMBCustomLabel::UnPrepare();
}

void TBkMBExprMemo::Paint() {
    if (wideLines_.Count() > 0 && !wideCaption_.empty())
        wideCaption_.clear();
    TBkMBCustomLabel::Paint();
}

// ---------------------------------------------------------------- TBkPMBLabel

void TBkPMBLabel::SetDegree(ushort value) {
    if (value == degree_)
        return;
    // Turned text is not laid out by FormatLines, so there are no lines from which auto-size could
    // take a width.
    if (value != 0)
        SetAutoSize(false);
    // A full turn is 3600, so 7300 becomes 3700 and then 100. Exactly 3600 is kept and, unlike 0,
    // still takes the path for turned text.
    while (value > 3600)
        value -= 3600;
    degree_ = value;
    Redraw();
}

void TBkPMBLabel::FormatLines() {
    // When turned, wideFormatted_ is left as it was; printing and painting then work from the
    // caption.
    if (degree_ == 0)
        TBkMBLabel::FormatLines();
}

void TBkPMBLabel::Print(int ofsX, int ofsY) {
    // Built before either path uses the offsets and alive until the method returns, so it covers
    // plain and turned text alike.
    TBkBandFollowing following(*this, fixBottom_, stretchWithBand_, ofsY);
    if (degree_ == 0) {
        TBkMBLabel::Print(ofsX, ofsY);
        return;
    }
    if (!IsEnabled())
        return;
    if (!printer_)
        Prepare();
    // Turned text is measured and drawn in the code page.
    BkPrintRotated(*this, degree_, ofsX, ofsY, GetCaption(), true);
}

void TBkPMBLabel::Paint() {
    if (degree_ == 0) {
        TBkMBLabel::Paint();
        return;
    }
    if (isPrinting_)
        return;
    BkPaintRotated(*this, degree_, GetCaption());
    // Only needed for turned text, since the plain Paint draws the corners itself.
    PaintCorners(Canvas());
}

} // namespace report
