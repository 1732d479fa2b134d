/*
 * Gives report bands, the strips on which printable controls sit, their behaviour in the designer
 * and in print. A band joins a report in SetParent, which adds it to the report's band list and
 * hands it zoom and font; later size changes go through size_, so that the stored size and the
 * control agree. Print runs the events, makes room on the page, prints the printables and moves
 * the report's CurrentY on. Bands share the report's CurrentX, CurrentY and DetailOpenedColumn,
 * while Expanded holds a band's growth during a print.
 */
#include "report/core/bands.h"

#include "classlib/component/class_registry.h"
#include "classlib/component/typinfo.h"
#include "platform/dialogs.h"
#include "platform/text_codec.h"
#include "report/core/controllers.h"
#include "report/core/engine_texts.h"
#include "report/core/export_filter.h"
#include "report/core/printable.h"
#include "report/core/printer.h"
#include "report/core/report.h"
#include "report/core/report_events.h"
#include "report/core/report_services.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace report {

namespace {

// 96 pixels per inch over 254 tenths of a millimetre.
constexpr long double pixelsPerNative = 0.377952755905L;

bool isPageBand(TBkBandType t) {
    return t == rbTitle || t == rbPageHeader || t == rbPageFooter || t == rbOverlay;
}

void circularLink(const classlib::TComponent* c) {
    if (c->IsDesigning())
        platform::ShowMessage(platform::fromAnsi(BkLoadStr(SBkCircularLinking)));
}

// Looks at direct children alone and returns a list of its own, so a caller may change the panel's
// controls while it walks the result, as long as the printables themselves live on.
std::vector<TBkPrintable*> printablesOf(const TBkControl* panel) {
    std::vector<TBkPrintable*> out;
    for (TBkControl* c : panel->Controls())
        if (auto* p = dynamic_cast<TBkPrintable*>(c))
            out.push_back(p);
    return out;
}

} // namespace

// The result is an int so that -1 can mean no band; index 5 falls under this too.
int BandTypeOfIndex(int index) {
    switch (index) {
    case 1:
        return rbTitle;
    case 2:
        return rbPageHeader;
    case 3:
        return rbColumnHeader;
    case 4:
        return rbDetail;
    case 6:
        return rbPageFooter;
    case 7:
        return rbSummary;
    default:
        return -1;
    }
}

std::string UniqueName(classlib::TComponent* owner, const std::string& base) {
    for (int i = 1;; ++i) {
        std::string name = base + std::to_string(i);
        if (!owner || !owner->FindComponent(name))
            return name;
    }
}

// ---------------------------------------------------------------- TBkBasePanel

TBkBasePanel::TBkBasePanel(classlib::TComponent* owner)
    : TBkControl(owner), frame_(std::make_unique<TBkFrame>()) {
    frame_->SetParent(this);
}

TBkBasePanel::~TBkBasePanel() {
    Destroying();
}

void TBkBasePanel::SetFrame(TBkFrame* frame) {
    if (frame && frame != frame_.get())
        frame_->Assign(*frame);
    Redraw();
}

void TBkBasePanel::SetZoom(int value) {
    if (value == 0)
        return;
    zoom_ = value;
    // Walks a copy of the list, so changes to Controls() during the calls do not upset the loop.
    for (TBkControl* c : std::vector<TBkControl*>(Controls())) {
        if (auto* p = dynamic_cast<TBkPrintable*>(c))
            p->SetZoom(value);
        else if (auto* panel = dynamic_cast<TBkBasePanel*>(c))
            panel->SetZoom(value);
    }
}

void TBkBasePanel::PaintRuler(TBkUnit unit) {
    const TBkDesignColors& colors = BkDesignColors();
    classlib::TCanvas& c = Canvas();
    // Numbers are written on the report itself; on bands the same grid goes without them.
    const bool labels = dynamic_cast<TCustomBriskRep*>(this) != nullptr;
    c.Font().SetName(colors.RulerFontName);
    c.Font().SetSize(colors.RulerFontSize);
    c.Font().SetColor(colors.RulerTextColor);
    c.Brush().SetStyle(classlib::TBrushStyle::bsClear);
    c.Pen().SetColor(0xC0C0C0);
    c.Pen().SetWidth(1);
    auto grid = [&](bool major) {
        c.Pen().SetStyle(major ? colors.FourthGridLineStyle : colors.GridLineStyle);
        c.Pen().SetColor(major ? colors.FourthGridLineColor : colors.GridLineColor);
    };
    auto lines = [&](long double step, int every, int minorZoom, auto label) {
        // A step of zero or less would keep the loops below from ever ending.
        if (step <= 0)
            return;
        int n = 0;
        for (long double x = 0; x < Width(); x += step, ++n) {
            const bool major = n % every == 0;
            if (!major && zoom_ <= minorZoom)
                continue;
            grid(major);
            c.MoveTo(BkRound(x), 0);
            c.LineTo(BkRound(x), Height());
            if (major && labels && n > 0)
                label(n / every, BkRound(x));
        }
        n = 0;
        for (long double y = 0; y < Height(); y += step, ++n) {
            const bool major = n % every == 0;
            if (!major && zoom_ <= minorZoom)
                continue;
            grid(major);
            c.MoveTo(0, BkRound(y));
            c.LineTo(Width(), BkRound(y));
        }
    };
    const long double perInch = classlib::ScreenPixelsPerInch * zoom_ / 100.0L;
    switch (unit) {
    case TBkUnit::Inches:
        lines(perInch / 4, 4, 49,
              [&](int inch, int x) { c.TextOut(x + 2, 1, std::to_string(inch)); });
        break;
    case TBkUnit::MM:
        lines(perInch / 25.4L * 5, 2, 59, [&](int cm, int x) {
            if (zoom_ > 59)
                c.TextOut(x + 2, 1, std::to_string(cm));
        });
        break;
    case TBkUnit::Characters: {
        // Character measures of the ruler's font size, without zoom.
        const long double s = std::max(1, rulerFontSize_);
        // With font size 10 and 96 pixels per inch a character is about 11.9 pixels wide and a
        // line about 21.6 high, which puts the vertical lines, one for ten characters, about 119
        // apart. The lower bound of 1 on the size prevents a division by zero.
        const long double charWidth = 800 / (2.54L * s) * classlib::ScreenPixelsPerInch / 254;
        const long double lineHeight = 1453 / (2.54L * s) * classlib::ScreenPixelsPerInch / 254;
        c.Pen().SetStyle(classlib::TPenStyle::psDot);
        c.Pen().SetColor(colors.GridLineColor);
        int n = 1;
        for (long double x = 10 * charWidth; x < Width(); x += 10 * charWidth, ++n) {
            c.MoveTo(BkRound(x), 0);
            c.LineTo(BkRound(x), Height());
            if (labels)
                c.TextOut(BkRound(x) + 2, 1, std::to_string(10 * n));
        }
        n = 1;
        for (long double y = lineHeight; y < Height(); y += lineHeight, ++n) {
            c.MoveTo(0, BkRound(y));
            c.LineTo(Width(), BkRound(y));
            if (labels)
                c.TextOut(1, BkRound(y) + 1, std::to_string(n));
        }
        break;
    }
    default:
        break;
    }
}

void TBkBasePanel::PrepareComponents() {
    for (TBkControl* c : std::vector<TBkControl*>(Controls())) {
        if (auto* p = dynamic_cast<TBkPrintable*>(c))
            p->Prepare();
        else if (auto* panel = dynamic_cast<TBkBasePanel*>(c))
            panel->PrepareComponents();
    }
}

void TBkBasePanel::UnprepareComponents() {
    for (TBkControl* c : std::vector<TBkControl*>(Controls())) {
        if (auto* p = dynamic_cast<TBkPrintable*>(c))
            p->UnPrepare();
        else if (auto* panel = dynamic_cast<TBkBasePanel*>(c))
            panel->UnprepareComponents();
    }
}

void TBkBasePanel::Paint() {
    classlib::TCanvas& c = Canvas();
    c.Brush().SetStyle(classlib::TBrushStyle::bsSolid);
    c.Brush().SetColor(Enabled() ? Color() : 0xC0C0C0);
    c.FillRect(ClientRect());
    c.Brush().SetStyle(classlib::TBrushStyle::bsClear);
}

// ---------------------------------------------------------------- TBkCustomBand

TBkCustomBand::TBkCustomBand(classlib::TComponent* owner)
    : TBkBasePanel(owner), size_(std::make_unique<TBkBandSize>(this)) {
    SetColor(classlib::clWhite);
    // Calls the base version to bypass the band's own SetBounds. The height 40 is also the value
    // by which SetBounds and Loaded recognise a height that has not been changed.
    TBkControl::SetBounds(Left(), Top(), Width(), 40);
}

TBkCustomBand::~TBkCustomBand() {
    Destroying();
    if (auto* report = dynamic_cast<TCustomBriskRep*>(Parent()))
        report->RemoveBand(this);
}

std::string TBkCustomBand::BandTypeName() const {
    return BkLoadStr(BandTypeNameId(bandType_));
}

std::string TBkCustomBand::BandComponentName() const {
    return BkLoadStr(BandComponentNameId(bandType_));
}

void TBkCustomBand::SetParentReport(TCustomBriskRep* report) {
    parentReport_ = report;
    size_->SetParentReport(report);
    for (TBkPrintable* p : printablesOf(this))
        p->SetParentReport(report);
}

void TBkCustomBand::SetBandType(TBkBandType value) {
    if (value == bandType_)
        return;
    bandType_ = value;
    if (parentReport_ && !IsLoading()) {
        parentReport_->RebuildBandList();
        parentReport_->SetBandValues();
    }
    Redraw();
}

// A child band counts as the type of the first band above it that is no child: a child of a child
// of a detail band gives rbDetail. The set of visited bands ends the walk if the links form a
// loop; a chain without such an ancestor gives the band's own type.
TBkBandType TBkCustomBand::LayoutType() const {
    const TBkCustomBand* b = this;
    std::set<const TBkCustomBand*> seen;
    while (b && b->bandType_ == rbChild && seen.insert(b).second) {
        auto* child = dynamic_cast<const TBkChildBand*>(b);
        b = child ? child->ParentBand() : nullptr;
    }
    return b ? b->bandType_ : bandType_;
}

void TBkCustomBand::SetTransparentBand(bool v) {
    transparentBand_ = v;
    Redraw();
}

void TBkCustomBand::SetParentFont(bool v) {
    parentFont_ = v;
    if (v)
        if (auto* parent = dynamic_cast<classlib::TCustomControl*>(Parent())) {
            // FontChanged may clear parentFont_ while the font is being assigned, so the flag is
            // put back afterwards.
            const bool keep = parentFont_;
            Font().Assign(parent->Font());
            parentFont_ = keep;
        }
}

void TBkCustomBand::FontChanged() {
    TBkBasePanel::FontChanged();
    // A font of its own: the band no longer follows its parent's.
    if (auto* parent = dynamic_cast<classlib::TCustomControl*>(Parent()))
        if (!(Font().logFont() == parent->Font().logFont() &&
              Font().Color() == parent->Font().Color()))
            parentFont_ = false;
}

bool TBkCustomBand::IsPropertyStored(std::string_view name) const {
    if (classlib::SameText(name, "Font"))
        return !parentFont_;
    return TBkBasePanel::IsPropertyStored(name);
}

void TBkCustomBand::SetBandSize(TBkBandSize* size) {
    if (!size || size == size_.get())
        return;
    // Value 0 is the height and value 1 the width; the band keeps its own size object and takes
    // over just these two.
    size_->SetValue(0, size->GetValue(0));
    size_->SetValue(1, size->GetValue(1));
}

void TBkCustomBand::SetUnits(TBkUnit unit) {
    size_->SetUnits(unit);
    for (TBkPrintable* p : printablesOf(this))
        p->Size()->SetUnits(unit);
    Redraw();
}

TBkUnit TBkCustomBand::GetUnits() const {
    return size_ ? size_->GetUnits() : TBkUnit::Native;
}

void TBkCustomBand::SetLinkBand(TBkCustomBand* value) {
    // Follows the links from value; if they lead back to this band, storing value would close a
    // ring. With A linked to B, linking B to A is refused, because the walk goes from A to B and
    // meets this.
    for (TBkCustomBand* b = value; b; b = b->linkBand_)
        if (b == this) {
            circularLink(this);
            return;
        }
    SetReference(linkBand_, value);
}

TBkCustomBand* TBkCustomBand::GetChild() const {
    if (!parentReport_)
        return nullptr;
    for (TBkCustomBand* b : parentReport_->BandList())
        if (b->bandType_ == rbChild)
            if (auto* child = dynamic_cast<TBkChildBand*>(b); child && child->ParentBand() == this)
                return child;
    return nullptr;
}

void TBkCustomBand::SetHasChild(bool value) {
    TBkCustomBand* child = GetChild();
    if (value == (child != nullptr))
        return;
    if (value) {
        auto* band = new TBkChildBand(Owner());
        if (IsDesigning() && Owner())
            band->SetName(UniqueName(Owner(), band->BandComponentName()));
        // The parent is set before the parent band: SetParent gives the child its report, and
        // without a report SetParentBand would not have the band list rebuilt.
        band->SetParent(Parent());
        band->SetParentBand(this);
        return;
    }
    // The grandchild moves up before the child goes, so a chain A, B, C becomes A, C and does not
    // lose its end.
    if (TBkCustomBand* grandChild = child->GetChild())
        if (auto* g = dynamic_cast<TBkChildBand*>(grandChild))
            g->SetParentBand(this);
    delete child;
}

TBkPrintable* TBkCustomBand::AddPrintable(const QMetaObject* printableClass) {
    const classlib::RegisteredClass& cls =
        classlib::FindClass(classlib::StreamClassName(printableClass));
    // The right edge is measured before the new control exists. With controls ending at 50 and 120
    // the new one goes to 130; in an empty band it goes to 1.
    int right = 0;
    bool any = false;
    for (TBkPrintable* p : printablesOf(this)) {
        right = std::max(right, p->Left() + p->Width());
        any = true;
    }
    classlib::TComponent* made = cls.Create(Owner());
    auto* printable = dynamic_cast<TBkPrintable*>(made);
    if (!printable) {
        delete made;
        return nullptr;
    }
    printable->SetParent(this);
    printable->SetLeft(any ? right + 10 : 1);
    return printable;
}

void TBkCustomBand::SetBounds(int left, int top, int width, int height) {
    // Here size_ is pushing its values into the control, so the bounds are applied as given;
    // sending them back through size_ would go round in circles. InLayout holds back the report's
    // layout call, and the printables hear of the new size in either case.
    if (size_ && size_->ParentUpdating()) {
        TBkBasePanel::SetBounds(left, top, width, height);
        if (!InLayout && parentReport_)
            parentReport_->SetBandValues();
        for (TBkPrintable* p : printablesOf(this))
            p->BkNotification(this, TBkNotifyOperation::bkBandSizeChange);
        return;
    }
    if (size_ && !IsLoading() && parentReport_) {
        // A change from outside goes to size_ first, in pixels, and RestoreUnit then returns to
        // the unit in use. The width passed in is not applied: a move uses the current Width() and
        // Height().
        size_->SetPixels();
        if (size_->Height() != height)
            size_->SetHeight(height);
        size_->RestoreUnit();
        if (top != Top() || left != Left()) {
            TBkBasePanel::SetBounds(left, top, Width(), Height());
            parentReport_->SetBandValues();
        }
        parentReport_->Modify();
        return;
    }
    // While loading, a height other than the default is also kept aside, because Loaded may find
    // the control at 40 and needs it then.
    if (IsLoading() && height != 40)
        LoadedHeight = height;
    TBkBasePanel::SetBounds(left, top, width, height);
}

void TBkCustomBand::Loaded() {
    TBkBasePanel::Loaded();
    size_->Loaded();
    if (Height() == 40 && LoadedHeight != 40)
        TBkBasePanel::SetBounds(Left(), Top(), Width(), LoadedHeight);
}

void TBkCustomBand::SetParent(QWidget* parent) {
    if (auto* report = dynamic_cast<TCustomBriskRep*>(Parent()))
        report->RemoveBand(this);
    if (auto* band = dynamic_cast<TBkCustomBand*>(parent))
        parent = band->Parent(); // bands always sit on the report
    TBkBasePanel::SetParent(parent);
    if (auto* report = dynamic_cast<TCustomBriskRep*>(parent)) {
        if (!IsLoading() && !parentReport_) {
            // A band new to a report keeps the height its control has.
            size_->SetZoom(report->Zoom());
            // Zoom and pixel unit must be in place before SetHeight, which is given the control's
            // height in pixels. InLayout is saved and restored rather than cleared, so an outer
            // setting survives.
            size_->SetPixels();
            const bool saved = InLayout;
            InLayout = true;
            size_->SetHeight(Height());
            InLayout = saved;
            size_->RestoreUnit();
        }
        SetParentReport(report);
        report->AddBand(this);
        size_->SetParentReport(report);
        SetZoom(report->Zoom());
        if (parentFont_)
            SetParentFont(true);
    }
}

void TBkCustomBand::SetEnabled(bool value) {
    TBkBasePanel::SetEnabled(value);
    Redraw();
}

void TBkCustomBand::SetZoom(int value) {
    if (value == 0)
        return;
    TBkBasePanel::SetZoom(value);
    size_->SetZoom(value);
    size_->SetParentSizes();
}

void TBkCustomBand::Notification(classlib::TComponent* component, classlib::TOperation operation) {
    TBkBasePanel::Notification(component, operation);
    if (operation == classlib::TOperation::opRemove &&
        component == static_cast<classlib::TComponent*>(linkBand_))
        linkBand_ = nullptr;
}

// ---- the band engine --------------------------------------------------------------------------

long double TBkCustomBand::StretchHeight(bool includeLink) const {
    // A linked band adds its own height (0.1 mm) once; a chain is followed link by link.
    long double h = size_->GetValue(0);
    if (!includeLink)
        return h;
    // The set starts with this band, so a ring of links cannot count a height twice. A band of 100
    // linked to one of 50 gives 150, and MakeSpace asks for that much at once, which puts a break
    // before the pair and not inside it.
    std::set<const TBkCustomBand*> seen{this};
    for (const TBkCustomBand* b = linkBand_; b && seen.insert(b).second; b = b->linkBand_)
        h += b->size_->GetValue(0);
    return h;
}

bool TBkCustomBand::CanExpand(long double value) const {
    return parentReport_ &&
           parentReport_->AvailableSpace() >= BkRound(value + size_->GetValue(0) + Expanded);
}

bool TBkCustomBand::ExpandBand(long double value, long double& newExpansion, bool& hasExpanded) {
    if (!CanExpand(value))
        return false;
    if (!hasExpanded && value < Expanded) {
        newExpansion = Expanded;
        hasExpanded = true;
        return true;
    }
    Expanded += value;
    newExpansion = Expanded;
    hasExpanded = true;
    return false;
}

int TBkCustomBand::AdvancePaper() {
    // Rounds height and growth as one sum, just as printContent does for the frame, so the next
    // band begins where the frame ends.
    const int amount = BkRound(size_->GetValue(0) + Expanded);
    parentReport_->CurrentY =
        BkRound(static_cast<long double>(parentReport_->CurrentY) + amount);
    return amount;
}

// Predicts the height in tenths of a millimetre without printing. The deepest expanding printable
// decides, and the space it had below it in the design is added again: in a band 100 pixels high,
// one at top 10 with height 50 leaves 100 + 1 - 60 = 41 pixels, about 108 tenths.
long double TBkCustomBand::ExpandedHeight() const {
    const long double height = size_->GetValue(0);
    long double best = height;
    long double gap = 0;
    for (TBkPrintable* p : printablesOf(this)) {
        if (!p->IsEnabled() || !p->ExpandsBand())
            continue;
        long double expanded = p->Height();
        p->GetExpandedHeight(expanded);
        const long double bottom = (p->Top() + expanded) / pixelsPerNative;
        if (bottom > best) {
            best = bottom;
            gap = std::max<long double>(
                0, (static_cast<long double>(Height()) + 1 - p->Top() - p->Height()) /
                       pixelsPerNative);
        }
    }
    return best + gap;
}

void TBkCustomBand::MakeSpace() {
    TCustomBriskRep* r = parentReport_;
    TBkPage* page = r->Page();
    if (page->PrintOrder() == TBkPrintOrder::RowByRow && page->Columns() > 1)
        return;
    const int h = BkRound(StretchHeight(true));
    const bool hasPage = r->CurrentY != -1;
    const long double printable = page->Length() - (page->TopMargin() + page->BottomMargin());
    // A CurrentY of -1 means that no page has begun, and then nothing fits. After that a page
    // footer is let through whatever its height, and so is a band taller than the printable page,
    // since a new column would not hold it either.
    const bool fits = hasPage && (bandType_ == rbPageFooter || r->AvailableSpace() >= h ||
                                  h > BkRound(printable) || r->StartingPage > 0);
    const bool detail = bandType_ == rbDetail || Controller;
    if (fits) {
        if (detail)
            r->DetailOpenedColumn = false;
        return;
    }
    // Set before NewColumn, because a band printed during that call would read the flag in Print
    // and skip its forced new page.
    r->DetailOpenedColumn = detail;
    // On continuous paper a page once begun simply goes on; NewColumn is then called just to begin
    // the first one.
    if (!(page->Continuous() && hasPage))
        r->NewColumn();
}

void TBkCustomBand::printChild(bool before, bool after) {
    TBkCustomBand* child = GetChild();
    auto* c = dynamic_cast<TBkChildBand*>(child);
    if (!c)
        return;
    const TCBPrintOrder order = c->PrintOrder();
    const bool wanted = (before && (order == cboBeforeParent || order == cboBeforeAndAfter)) ||
                        (after && (order == cboAfterParent || order == cboBeforeAndAfter));
    if (!wanted)
        return;
    if (bandType_ == rbPageFooter) {
        // The child passes as a page footer while it prints, so MakeSpace lets it through and does
        // not break the page in the middle of the footer. The field is set directly to avoid the
        // list rebuild in SetBandType, and the guard restores the type even if PrintBand throws.
        c->bandType_ = rbPageFooter;
        struct Back {
            TBkChildBand* c;
            ~Back() { c->bandType_ = rbChild; }
        } back{c};
        parentReport_->PrintBand(c);
    } else {
        parentReport_->PrintBand(c);
    }
}

void TBkCustomBand::drawFrame() {
    TCustomBriskRep* r = parentReport_;
    TBkPrinter* printer = r->ReportPrinter();
    if (printer->Canvas())
        Frame()->PaintIt(*printer->Canvas(), PrintRect, printer->XFactor(), printer->YFactor());
    // Shapes tagged 1000 that are vertical lines run over the whole band.
    for (TBkPrintable* p : printablesOf(this)) {
        if (p->Tag() != 1000 || !p->InheritsFrom("TBkShape"))
            continue;
        const classlib::PropInfo* shapeProp = classlib::GetPropInfo(p, "Shape");
        if (!shapeProp ||
            classlib::GetEnumName(*shapeProp, classlib::GetOrdProp(p, *shapeProp)) != "bksVertLine")
            continue;
        int penWidth = 1;
        if (auto* pen = dynamic_cast<classlib::TPen*>(
                classlib::GetObjectProp(p, *classlib::GetPropInfo(p, "Pen"))))
            penWidth = pen->Width();
        const long double centre = p->Left() + p->Width() / 2.0L;
        // Scales the line's place from the control to the printed band: with a Width() of 400, a
        // centre at 200 and a PrintRect from 100 to 900, x is 100 + 800 * 200 / 400 = 500.
        const int x = PrintRect.Left +
                      BkRound((PrintRect.Right - PrintRect.Left) * centre / std::max(1, Width()));
        if (classlib::TCanvas* canvas = printer->Canvas()) {
            canvas->Pen().SetStyle(classlib::TPenStyle::psSolid);
            canvas->Pen().SetWidth(penWidth);
            canvas->MoveTo(x, PrintRect.Top);
            canvas->LineTo(x, PrintRect.Bottom);
        }
        if (r->Exporting()) {
            p->SetBounds(p->Left(), p->Top(), p->Width(), PrintRect.Bottom - PrintRect.Top);
            r->ExportFilter()->AcceptGraphic(printer->XPos(p->Size()->GetValue(1) + r->CurrentX),
                                             printer->YPos(p->Size()->GetValue(2)), p);
        }
    }
}

void TBkCustomBand::printContent() {
    TCustomBriskRep* r = parentReport_;
    TBkPrinter* printer = r->ReportPrinter();
    const long double width = size_->GetValue(1);
    if (r->PrintToCanvas() && !transparentBand_ && printer->Canvas()) {
        classlib::TCanvas& c = *printer->Canvas();
        c.Brush().SetStyle(classlib::TBrushStyle::bsSolid);
        c.Brush().SetColor(Color());
        c.FillRect(PrintRect);
    }
    Expanded = 0;
    MaxExpanded = 0;
    long double largest = 0;
    bool firstPass = true;
    // A round of this loop prints what one column can take. It ends when the enabled printables
    // report that they are finished, or when the report is cancelled, as printables might then
    // stay unfinished for good.
    for (;;) {
        bool allDone = true;
        for (TBkPrintable* p : printablesOf(this)) {
            if (!p->IsEnabled())
                continue;
            // A printable's growth arrives in Expanded, so it is cleared before each one and the
            // largest value is kept for the band.
            Expanded = 0;
            if (firstPass || !p->PrintFinished())
                p->Print(r->CurrentX, r->CurrentY);
            allDone = allDone && p->PrintFinished();
            largest = std::max(largest, Expanded);
            MaxExpanded = largest;
        }
        Expanded = largest;
        if (r->PrintToCanvas() || r->Exporting()) {
            // The frame ends where the band does: a bottom line past it would lie under the
            // next band's background and vanish wherever the rounding puts it there.
            PrintRect = classlib::TRect(
                printer->XPos(r->CurrentX), printer->YPos(r->CurrentY),
                printer->XPos(r->CurrentX + width),
                printer->YPos(r->CurrentY +
                              static_cast<long double>(BkRound(size_->GetValue(0) + Expanded))));
            drawFrame();
        }
        if (allDone || r->Cancelled())
            break;
        // A printable ran out of page: the band goes on in the next column.
        r->DetailOpenedColumn = true;
        r->NewColumn();
        r->DetailOpenedColumn = false;
        Expanded = 0;
        largest = 0;
        firstPass = false;
    }
}

void TBkCustomBand::Print() {
    TCustomBriskRep* r = parentReport_;
    if (!r || !r->ReportPrinter())
        return;
    TBkPrinter* printer = r->ReportPrinter();
    TBkPage* page = r->Page();
    bool printBand = Enabled();
    // A summary narrowed to one column gets its design width back when it has printed.
    struct WidthBack {
        TBkBandSize* size;
        long double width;
        bool narrowed = false;
        ~WidthBack() {
            if (narrowed)
                size->SetValue(1, width);
        }
    } widthBack{size_.get(), size_->GetValue(1)};
    if (Enabled() && !IsDesigning()) {
        if (OnBeforePrint)
            OnBeforePrint(this, printBand);
        InvokeBkEvent(beforePrint_, this, &printBand);
    }
    if (bandType_ == rbSummary && page->Columns() > 1) {
        if (!alignToBottom_) {
            const int columns = page->Columns();
            // Page width less margins and gaps, shared among the columns: 2100 with margins of
            // 100, a gap of 50 and 2 columns gives (2100 - 200 - 50) / 2 = 925, and column 2
            // begins at 100 + 925 + 50 = 1075.
            const long double w = (page->Width() - (page->LeftMargin() + page->RightMargin()) -
                                   page->ColumnSpace() * (columns - 1)) /
                                  columns;
            r->CurrentX = BkRound(page->LeftMargin() + (r->CurrentColumn - 1) * w) +
                          BkRound(page->ColumnSpace() * (r->CurrentColumn - 1));
            size_->SetValue(1, w);
            widthBack.narrowed = true;
        } else {
            r->NewPage();
        }
    }
    if (printBand) {
        printChild(true, false);
        // Read after printChild, since a child printed first may have begun the page. The forced
        // new page is skipped when there is no page yet or a detail has just opened a new column,
        // as the band then has a fresh start anyway.
        const bool hasPage = r->CurrentY != -1;
        if (forceNewPage_ && hasPage && !isPageBand(bandType_) && !r->DetailOpenedColumn) {
            r->ForceNewPage();
            r->DetailOpenedColumn = false;
        } else if (forceNewColumn_) {
            if (isPageBand(bandType_) || !hasPage)
                MakeSpace();
            else
                r->ForceNewColumn();
        } else {
            MakeSpace();
        }
        // Clients are told after room has been made and before ExpandedHeight is asked and the
        // printables run, so both come after the clients' update.
        if (Controller)
            Controller->NotifyClients(TBkNotifyOperation::bkMasterDataAdvance);
        if (keepOnOnePage_ && ExpandedHeight() > r->AvailableSpace())
            r->NewColumn();
        if (!transparentBand_ && Enabled()) {
            // With preCalculate_ the background gets the predicted height at once; otherwise it
            // has the design height, as the growth is not known before the printables have run.
            const long double height = preCalculate_ ? ExpandedHeight() : size_->GetValue(0);
            PrintRect = classlib::TRect(printer->XPos(r->CurrentX), printer->YPos(r->CurrentY),
                                        printer->XPos(r->CurrentX + size_->GetValue(1)),
                                        printer->YPos(r->CurrentY + height));
            if (r->Exporting()) {
                TBkShapeRequest request;
                request.BrushColor = Color();
                request.PenClear = true;
                request.Width = PrintRect.Width();
                request.Height = PrintRect.Height();
                if (auto shape = BkCreateShape(request))
                    r->ExportFilter()->AcceptGraphic(PrintRect.Left, PrintRect.Top, shape.get());
            }
        }
        // Clears what an earlier print left, because a band of height 0 skips printContent and
        // AdvancePaper would still add the old growth.
        Expanded = 0;
        if (size_->GetValue(0) > 0 && Enabled())
            printContent();
        AdvancePaper();
        // Where the band ends: on the page it went to when it did not fit on the one it began.
        if (r->Exporting())
            r->ExportFilter()->AcceptBand(this, r->CurrentX, r->CurrentY, Expanded);
    } else if (Controller && !Enabled()) {
        // A disabled band still notifies its clients, so that they keep step with the data
        // although nothing is printed.
        Controller->NotifyClients(TBkNotifyOperation::bkMasterDataAdvance);
    }
    if (!IsDesigning()) {
        if (OnAfterPrint)
            OnAfterPrint(this, printBand);
        InvokeBkEvent(afterPrint_, this, printBand);
    }
    printChild(false, true);
    // The flag concerned this band alone; left set, it would suppress a forced new page on the
    // next one.
    r->DetailOpenedColumn = false;
}

// ---- design-time drawing ----------------------------------------------------------------------

void TBkCustomBand::PaintRuler(TBkUnit unit) {
    if (parentReport_)
        SetRulerFontSize(std::abs(parentReport_->Font().Size()));
    TBkBasePanel::PaintRuler(unit);
}

void TBkCustomBand::Paint() {
    TBkBasePanel::Paint();
    classlib::TCanvas& c = Canvas();
    if (parentReport_ && !parentReport_->Available())
        return; // the run has the band's sizes in its own unit
    if (parentReport_ && parentReport_->Page()->GetRuler())
        PaintRuler(GetUnits());
    const TBkDesignColors& colors = BkDesignColors();
    c.Pen().SetStyle(colors.BandOutlineStyle);
    c.Pen().SetColor(colors.BandOutlineColor);
    c.Brush().SetStyle(classlib::TBrushStyle::bsClear);
    c.Rectangle(0, 0, Width(), Height());
    const long double factor = classlib::ScreenPixelsPerInch / 254.0L;
    Frame()->PaintIt(c, ClientRect(), factor, factor);
    c.Font().SetName(colors.RulerFontName);
    c.Font().SetSize(colors.RulerFontSize);
    c.Font().SetColor(colors.RulerTextColor);
    c.TextOut(2, Height() - c.TextHeight("W") - 4, BandTypeName());
}

// ---------------------------------------------------------------- bands

TBkBand::TBkBand(classlib::TComponent* owner) : TBkCustomBand(owner) {}

TBkChildBand::TBkChildBand(classlib::TComponent* owner) : TBkCustomBand(owner) {
    bandType_ = rbChild;
}

void TBkChildBand::SetParentBand(TBkCustomBand* value) {
    // Climbs from value through the parents; meeting this band means that the new link would close
    // a ring. A band that is no child ends the climb, as it has no parent band.
    for (TBkCustomBand* b = value; b;) {
        if (b == this) {
            circularLink(this);
            return;
        }
        auto* child = dynamic_cast<TBkChildBand*>(b);
        b = child ? child->parentBand_ : nullptr;
    }
    if (value == parentBand_)
        return;
    SetReference(parentBand_, value);
    if (parentReport_ && !IsLoading()) {
        parentReport_->RebuildBandList();
        parentReport_->SetBandValues();
    }
}

TBkWildBand::TBkWildBand(classlib::TComponent* owner) : TBkCustomBand(owner) {
    bandType_ = rbWild;
}

// Works as a trigger: setting true has the report print the band at once, and no value is kept, so
// setting it again prints it again.
void TBkWildBand::SetPrintNow(bool value) {
    if (value && parentReport_)
        parentReport_->PrintBand(this);
}

// ---------------------------------------------------------------- TBriskRepBands

TBkCustomBand* TBriskRepBands::GetBand(int index) const {
    const int type = BandTypeOfIndex(index);
    if (type < 0 || !report_)
        return nullptr;
    for (TBkCustomBand* b : report_->BandList())
        if (b->BandType() == type)
            return b;
    return nullptr;
}

void TBriskRepBands::SetBand(int index, bool value) {
    const int type = BandTypeOfIndex(index);
    // Asking for the state already there changes nothing, so true twice does not make a second
    // band. Deleting is enough to remove one, since the band's destructor takes it off the
    // report's list.
    if (type < 0 || !report_ || value == HasBand(index))
        return;
    if (value)
        report_->CreateBand(static_cast<TBkBandType>(type));
    else
        delete GetBand(index);
}

} // namespace report
