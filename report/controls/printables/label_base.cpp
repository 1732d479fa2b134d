/*
 * Breaks the text of a label or memo into lines and prints, exports or paints them. A caption goes
 * into caption_ and printCaption_, FormatLines turns the latter, or the memo's lines, into
 * formatted_, and the output methods walk that list. Print measures the line height and calls
 * PrintToCanvas, which lets a handler change the text, draws the background, sends each line
 * through printLine and draws the frame last. currentLine_ and the print-finished flag carry a
 * long text over from one call to the next. Formatting needs a parent and can itself change the
 * control's bounds, which updatingBounds_ keeps from recursing.
 */
#include "report/controls/printables/label_base.h"

#include "classlib/component/filer.h"
#include "report/controls/printables/controls_unit.h"
#include "report/controls/printables/shape_controls.h"
#include "report/core/bands.h"
#include "report/core/export_filter.h"
#include "report/core/printer.h"
#include "report/core/report.h"

#include <QMetaObject>
#include <cmath>

namespace report {

// Set by PrintToCanvas as soon as it knows it has a printer and a report. It is not cleared
// afterwards, so between prints it still names the last control printed.
std::string ExportingControlName;

namespace {

// The unit starts with the program, as the engine's own units do.
[[maybe_unused]] const bool labelUnitStarted = (StartBkControlsUnit(), true);

// The empty optional means "not decided yet", which a plain bool could not tell from false. Being
// a function-local static, it is also ready when another static initialiser asks for it.
std::optional<bool>& middleEastSetting() {
    static std::optional<bool> value;
    return value;
}

// The frame width (points) in 0.1 mm.
long double frameWidthNative(const TBkFrame& frame) {
    // A point is 1/72 inch and an inch is 254 tenths of a millimetre, so a width of 1 gives 3.53,
    // rounded to 4, and a width of 2 gives 7.
    return std::round(frame.Width() / 72.0L * 254);
}

// Words of a line for justification: the pieces between spaces, trimmed, empty ones dropped.
std::vector<std::string> justifyWords(const std::string& line) {
    std::vector<std::string> words;
    size_t start = 0;
    // The test allows start == size so that the piece after a final space is still looked at. "a
    // b " gives the pieces "a", "", "b" and "", of which two words remain. The loop ends because
    // the last piece moves start to size + 1.
    while (start <= line.size()) {
        size_t end = line.find(' ', start);
        if (end == std::string::npos)
            end = line.size();
        std::string piece = line.substr(start, end - start);
        const size_t first = piece.find_first_not_of(" \t");
        if (first != std::string::npos) {
            const size_t last = piece.find_last_not_of(" \t");
            words.push_back(piece.substr(first, last - first + 1));
        }
        start = end + 1;
    }
    return words;
}

} // namespace

bool BkMiddleEast() {
    // The system locale is asked once, on the first call without a setting. A value given earlier
    // through SetBkMiddleEast wins, and the locale is then not consulted.
    std::optional<bool>& v = middleEastSetting();
    if (!v)
        v = QLocale::system().textDirection() == Qt::RightToLeft;
    return *v;
}

void SetBkMiddleEast(bool value) {
    middleEastSetting() = value;
}

// A tab is not a break character. formatParagraph has already split its text at carriage returns
// when it asks, so there only the space and the hyphen matter.
bool BkIsBreakChar(char c) {
    return c == 13 || c == ' ' || c == '-';
}

// ---------------------------------------------------------------- construction

TBkLabelBase::TBkLabelBase(classlib::TComponent* owner) : TBkPrintable(owner) {
    SetCaption(std::string());
    SetTransparent(false);
}

TBkLabelBase::~TBkLabelBase() = default;

// ---------------------------------------------------------------- properties

void TBkLabelBase::SetCaption(const std::string& value) {
    // caption_ is the lasting text and printCaption_ the one that gets formatted. They are set
    // together here and differ only while PrintToCanvas works with a text changed by the print
    // handler.
    caption_ = value;
    printCaption_ = value;
    linesFormatted_ = false;
    FormatLines();
    Redraw();
}

void TBkLabelBase::SetLines(classlib::TStringList* value) {
    // Null leaves the text as it is, and the label's own list is not assigned to itself. Both
    // still cause a redraw, so passing Lines back after editing it in place refreshes the view.
    if (value && value != &lines_)
        lines_.Assign(*value);
    linesFormatted_ = false;
    Redraw();
}

// Formats at once, not at the next paint, because turning this on can change the control's width
// and left edge through autoWidth.
void TBkLabelBase::SetAutoSize(bool value) {
    autoSize_ = value;
    linesFormatted_ = false;
    FormatLines();
    Redraw();
}

void TBkLabelBase::SetAutoStretch(bool value) {
    autoStretch_ = value;
    Redraw();
}

// A redraw is enough here, since both painting and printing call FormatLines again before they use
// the lines.
void TBkLabelBase::SetWordWrap(bool value) {
    wordWrap_ = value;
    Redraw();
}

void TBkLabelBase::SetFullJustify(bool value) {
    fullJustify_ = value;
    Redraw();
}

// Needs no redraw: the limit matters only to justified output, and the design view draws its lines
// without justifying them.
void TBkLabelBase::SetMaxBreakChars(int value) {
    maxBreakChars_ = value;
}

// Choosing a mode explicitly ends the following of the parent, and from then on IsPropertyStored
// has the mode saved with the control.
void TBkLabelBase::SetBiDiMode(TBiDiMode value) {
    biDiMode_ = value;
    parentBiDiMode_ = false;
    Redraw();
}

void TBkLabelBase::SetParentFont(bool value) {
    parentFont_ = value;
    if (value)
        if (auto* parent = dynamic_cast<classlib::TCustomControl*>(Parent())) {
            // FontChanged takes a font change as the user's own choice and clears parentFont_. The
            // flag marks this change as coming from the parent, so the link survives the copy.
            takingParentFont_ = true;
            Font().Assign(parent->Font());
            takingParentFont_ = false;
        }
}

// A font or reading direction taken from the parent is not saved; a stored copy would come back as
// an explicit choice when the form is loaded.
bool TBkLabelBase::IsPropertyStored(std::string_view name) const {
    if (classlib::SameText(name, "Font"))
        return !parentFont_;
    if (classlib::SameText(name, "BiDiMode"))
        return !parentBiDiMode_;
    return TBkPrintable::IsPropertyStored(name);
}

void TBkLabelBase::SetOnPrint(const classlib::TMethod& method) {
    onPrintMethod_ = method;
    if (!method.Assigned()) {
        onPrint_ = nullptr;
        return;
    }
    // The handler is looked up by name and must take a QObject* and a std::string*. The direct
    // connection runs it before invokeMethod returns, which is what makes the pointer to the
    // caller's local string valid and the changed text visible straight away.
    onPrint_ = [method](QObject* sender, std::string& value) {
        QMetaObject::invokeMethod(method.Data, method.Code.c_str(), Qt::DirectConnection,
                                  Q_ARG(QObject*, sender), Q_ARG(std::string*, &value));
    };
}

void TBkLabelBase::SetOnPrintHandler(TBkLabelOnPrintEvent handler) {
    // Clears the named method so that the two ways of setting a handler never describe different
    // ones.
    onPrintMethod_ = {};
    onPrint_ = std::move(handler);
}

bool TBkLabelBase::runOnPrint(std::string& value) {
    if (!onPrint_)
        return false;
    onPrint_(this, value);
    return true;
}

void TBkLabelBase::SetName(std::string_view newName) {
    // A control shows its own name until it is given a caption.
    if (caption_.empty() || caption_ == Name())
        SetCaption(std::string(newName));
    // Comes last because the test above compares the caption with the old name. A label "Label1"
    // still showing "Label1" changes its caption to the new name, while one showing "Total" keeps
    // its text.
    TBkPrintable::SetName(newName);
}

void TBkLabelBase::SetParent(QWidget* parent) {
    // The base call comes first because the font copy and FormatLines both look at Parent(). The
    // font is taken before formatting, as the line breaks depend on its measurements.
    TBkPrintable::SetParent(parent);
    if (parentFont_ && parent)
        SetParentFont(true);
    FormatLines();
}

void TBkLabelBase::SetAlignment(TAlignment value) {
    TBkPrintable::SetAlignment(value);
}

void TBkLabelBase::DefineProperties(classlib::TFiler& filer) {
    TBkPrintable::DefineProperties(filer);
    // The size is written separately for every label, so it is there even when the font follows
    // the parent and the Font property itself is not saved.
    filer.DefineProperty(
        "FontSize", [this](classlib::TReader& r) { ReadFontSize(r); },
        [this](classlib::TWriter& w) { WriteFontSize(w); }, true);
}

void TBkLabelBase::ReadFontSize(classlib::TReader& reader) {
    // Only remembered here. Loaded applies it after the base class has finished, so properties
    // still to be read cannot overwrite it.
    storedFontSize_ = reader.ReadInteger();
}

void TBkLabelBase::WriteFontSize(classlib::TWriter& writer) {
    writer.WriteInteger(Font().Size());
}

void TBkLabelBase::Loaded() {
    TBkPrintable::Loaded();
    if (storedFontSize_ > 0)
        Font().SetSize(storedFontSize_);
}

void TBkLabelBase::FontChanged() {
    TBkPrintable::FontChanged();
    if (!takingParentFont_)
        parentFont_ = false;
    linesFormatted_ = false;
    FormatLines();
}

// Sides are swapped only for the full right-to-left mode, whereas the reading order below changes
// for every mode other than bdLeftToRight. A mode can therefore read from right to left and still
// keep its alignment.
bool TBkLabelBase::UseRightToLeftAlignment() const {
    return BkMiddleEast() && biDiMode_ == bdRightToLeft;
}

bool TBkLabelBase::UseRightToLeftReading() const {
    return BkMiddleEast() && biDiMode_ != bdLeftToRight;
}

TAlignment TBkLabelBase::effectiveAlignment() const {
    // Left and right change places and centre stays. Code that places text should use this result,
    // not alignment_, or right-to-left forms come out unmirrored.
    if (UseRightToLeftAlignment()) {
        if (alignment_ == TAlignment::taLeftJustify)
            return TAlignment::taRightJustify;
        if (alignment_ == TAlignment::taRightJustify)
            return TAlignment::taLeftJustify;
    }
    return alignment_;
}

bool TBkLabelBase::exporting() const {
    // Tests the filter pointer as well as the flag, so code behind this check may use
    // ExportFilter() without testing it again.
    return parentReport_ && parentReport_->Exporting() && parentReport_->ExportFilter();
}

bool TBkLabelBase::printingToCanvas() const {
    return parentReport_ && parentReport_->PrintToCanvas();
}

// ---------------------------------------------------------------- formatting

int TBkLabelBase::lineWidth(const std::string& text) {
    // The report's measure is scaled by the zoom to be comparable with Width(): a text 80 wide is
    // 120 at a zoom of 150. Without a report the control's own canvas measures it unscaled.
    if (TCustomBriskRep* report = ParentReport())
        return classlib::MulDiv(report->TextWidth(Font(), text), GetZoom(), 100);
    Canvas().Font().Assign(Font());
    return Canvas().TextWidth(text);
}

int TBkLabelBase::reportLineHeight() {
    TCustomBriskRep* report = ParentReport();
    if (!report)
        return 0;
    // One more than the text height, so a text height of 16 at zoom 100 asks for 17. FormatLines
    // and autoWidth use it as the smallest height that shows a line.
    return classlib::MulDiv(report->TextHeight(Font(), "W"), GetZoom(), 100) + 1;
}

int TBkLabelBase::expandedLineHeight() {
    if (Parent()) {
        if (TCustomBriskRep* report = ParentReport())
            return classlib::MulDiv(report->TextHeight(Font(), "W"), GetZoom(), 100);
    }
    Canvas().Font().Assign(Font());
    return Canvas().TextHeight("W");
}

void TBkLabelBase::emitLine() {
    // An empty pending line is added too, which is how blank paragraphs keep their place in the
    // output.
    formatted_.push_back(pending_);
    pending_.clear();
}

// Adds one word, with its trailing break character, to the line being built. With 10 pixels a
// letter and a width of 100, "Total " takes 60 and "amount" would make 120, so "Total " is emitted
// and "amount" starts the next line. A line exactly as wide as the control still fits.
void TBkLabelBase::addWord(std::string word) {
    const int width = Width();
    if (lineWidth(pending_ + word) <= width) {
        pending_ += word;
        return;
    }
    if (pending_.empty()) {
        // A word wider than the control is cut at the control's width; the rest is lost.
        size_t i = 0;
        // The comparison is strict, so at 10 pixels a letter and a width of 100 a word of 12
        // letters keeps 9. The line is emitted even if no letter fits, so the word is always used
        // up.
        while (i < word.size() && lineWidth(pending_ + word[i]) < width)
            pending_ += word[i++];
        word.clear();
        emitLine();
    } else {
        emitLine();
        // The finished line is already out, so the word now has a line to itself. If it is still
        // too wide, letters are dropped from its end until it fits, and it is emitted as a line of
        // its own.
        if (lineWidth(word) > width) {
            while (!word.empty() && lineWidth(word) > width)
                word.pop_back();
            pending_ = word;
            emitLine();
            word.clear();
        }
    }
    if (!wordWrap_) {
        word.clear();
        truncated_ = true;
    }
    pending_ = word;
}

void TBkLabelBase::formatParagraph(std::string s) {
    // Only the carriage return separates paragraphs. "A\r\nB" becomes "A\rB" here and gives two
    // lines, and a text ending in a carriage return gives a blank last line.
    std::erase(s, '\n');
    for (size_t cr = s.find('\r'); cr != std::string::npos; cr = s.find('\r')) {
        formatParagraph(s.substr(0, cr));
        s.erase(0, cr + 1);
    }
    // Must follow the loop, because the recursive calls use the same pending_ and truncated_
    // members and leave their own values in them.
    pending_.clear();
    truncated_ = false;
    // An auto-sized text is never wrapped: the whole paragraph becomes one line and autoWidth fits
    // the control to it.
    if (autoSize_) {
        pending_ = s;
        emitLine();
        truncated_ = true;
        return;
    }
    while (!s.empty()) {
        size_t end = 0;
        while (end < s.size() && !BkIsBreakChar(s[end]))
            ++end;
        if (end < s.size())
            ++end; // the break character stays with its word
        addWord(s.substr(0, end));
        s.erase(0, end);
    }
    // Emits the last, still open line. For an empty paragraph the loop above did not run, and this
    // adds its blank line.
    if (!truncated_)
        emitLine();
}

void TBkLabelBase::FormatLines() {
    // Without a parent there is nothing to measure against. The lines formatted earlier are kept,
    // and SetParent formats again later.
    if (!Parent()) {
        linesFormatted_ = true;
        return;
    }
    formatted_.clear();
    const bool hasReport = ParentReport() != nullptr;
    // Only ever raises the height, so a taller control keeps its size. The flag is up during
    // SetHeight because a change of bounds can lead back into formatting.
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
        formatParagraph(printCaption_);
        raiseHeight();
    } else if (lines_.Count() == 0 && IsDesigning()) {
        // An empty memo shows its name.
        formatParagraph(std::string(Name()));
        raiseHeight();
    } else if (autoSize_) {
        // Memo lines are taken over whole here, without looking for breaks or carriage returns
        // inside them.
        for (int i = 0; i < lines_.Count(); ++i)
            formatted_.push_back(lines_.Strings(i));
    } else {
        for (int i = 0; i < lines_.Count(); ++i)
            formatParagraph(lines_.Strings(i));
    }
    if (autoSize_ && !updatingBounds_ && hasReport)
        autoWidth();
    linesFormatted_ = true;
}

// Fits the width to the widest line plus the drawn side frames, and keeps the edge or centre that
// the alignment refers to. With Left 100, Width 80 and a widest line of 50, right alignment moves
// Left to 130, so the right edge stays at 180; centring moves it to 115.
void TBkLabelBase::autoWidth() {
    int widest = 0;
    for (const std::string& line : formatted_)
        widest = std::max(widest, lineWidth(line));
    if (Frame()->DrawLeft())
        widest += Frame()->Width();
    if (Frame()->DrawRight())
        widest += Frame()->Width();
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
    // An empty control in the designer gets exactly one line's height, even if that makes it
    // smaller. Otherwise the height only grows.
    if (formatted_.empty() && IsDesigning()) {
        if (Height() != h)
            SetHeight(h);
    } else if (Height() < h) {
        SetHeight(h);
    }
    updatingBounds_ = false;
}

// ---------------------------------------------------------------- the run

void TBkLabelBase::Prepare() {
    TBkPrintable::Prepare();
    // Setting the caption to its own value resets printCaption_ to the lasting text and formats it
    // again, now that the base class has done its preparation.
    const std::string copy = caption_;
    SetCaption(copy);
}

void TBkLabelBase::UnPrepare() {
    TBkPrintable::UnPrepare();
}

void TBkLabelBase::Print(int ofsX, int ofsY) {
    if (!IsEnabled())
        return;
    // Prepares on demand, and gives up quietly if there is still no printer, report or canvas
    // afterwards.
    if (!printer_)
        Prepare();
    if (!printer_ || !parentReport_ || !printer_->Canvas())
        return;
    classlib::TCanvas& canvas = *printer_->Canvas();
    // The font must be on the canvas before TextHeight is asked. Dividing by YFactor turns the
    // canvas height into the units used for the control's position and size.
    canvas.Font().Assign(Font());
    const long double lineHeight = canvas.TextHeight("W") / printer_->YFactor();
    using P = TBkPrintableSize;
    PrintToCanvas(canvas, Size()->GetValue(P::ixLeft) + ofsX, Size()->GetValue(P::ixTop) + ofsY,
                  Size()->GetValue(P::ixWidth), Size()->GetValue(P::ixHeight), lineHeight,
                  autoStretch_);
}

void TBkLabelBase::PrintToCanvas(classlib::TCanvas& canvas, long double x, long double y,
                                 long double width, long double height, long double lineHeight,
                                 bool canExpand) {
    using P = TBkPrintableSize;
    TBkPrinter* printer = printer_;
    if (!printer || !parentReport_)
        return;
    ExportingControlName = Name();
    // Formatting can change the width of an auto-sized text. The width passed in is kept to work
    // out where its right edge or centre was.
    const long double passedWidth = width;
    // 2. The program's change of this instance's text.
    std::string savedCaption;
    bool captionChanged = false;
    if (onPrint_) {
        // The handler works on a copy, and the text is put back at the end. Each call, including
        // one that continues a long text, therefore hands the handler the same starting text.
        savedCaption = printCaption_;
        std::string value = printCaption_;
        runOnPrint(value);
        // The handler may have changed the font or size of the control, so the canvas font, the
        // height and the line height are all taken afresh.
        canvas.Font().Assign(Font());
        height = Size()->GetValue(P::ixHeight);
        lineHeight = canvas.TextHeight("W") / printer->YFactor();
        if (value != printCaption_) {
            printCaption_ = value;
            FormatLines();
            captionChanged = true;
        }
    }
    // 3.
    FormatLines();
    // Read after FormatLines, which may have resized an auto-sized control.
    width = Size()->GetValue(P::ixWidth);
    long double growth = 0;
    // 4. and 5. The background.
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
        request.Height = printer->YPos(Size()->GetValue(P::ixHeight) + growth);
        // The shape belongs to this block and is destroyed at its end, so the pointer given to the
        // filter is good only during AcceptGraphic.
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
    // 6. The text starts inside a drawn top or left frame side.
    if (Frame()->AnyFrame()) {
        const long double w = frameWidthNative(*Frame());
        if (Frame()->DrawTop())
            y += w;
        if (Frame()->DrawLeft())
            x += w;
    }
    // 7.
    const classlib::TRect rect(0, 0, printer->XSize(width), printer->YSize(lineHeight));
    const TAlignment align = effectiveAlignment();
    // The extra unit keeps rounding from costing the last line: three lines of 17 need 51 and
    // still fit a height of 50.
    long double lowerLimit = y + height + 1;
    long double curY = y;
    // 8. An auto-sized text keeps its right or centre point where it was.
    long double textX = x;
    if (autoSize_) {
        // If the passed width was 300 and the text now needs 200, right alignment moves the start
        // by 100. The 200 added further down brings the anchor to x + 300, the old right edge.
        // Centring gives 50 plus 100, the old centre.
        if (alignment_ == TAlignment::taRightJustify)
            textX = x - (width - passedWidth);
        else if (alignment_ == TAlignment::taCenter)
            textX = x - (width - passedWidth) / 2;
    }
    // 9.
    canvas.SetBkMode(classlib::TRANSPARENT);
    uint32_t options = 0;
    uint32_t flags = 0;
    if (UseRightToLeftReading()) {
        options |= classlib::ETO_RTLREADING;
        flags += classlib::TA_RTLREADING;
    }
    switch (align) {
    case TAlignment::taLeftJustify:
        canvas.SetTextAlign(flags);
        break;
    case TAlignment::taRightJustify:
        canvas.SetTextAlign(flags + classlib::TA_RIGHT);
        // With TA_RIGHT the text runs leftwards from its anchor, so the anchor moves to the right
        // edge; for centred text it moves to the middle.
        textX += width;
        break;
    case TAlignment::taCenter:
        canvas.SetTextAlign(flags + classlib::TA_CENTER);
        textX += width / 2;
        break;
    }
    // 10. and 11.
    if (PrintFinished())
        currentLine_ = 0;
    // Null when the label stands on something other than a band. The text then cannot grow beyond
    // its own height.
    auto* band = dynamic_cast<TBkCustomBand*>(Parent());
    bool expanded = false;
    // Tells whether one more line fits and, if it does not, tries to make the band one line
    // taller. It changes growth and lowerLimit, so it is more than a test and must be called once
    // per line.
    auto canPrint = [&] {
        if (lowerLimit >= curY + lineHeight)
            return true;
        if (!canExpand || !band || !band->CanExpand(lineHeight))
            return false;
        // Remembered so that only the newly gained strip is filled. Filling the whole background
        // again would wipe out the lines already printed.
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
    while (currentLine_ < static_cast<int>(formatted_.size()) && canPrint()) {
        printLine(canvas, formatted_[static_cast<size_t>(currentLine_)], textX, curY, options,
                  rect);
        curY += lineHeight;
        ++currentLine_;
    }
    // 12.
    SetPrintFinished(!(currentLine_ < static_cast<int>(formatted_.size()) && autoStretch_));
    canvas.SelectClipRgn(nullptr);
    if (captionChanged)
        printCaption_ = savedCaption;
    // 13.
    if ((printingToCanvas() || exporting()) && Frame()->AnyFrame()) {
        const long double w = frameWidthNative(*Frame());
        // Drawn after the text and background so that they cannot cover it. The bottom edge
        // includes growth, so the frame also encloses lines gained by stretching.
        Frame()->PaintIt(canvas,
                         classlib::TRect(printer->XPos(x - w), printer->YPos(y - w),
                                         printer->XPos(x + width),
                                         printer->YPos(y + Size()->GetValue(P::ixHeight) + growth)),
                         printer->XFactor(), printer->YFactor());
    }
}

void TBkLabelBase::printLine(classlib::TCanvas& canvas, const std::string& line, long double x,
                             long double curY, uint32_t options, const classlib::TRect& rect) {
    // An export filter receives blank lines too, while the canvas branch below skips them. The
    // filter is given the alignment with each line, whereas the canvas had it set beforehand.
    if (exporting()) {
        if (fullJustify_)
            printJustified(canvas, line, x, curY, options, rect);
        else
            parentReport_->ExportFilter()->TextOut(x, curY, &Font(), Color(), effectiveAlignment(),
                                                   line);
        return;
    }
    if (!printingToCanvas() || line.empty())
        return;
    if (fullJustify_)
        printJustified(canvas, line, x, curY, options, rect);
    else
        canvas.ExtTextOut(printer_->XPos(x), printer_->YPos(curY), options, &rect, line);
}

void TBkLabelBase::printJustified(classlib::TCanvas& canvas, const std::string& line, long double x,
                                  long double curY, uint32_t options, const classlib::TRect& rect) {
    const std::vector<std::string> words = justifyWords(line);
    // Asking for the position of a large value and dividing afterwards keeps the rounding to whole
    // pixels from distorting the factor.
    const long double scale = printer_->YPos(100000) / 100000.0L / 0.37795L;
    const long double available = Width() * scale;
    const long double space = canvas.TextWidth(" ");
    long double total = 0;
    for (const std::string& w : words)
        total += canvas.TextWidth(w);
    long double gap = space;
    // Spreads the spare width over the gaps: 500 available, three words of 380 in total, gives
    // (500 - 380) / 2 = 60. A single word, or words that already fill the width, keep the ordinary
    // space, which also avoids dividing by zero.
    if (words.size() > 1 && total < available)
        gap = (available - total) / static_cast<long double>(words.size() - 1);
    // Limits how far a short line, such as the last of a paragraph, is pulled apart. A gap of 60
    // with a space of 10 counts as 6, so with a limit of 5 the line is printed with ordinary
    // spaces.
    if (space > 0 && gap / space > maxBreakChars_)
        gap = space;
    // Kept as a fraction and rounded only when a word is drawn. With a gap of 10.4, five gaps add
    // up to 52 instead of the 50 that rounding each one would give.
    long double x1 = printer_->XPos(x);
    const int y1 = printer_->YPos(curY);
    for (const std::string& w : words) {
        if (exporting())
            // Unrounded: the filter places the word on the same pixel as the canvas does.
            parentReport_->ExportFilter()->TextOut(x1 / 0.37795L, curY, &Font(), Color(),
                                                   effectiveAlignment(), w);
        else
            canvas.ExtTextOut(static_cast<int>(std::lround(x1)), y1, options, &rect, w);
        x1 += canvas.TextWidth(w) + gap;
    }
}

// ---------------------------------------------------------------- design view

void TBkLabelBase::PaintToCanvas(classlib::TCanvas& canvas, const classlib::TRect& r,
                                 int lineHeight) {
    FormatLines();
    if (!Transparent()) {
        canvas.Brush().SetStyle(classlib::TBrushStyle::bsSolid);
        canvas.Brush().SetColor(Color());
        canvas.FillRect(r);
    }
    int x = r.Left;
    int y = r.Top;
    // The frame width in points becomes zoomed screen pixels: 3 points at 96 pixels per inch are
    // 4, and 2 at a zoom of 50.
    const int w = static_cast<int>(
        std::lround(GetZoom() * (Frame()->Width() / 72.0 * classlib::ScreenPixelsPerInch) / 100));
    if (Frame()->DrawTop() && w > 0)
        y += w;
    if (Frame()->DrawLeft())
        x += w;
    canvas.SetBkMode(classlib::TRANSPARENT);
    switch (effectiveAlignment()) {
    case TAlignment::taLeftJustify:
        canvas.SetTextAlign(classlib::TA_LEFT);
        break;
    case TAlignment::taRightJustify:
        canvas.SetTextAlign(classlib::TA_RIGHT);
        x = r.Right;
        break;
    case TAlignment::taCenter:
        canvas.SetTextAlign(classlib::TA_CENTER);
        x = (r.Left + r.Right) / 2;
        break;
    }
    // The row comes from the index, so a blank line still takes up its height although nothing is
    // drawn for it.
    for (size_t i = 0; i < formatted_.size(); ++i)
        if (!formatted_[i].empty())
            canvas.TextOut(x, y + static_cast<int>(i) * lineHeight, formatted_[i]);
    // The alignment stays on the canvas after this call, so it is set back to left for whatever
    // draws there next.
    canvas.SetTextAlign(classlib::TA_LEFT);
}

void TBkLabelBase::Paint() {
    if (isPrinting_)
        return;
    classlib::TCanvas& c = Canvas();
    c.Font().Assign(Font());
    // The zoom goes into the canvas font only. Changing the label's own font would alter the
    // design and run FontChanged; at zoom 150 a 10 point font is painted at 15 and remains 10 in
    // the label.
    const int zoomed = static_cast<int>(std::lround(Font().Size() * GetZoom() / 100.0));
    if (zoomed != c.Font().Size())
        c.Font().SetSize(zoomed);
    TBkPrintable::Paint();
    PaintToCanvas(c, classlib::TRect(0, 0, Width(), Height()), c.TextHeight("W"));
    PaintCorners(c);
}

} // namespace report
