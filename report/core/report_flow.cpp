// Page and column flow of a run: where each band goes, new columns and pages, page footers and
// the page background. Every length is in 0.1 mm (a run sets the units to Native).
#include "classlib/graphics/picture.h"
#include "report/core/controllers.h"
#include "report/core/export_filter.h"
#include "report/core/printable.h"
#include "report/core/printer.h"
#include "report/core/prop_access.h"
#include "report/core/report.h"
#include "report/core/report_events.h"
#include "report/core/report_services.h"

#include <algorithm>

namespace report {

// The detail band's own width wins. Otherwise the columns share what the margins and gaps leave: a
// width of 2100 with margins of 100 and three columns 50 apart gives (1900 - 100) / 3 = 600.
int TCustomBriskRep::ColumnWidth() const {
    if (TBkCustomBand* detail = bands_->GetBand(4))
        return BkRound(detail->GetBandSize()->GetValue(1));
    const int columns = std::max(1, page_->Columns());
    return (BkRound(page_->Width() - (page_->LeftMargin() + page_->RightMargin())) -
            BkRound(page_->ColumnSpace()) * (columns - 1)) /
           columns;
}

void TCustomBriskRep::ResetPageFooterSize() {
    PageFooterSize = 0;
    for (TBkControl* c : Controls()) {
        auto* band = dynamic_cast<TBkCustomBand*>(c);
        // A disabled footer drops its whole child chain, while a disabled child below is left out
        // alone and the chain goes on. The guard ends the walk if the children form a ring.
        if (!band || band->BandType() != rbPageFooter || !band->Enabled())
            continue;
        PageFooterSize += band->GetBandSize()->GetValue(0);
        int guard = 0;
        for (TBkCustomBand* child = band->GetChild(); child && ++guard < 10000;
             child = child->GetChild())
            if (child->Enabled())
                PageFooterSize += child->GetBandSize()->GetValue(0);
    }
}

int TCustomBriskRep::AvailableSpace() const {
    if (available_ || CurrentY == -1 || !reportPrinter_)
        return 0;
    // A streaming export reports the full paper length whatever CurrentY is, so the space doesn't
    // shrink as rows are added.
    if (exporting_ && exportFilter_ && exportFilter_->GetStreaming())
        return BkRound(reportPrinter_->PaperLengthValue());
    // With paper of 2970, a bottom margin of 100, a footer of 150 and CurrentY at 2000, 720 is
    // left.
    return BkRound(reportPrinter_->PaperLengthValue() - page_->BottomMargin() - PageFooterSize -
                   CurrentY);
}

void TCustomBriskRep::PrintBand(TBkCustomBand* band) {
    if (!band)
        return;
    if (band->AlignToBottom()) {
        if (band->BandType() == rbSummary && !options_.testFlag(TBkEnums::LastPageFooter))
            PageFooterSize = 0; // the last page has no footer
        const int paper = BkRound(reportPrinter_->PaperLengthValue());
        const long double h = band->GetBandSize()->GetValue(0);
        const long double b = page_->BottomMargin();
        // The band only ever moves down. On paper of 2970 with h 200, margin 100 and footer 150, a
        // CurrentY of 1000 becomes 2520; when less than 450 is left, the band prints where
        // CurrentY stands.
        if (paper - CurrentY >= BkRound(h + b + PageFooterSize))
            CurrentY = paper - BkRound(h) - BkRound(b + PageFooterSize);
    }
    band->Print();
}

namespace {
// The left edge of the rightmost column (right-to-left columns).
int rightmostColumn(const TCustomBriskRep& r) {
    const int columns = std::max(1, r.Page()->Columns());
    // With a left margin of 100 and three columns of 600 set 50 apart, this is 100 + 2 * 650 =
    // 1400.
    return BkRound(r.Page()->LeftMargin()) +
           (columns - 1) * (r.ColumnWidth() + BkRound(r.Page()->ColumnSpace()));
}
} // namespace

void TCustomBriskRep::NewColumn() {
    const int columns = page_->Columns();
    // Stepping past the last column in reading direction opens a page. NewPage and the EndPage it
    // calls set the column and CurrentX again for the same first column.
    if (CurrentColumn >= columns && !RightToLeftColumns) {
        CurrentColumn = 1;
        CurrentX = BkRound(page_->LeftMargin());
        NewPage();
    } else if (CurrentColumn <= 1 && RightToLeftColumns) {
        CurrentColumn = columns;
        CurrentX = rightmostColumn(*this);
        NewPage();
    } else {
        const int width = ColumnWidth();
        if (!RightToLeftColumns) {
            CurrentX += BkRound(page_->ColumnSpace()) + width;
            ++CurrentColumn;
        } else {
            CurrentX -= width + BkRound(page_->ColumnSpace());
            --CurrentColumn;
        }
        // ColumnTop was set by NewPage, so the next column starts below the page header and, on
        // page 1, below the title.
        CurrentY = ColumnTop;
    }
    // The constant is set before the band below prints, so that an expression in it sees the new
    // column number.
    functions_->SetIntegerConstant(ColumnNumberConstant, CurrentColumn);
    if (!(CurrentColumn == 1 && pageCount_ == 1)) {
        PrintBand(bands_->GetBand(3));
        if (controller_)
            controller_->NewPageCheckGroups();
    }
}

void TCustomBriskRep::NewPage() {
    // The old page ends before pageCount_ goes up, so its footer still carries its own number. On
    // the first call the count is 0 and no footer is printed.
    EndPage();
    if (exporting_)
        exportFilter_->NewPage();
    ++pageCount_;
    functions_->SetIntegerConstant(PageNumberConstant, pageCount_);
    TBkPrinter* printer = reportPrinter_;
    // ExportToFilter turns printToCanvas_ off; then only the first page is a new one for the
    // printer, and later pages restart it.
    if (printToCanvas_ || pageCount_ == 1)
        printer->NewPage();
    else if (exporting_)
        printer->RestartPage();
    CurrentY = BkRound(page_->TopMargin());
    if (!IsDesigning()) {
        if (OnStartPageHandler)
            OnStartPageHandler(this);
        InvokeBkEvent(OnStartPage_, this);
    }
    if (backgroundColor_ != classlib::clWhite) {
        const int w = BkRound(page_->Width() * printer->XFactor());
        const int h = BkRound(page_->Length() * printer->YFactor());
        if (classlib::TCanvas* canvas = printer->Canvas()) {
            canvas->Brush().SetStyle(classlib::TBrushStyle::bsSolid);
            canvas->Brush().SetColor(backgroundColor_);
            canvas->FillRect(classlib::TRect(0, 0, w, h));
        }
        if (exporting_) {
            TBkShapeRequest request;
            request.BrushColor = backgroundColor_;
            request.PenClear = true;
            request.Width = w;
            request.Height = h;
            // The shape is freed as soon as this statement ends, so the filter must be done with
            // it when AcceptGraphic returns.
            if (auto shape = BkCreateShape(request))
                exportFilter_->AcceptGraphic(0, 0, shape.get());
        }
    }
    if (backImage_) {
        TBkPrintableSize* size = backImage_->Size();
        const int x = printer->XPos(size->Left());
        const int y = printer->YPos(size->Top());
        const int h = BkRound(size->Height() * printer->YFactor());
        const int w = BkRound(size->Width() * printer->XFactor());
        auto* picture =
            dynamic_cast<classlib::TPicture*>(GetPointerProperty(backImage_, "Picture"));
        if (picture && picture->Graphic() && printer->Canvas())
            printer->Canvas()->StretchDraw(classlib::TRect(x, y, x + w, y + h),
                                           *picture->Graphic());
        if (exporting_)
            exportFilter_->AcceptGraphic(x, y, backImage_);
    }
    if (pageCount_ > 1 || options_.testFlag(TBkEnums::FirstPageHeader))
        PrintBand(bands_->GetBand(2));
    // Taken after the header, so that the space it used stays above every column.
    ColumnTop = CurrentY;
    CurrentColumn = RightToLeftColumns ? page_->Columns() : 1;
    // The title has not been printed yet, so its height is added here without moving CurrentY.
    // With CurrentY at 300 and a title of 200, the second column of page 1 starts at 500.
    if (pageCount_ == 1)
        if (TBkCustomBand* title = bands_->GetBand(1))
            ColumnTop += BkRound(title->GetBandSize()->GetValue(0));
}

void TCustomBriskRep::EndPage() {
    if (pageCount_ > 0) {
        // A length of 2970, a bottom margin of 100 and footers of 150 put the footer at 2720,
        // however little the page holds.
        const int foot = BkRound(page_->Length() - page_->BottomMargin() - PageFooterSize);
        // A page that never breaks (a spreadsheet's) has its footer below what it holds, not at
        // the foot of its first sheet of paper, amid the rows.
        CurrentY = exporting_ && exportFilter_ && exportFilter_->GetStreaming()
                       ? std::max(CurrentY, foot)
                       : foot;
        CurrentX = RightToLeftColumns ? rightmostColumn(*this) : BkRound(page_->LeftMargin());
        // The last page gets its footer only with the LastPageFooter option; the background and
        // the end-page events below follow either way.
        if (!(finalPage_ && !options_.testFlag(TBkEnums::LastPageFooter)))
            PrintBand(bands_->GetBand(6));
        PrintPageBackground();
        if (!IsDesigning()) {
            if (OnEndPageHandler)
                OnEndPageHandler(this);
            InvokeBkEvent(OnEndPage_, this);
        }
    }
    if (exporting_)
        exportFilter_->EndPage();
}

void TCustomBriskRep::PrintPageBackground() {
    // Walks a copy of the list, so that a Print that adds or removes controls can't upset the
    // loop. NewPage has already drawn backImage_, hence it is skipped.
    for (TBkControl* c : std::vector<TBkControl*>(Controls()))
        if (auto* p = dynamic_cast<TBkPrintable*>(c); p && p != backImage_)
            p->Print(0, 0);
    if (!(printToCanvas_ || exporting_))
        return;
    TBkPrinter* printer = reportPrinter_;
    if (!printer->Canvas())
        return;
    // The frame runs along the margins, converted from 0.1 mm to the printer's own coordinates.
    const classlib::TRect rect(printer->XPos(page_->LeftMargin()),
                               printer->YPos(page_->TopMargin()),
                               printer->XPos(page_->Width() - page_->RightMargin()),
                               printer->YPos(page_->Length() - page_->BottomMargin()));
    Frame()->PaintIt(*printer->Canvas(), rect, printer->XFactor(), printer->YFactor());
}

void TCustomBriskRep::ForceNewColumn() {
    if (available_)
        return;
    // In column 1 the first break is only noted and the flow stays put; the next one moves on.
    // Beyond column 1 a break moves at once.
    if (ColumnBreakSeen || CurrentColumn > 1)
        NewColumn();
    else
        ColumnBreakSeen = true;
}

void TCustomBriskRep::ForceNewPage() {
    if (available_)
        return;
    // The flag swallows a single forced break and is then cleared.
    if (SkipNextForcedPage) {
        SkipNextForcedPage = false;
        return;
    }
    // Pages are opened by stepping through the remaining columns: from column 2 of 3 the loop goes
    // to 3, then to column 1 of the next page. Each step prints its column band, and a cancelled
    // run stops the loop.
    const int first = RightToLeftColumns ? page_->Columns() : 1;
    // At least one step, so that a break in the first column opens the next page.
    do
        NewColumn();
    while (CurrentColumn != first && !cancelled_);
}

} // namespace report
