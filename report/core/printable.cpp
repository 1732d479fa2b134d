/*
 * Keeps a printable control's place and size as stored values and derives its pixel bounds from
 * them. A change from outside enters TBkPrintable::SetBounds in pixels, is converted by the size
 * object's SetValue, and comes back through SetParentSizes to SetBounds, where a flag makes the
 * second pass move the widget only. While a form is loading the pixel bounds are set aside, and
 * Loaded fills in those still missing. SetParent must supply units, report and zoom before
 * positions are converted. AlignIt and the size object each hold a flag that stops the two from
 * calling each other without end.
 */
#include "report/core/printable.h"

#include "report/core/bands.h"
#include "report/core/printer.h"
#include "report/core/report.h"

#include <QGuiApplication>
#include <QScreen>
#include <mutex>

namespace report {

namespace {

// The values fill TBkDesignColors by position, so a field added or moved in the struct has to be
// matched here and in loColors.
TBkDesignColors hiColors() {
    using classlib::TPenStyle;
    return {TPenStyle::psSolid, TPenStyle::psSolid, 0xF9F9F9, 0xF0F0F0,
            "Small Fonts",      0x707070,           6,        TPenStyle::psDot,
            0xFF8080,           TPenStyle::psDot,   0x606060};
}

TBkDesignColors loColors() {
    using classlib::TPenStyle;
    return {TPenStyle::psDot, TPenStyle::psSolid, 0xC0C0C0, 0xC0C0C0,
            "Small Fonts",    0xC0C0C0,           6,        TPenStyle::psDash,
            0x808080,         TPenStyle::psSolid, 0x808080};
}

// Held while designColors is chosen or replaced, so that two first callers on different threads do
// not both fill it.
std::mutex colorsMutex;
// Empty until the first request or an explicit choice. A set chosen beforehand keeps
// BkDesignColors from looking at the screen.
std::optional<TBkDesignColors> designColors;

} // namespace

// The choice is made once and kept: a later change of screen alters nothing until one of the two
// setters is called.
const TBkDesignColors& BkDesignColors() {
    std::lock_guard lock(colorsMutex);
    if (!designColors) {
        // The screen's colour count: above 256 (or unknown) the fine set.
        const QScreen* screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
        // A depth of 8 bits is 256 colours and takes the low set; 16 or 24 bits take the fine one.
        designColors = !screen || screen->depth() > 8 ? hiColors() : loColors();
    }
    return *designColors;
}

void SetBkHiColor() {
    std::lock_guard lock(colorsMutex);
    designColors = hiColors();
}

void SetBkLoColor() {
    std::lock_guard lock(colorsMutex);
    designColors = loColors();
}

// ---------------------------------------------------------------- TBkPrintableSize

TBkPrintableSize::TBkPrintableSize(TBkPrintable* owner) : owner_(owner) {}

// Looked up at each call, since the control may have moved to another parent. The size's own zoom_
// serves when there is no owner or the owner does not sit on a panel.
int TBkPrintableSize::effectiveZoom() const {
    // Pixel values read and written are those of the design view, at the zoom of the panel
    // the control sits on.
    if (owner_)
        if (auto* panel = dynamic_cast<TBkBasePanel*>(owner_->Parent()))
            return panel->Zoom();
    return zoom_;
}

// An index outside the four gives 0. In pixels, a stored 254 (25.4 mm) with resolution_ 96 at zoom
// 50 gives 254 / (254 / 96) * 50 / 100 = 48.
long double TBkPrintableSize::GetValue(int index) const {
    if (index < 0 || index > ixWidth)
        return 0;
    const bool horizontal = index == ixLeft || index == ixWidth;
    const long double v = values_[static_cast<size_t>(index)];
    if (GetUnits() != TBkUnit::Pixels)
        return LoadUnit(GetUnits(), horizontal, v);
    return v / (254.0L / resolution_) * effectiveZoom() / 100;
}

// The inverse of GetValue: 48 pixels at resolution_ 96 and zoom 50 are stored as 254. An index out
// of range stores nothing, but the owner's bounds are still refreshed.
void TBkPrintableSize::SetValue(int index, long double value) {
    if (index >= 0 && index <= ixWidth) {
        const bool horizontal = index == ixLeft || index == ixWidth;
        long double native;
        if (GetUnits() != TBkUnit::Pixels) {
            native = SaveUnit(GetUnits(), horizontal, value);
        } else {
            const int zoom = effectiveZoom();
            // A zoom of 0 stores 0 instead of dividing by it.
            native = zoom == 0 ? 0 : value * (254.0L / resolution_) * 100 / zoom;
        }
        values_[static_cast<size_t>(index)] = native;
    }
    SetParentSizes();
}

// Each of the four calls pushes bounds to the owner, which therefore passes through three
// intermediate shapes before the last one.
void TBkPrintableSize::SetValues(long double height, long double left, long double top,
                                 long double width) {
    SetValue(ixHeight, height);
    SetValue(ixLeft, left);
    SetValue(ixTop, top);
    SetValue(ixWidth, width);
}

// Copies the stored numbers without a trip through units or zoom, so nothing is rounded, and moves
// the owner once.
void TBkPrintableSize::SetNativeValues(const TBkPrintableSize& other) {
    values_ = other.values_;
    SetParentSizes();
}

// Fills the stored values and does not itself call SetParentSizes, unlike the setters.
void TBkPrintableSize::ReadValues(classlib::TReader& reader) {
    ReadFloatList(reader, values_);
}

void TBkPrintableSize::WriteValues(classlib::TWriter& writer) {
    WriteFloatList(writer, values_);
}

void TBkPrintableSize::SetParentSizes() {
    if (!owner_)
        return;
    // While this is set, TBkPrintable::SetBounds takes the pixels as they are. Without it the
    // rounded pixels would be converted back into values_, losing precision, and SetValue would
    // call here again.
    parentUpdating_ = true;
    // Clears the flag on every way out, an exception from SetBounds included.
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{parentUpdating_};
    // Pixels are asked for whatever the current unit is; the second argument tells a horizontal
    // measure from a vertical one.
    owner_->SetBounds(BkRound(LoadUnit(TBkUnit::Pixels, true, values_[ixLeft])),
                      BkRound(LoadUnit(TBkUnit::Pixels, false, values_[ixTop])),
                      BkRound(LoadUnit(TBkUnit::Pixels, true, values_[ixWidth])),
                      BkRound(LoadUnit(TBkUnit::Pixels, false, values_[ixHeight])));
}

// ---------------------------------------------------------------- TBkPrintableEditor

TBkPrintableEditor::~TBkPrintableEditor() = default;

const QMetaObject* TBkPrintableEditor::GetPrintableClass() {
    return &TBkPrintable::staticMetaObject;
}

// ---------------------------------------------------------------- TBkPrintable

namespace {
// The base editor edits nothing and shows nothing.
class TBkPlainPrintableEditor : public TBkPrintableEditor {
public:
    using TBkPrintableEditor::TBkPrintableEditor;
    void SetValue(const std::string&) override {}
    bool ShowEditor() override { return false; }
};
} // namespace

TBkPrintable::TBkPrintable(classlib::TComponent* owner)
    : TBkControl(owner), size_(std::make_unique<TBkPrintableSize>(this)),
      frame_(std::make_unique<TBkFrame>()) {
    frame_->SetParent(this);
    SetColor(classlib::clWhite);
    // The base's version is called by name, so the widget gets 10 by 10 pixels while the stored
    // values keep their initial 20.
    TBkControl::SetBounds(Left(), Top(), 10, 10);
}

TBkPrintable::~TBkPrintable() {
    // Runs in the destructor's body, where size_ and frame_ still exist.
    Destroying();
}

// Gives a maker, not an editor: the caller owns each editor it makes, and a derived class changes
// the kind by overriding this.
TBkPrintableEditorClass TBkPrintable::GetEditorClass() {
    return [](TBkPrintable* p) { return std::make_unique<TBkPlainPrintableEditor>(p); };
}

// Copies the content of the given frame, which stays the caller's. Null or the control's own frame
// only causes a redraw.
void TBkPrintable::SetFrame(TBkFrame* frame) {
    if (frame && frame != frame_.get())
        frame_->Assign(*frame);
    Redraw();
}

// Numbers are carried over in each object's current unit: a 5 read in the source's unit is stored
// as 5 in this one's. SetNativeValues is the copy that ignores units.
void TBkPrintable::SetSize(TBkPrintableSize* size) {
    if (!size || size == size_.get())
        return;
    for (int i = 0; i <= TBkPrintableSize::ixWidth; ++i)
        size_->SetValue(i, size->GetValue(i));
}

void TBkPrintable::SetZoom(int value) {
    size_->SetZoom(value);
    size_->FixZoom();
}

// The alignment is remembered even when AlignToBand is off, and takes effect once that is switched
// on.
void TBkPrintable::SetAlignment(TAlignment value) {
    alignment_ = value;
    if (alignToBand_)
        AlignIt();
    Redraw();
}

// Switching it off leaves the control where it stands, as AlignIt then returns at once.
void TBkPrintable::SetAlignToBand(bool value) {
    alignToBand_ = value;
    AlignIt();
}

// There is no field for this: transparency is the absence of csOpaque in the control style, so
// both must be changed through that bit.
bool TBkPrintable::Transparent() const {
    return !(ControlStyle() & classlib::csOpaque);
}

void TBkPrintable::SetTransparent(bool value) {
    if (value == Transparent())
        return;
    SetControlStyle(value ? ControlStyle() & ~classlib::csOpaque
                          : ControlStyle() | classlib::csOpaque);
    Redraw();
}

void TBkPrintable::AlignIt() {
    if (!alignToBand_ || alignUpdating_)
        return;
    // SetBounds calls AlignIt while this is down, so a move made here would otherwise start
    // another alignment.
    alignUpdating_ = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{alignUpdating_};
    // Null when the parent is no band. Left alignment needs no band width and still works; right
    // and centre then leave the position alone.
    auto* band = dynamic_cast<TBkCustomBand*>(Parent());
    switch (alignment_) {
    case TAlignment::taLeftJustify:
        SetLeft(0);
        break;
    case TAlignment::taRightJustify:
        if (band)
            SetLeft(band->Width() - Width());
        break;
    case TAlignment::taCenter:
        if (band)
            SetLeft((band->Width() - Width()) / 2);
        break;
    }
}

void TBkPrintable::SetBounds(int left, int top, int width, int height) {
    // The call comes from SetParentSizes: the stored values are already the new ones, so only the
    // widget moves and the report is marked as changed.
    if (size_->ParentUpdating()) {
        TBkControl::SetBounds(left, top, width, height);
        if (parentReport_)
            parentReport_->Modify();
    } else if (IsLoading()) {
        // Only what the stream sets: Top read after Left must not take back the old Left.
        if (left != 0 && left != Left())
            loadedLeft_ = left;
        if (top != 0 && top != Top())
            loadedTop_ = top;
        if (width != 0 && width != Width())
            loadedWidth_ = width;
        if (height != 0 && height != Height())
            loadedHeight_ = height;
    } else {
        // The arguments are pixels, so the size object is switched to that unit for the four calls
        // and back afterwards. Each SetValue re-enters this method through the first branch; the
        // arguments are copies and are not disturbed by it.
        size_->SetPixels();
        size_->SetValue(TBkPrintableSize::ixHeight, height);
        size_->SetValue(TBkPrintableSize::ixWidth, width);
        size_->SetValue(TBkPrintableSize::ixTop, top);
        size_->SetValue(TBkPrintableSize::ixLeft, left);
        size_->RestoreUnit();
    }
    // Comes last because a new width changes where a right-aligned or centred control has to
    // stand.
    if (alignToBand_ && !alignUpdating_)
        AlignIt();
}

// Runs the size object's own Loaded first. A bound set aside while loading is used only where the
// pixel bound is still 0 after that, so a geometry already in place is kept.
void TBkPrintable::Loaded() {
    TBkControl::Loaded();
    size_->Loaded();
    if (Left() == 0 && loadedLeft_ != 0)
        SetLeft(loadedLeft_);
    if (Top() == 0 && loadedTop_ != 0)
        SetTop(loadedTop_);
    if (Width() == 0 && loadedWidth_ != 0)
        SetWidth(loadedWidth_);
    if (Height() == 0 && loadedHeight_ != 0)
        SetHeight(loadedHeight_);
}

// The base call comes first because effectiveZoom asks for the parent. Units, report and zoom
// follow, and the position is set last so that it is converted with all three. A parent that is
// neither report nor band leaves them as they were.
void TBkPrintable::SetParent(QWidget* parent) {
    TBkControl::SetParent(parent);
    if (auto* report = dynamic_cast<TCustomBriskRep*>(parent)) {
        size_->SetUnits(report->GetUnits());
        parentReport_ = report;
        size_->SetParentReport(report);
        SetZoom(report->Zoom());
        SetTop(Top());
        SetLeft(Left());
    } else if (auto* band = dynamic_cast<TBkCustomBand*>(parent)) {
        size_->SetUnits(band->GetUnits());
        // A band may not belong to a report yet; its units are taken all the same, and report and
        // zoom stay.
        if (TCustomBriskRep* report = band->ParentReport()) {
            parentReport_ = report;
            size_->SetParentReport(report);
            SetZoom(report->Zoom());
        }
        SetTop(Top());
        SetLeft(Left());
    }
}

// The control and its size object must name the same report, so this is changed in both together.
void TBkPrintable::SetParentReport(TCustomBriskRep* report) {
    parentReport_ = report;
    size_->SetParentReport(report);
}

// The printer is looked up once for the run and is null without a report, in which case Print
// draws nothing. The flag also keeps Paint from drawing the design view meanwhile.
void TBkPrintable::Prepare() {
    isPrinting_ = true;
    printer_ = parentReport_ ? parentReport_->ReportPrinter() : nullptr;
}

// Needs a printer, and sizes read in the same 0.1 mm as the offsets. Right and bottom are rounded
// from the full sums, not from a rounded width: a control at 10 that is 20 wide ends on the same
// pixel where its neighbour at 30 begins.
classlib::TRect TBkPrintable::PrintRect(int ofsX, int ofsY) const {
    using P = TBkPrintableSize;
    const long double left = size_->GetValue(P::ixLeft);
    const long double top = size_->GetValue(P::ixTop);
    return classlib::TRect(printer_->XPos(ofsX + left), printer_->YPos(ofsY + top),
                           printer_->XPos(ofsX + left + size_->GetValue(P::ixWidth)),
                           printer_->YPos(ofsY + top + size_->GetValue(P::ixHeight)));
}

// The base prints its frame and nothing else. The printer is tested here because PrintRect uses it
// without asking.
void TBkPrintable::Print(int ofsX, int ofsY) {
    if (!parentReport_ || !parentReport_->PrintToCanvas() || !frame_->AnyFrame() || !printer_ ||
        !printer_->Canvas())
        return;
    frame_->PaintIt(*printer_->Canvas(), PrintRect(ofsX, ofsY), printer_->XFactor(),
                    printer_->YFactor());
}

void TBkPrintable::BkNotification(QObject*, TBkNotifyOperation operation) {
    if (operation == TBkNotifyOperation::bkBandSizeChange)
        AlignIt();
}

void TBkPrintable::UnPrepare() {
    // The printer pointer stays; only painting in the design view is let through again.
    isPrinting_ = false;
}

// Leaves the caller's height untouched, so a control that does not grow asks for nothing more.
void TBkPrintable::GetExpandedHeight(long double&) {}

void TBkPrintable::GetFieldString(std::string&) {}

// Compares class names, which spares this base the headers of its descendants. Renaming one of the
// four classes means renaming it here too.
bool TBkPrintable::ExpandsBand() const {
    for (const char* name : {"TBkDBText", "TBkDBImage", "TBkMemo", "TBkCustomRichText"})
        if (InheritsFrom(name))
            return true;
    return false;
}

// Uses the widget's real pixels. The last pixel is at w - 1, so with w = 100 the right-hand
// corners run from 96 to 99.
void TBkPrintable::PaintCorners(classlib::TCanvas& c) {
    const int w = QWidget::width(), h = QWidget::height();
    c.Pen().SetColor(classlib::clBlack);
    c.Pen().SetWidth(1);
    c.Pen().SetStyle(classlib::TPenStyle::psSolid);
    c.Polyline({{0, 3}, {0, 0}, {3, 0}});
    c.Polyline({{0, h - 4}, {0, h - 1}, {3, h - 1}});
    c.Polyline({{w - 4, 0}, {w - 1, 0}, {w - 1, 3}});
    c.Polyline({{w - 4, h - 1}, {w - 1, h - 1}, {w - 1, h - 4}});
}

void TBkPrintable::Paint() {
    if (isPrinting_)
        return;
    classlib::TCanvas& c = Canvas();
    const classlib::TRect client = ClientRect();
    if (!Transparent()) {
        c.Brush().SetStyle(classlib::TBrushStyle::bsSolid);
        c.Brush().SetColor(classlib::clWhite);
        c.FillRect(client);
    }
    PaintCorners(c);
    // Pixels per 0.1 mm at the current zoom: at 96 pixels per inch and zoom 50 it is 96 / 254 * 50
    // / 100, about 0.189.
    const long double factor = GetZoom() * (classlib::ScreenPixelsPerInch / 254.0L) / 100;
    // The client rectangle's right and bottom lie one past the last pixel; without the - 1 those
    // frame lines would fall outside the control.
    frame_->PaintIt(c,
                    classlib::TRect(client.Left, client.Top, client.Right - 1, client.Bottom - 1),
                    factor, factor);
}

} // namespace report
