/*
 * Supplies simple printables and a form with which tests can run the report engine. A printable is
 * prepared, printed perhaps many times and unprepared; each print sends its text either to the
 * export filter in report coordinates or to the printer's canvas in converted ones. The text
 * evaluates its expression anew for each print, while the memo remembers its line between prints
 * so that it can go on in the next column. The helpers at the end register the classes, build a
 * keyed table and read a form that uses it.
 */
#include "report/core/testing/standin_printables.h"

#include "classlib/component/class_registry.h"
#include "classlib/component/filer.h"
#include "report/core/bands.h"
#include "report/core/export_filter.h"
#include "report/core/printer.h"
#include "report/core/report.h"

namespace report::testing {

// ---------------------------------------------------------------- TBkStandInText

TBkStandInText::TBkStandInText(classlib::TComponent* owner) : TBkPrintable(owner) {
    Font().SetName("Arial");
    Font().SetSize(10);
    Font().SetColor(classlib::clBlack);
}

void TBkStandInText::Prepare() {
    TBkPrintable::Prepare();
    // Drops the evaluator of an earlier run first, so that an expression cleared since then leaves
    // none behind. The evaluator needs the report for its data sets and functions; without a
    // report, Text gives the caption alone.
    evaluator_.reset();
    if (!expression_.empty() && parentReport_) {
        evaluator_ = std::make_unique<TBkEvaluator>();
        evaluator_->SetDatasets(const_cast<TBkDataSetList*>(&parentReport_->RunDataSets()));
        evaluator_->SetEnvironment(parentReport_->Functions());
        evaluator_->Prepare(expression_);
    }
    // Signs up for the report's notifications, which BkNotification counts. The count restarts
    // here, so it covers one run.
    if (parentReport_)
        parentReport_->AddNotifyClient(this);
    Advances = 0;
}

// The evaluator refers to the report's data sets, so it goes before the base class unprepares.
void TBkStandInText::UnPrepare() {
    evaluator_.reset();
    TBkPrintable::UnPrepare();
}

void TBkStandInText::BkNotification(QObject* sender, TBkNotifyOperation operation) {
    TBkPrintable::BkNotification(sender, operation);
    if (operation == TBkNotifyOperation::bkMasterDataAdvance)
        ++Advances;
}

std::string TBkStandInText::Text() {
    std::string text = caption_;
    if (evaluator_) {
        TBkEvResult r;
        evaluator_->Value(r);
        // A failed evaluation does not stop the run but shows in the output: caption "Sum " with a
        // failing expression prints "Sum ?" followed by the error message.
        text += r.Kind == resError ? "?" + r.StringValue.str() : BkEvResultToString(r);
    }
    return text;
}

void TBkStandInText::Print(int ofsX, int ofsY) {
    if (!IsEnabled() || !parentReport_ || !printer_)
        return;
    // Evaluated before the target is chosen, so the expression runs even in a pass that neither
    // exports nor draws.
    const std::string text = Text();
    const long double x = ofsX + Size()->GetValue(TBkPrintableSize::ixLeft);
    const long double y = ofsY + Size()->GetValue(TBkPrintableSize::ixTop);
    if (parentReport_->Exporting()) {
        parentReport_->ExportFilter()->TextOut(x, y, &Font(), Color(), alignment_, text);
    } else if (parentReport_->PrintToCanvas() && printer_->Canvas()) {
        classlib::TCanvas& c = *printer_->Canvas();
        c.Font().Assign(Font());
        c.SetBkMode(classlib::TRANSPARENT);
        c.SetTextAlign(classlib::TA_LEFT | classlib::TA_TOP);
        c.TextOut(printer_->XPos(x), printer_->YPos(y), text);
    }
    TBkPrintable::Print(ofsX, ofsY);
}

// ---------------------------------------------------------------- TBkStandInMemo

TBkStandInMemo::TBkStandInMemo(classlib::TComponent* owner) : TBkPrintable(owner) {
    Font().SetName("Arial");
    Font().SetSize(10);
    Font().SetColor(classlib::clBlack);
}

void TBkStandInMemo::GetExpandedHeight(long double& height) {
    // Turns tenths of a millimetre into pixels at 96 to the inch, an inch being 254 tenths: three
    // lines of 45 give 3 * 45 * 96 / 254, about 51 pixels.
    height = lines_.Count() * (lineHeight_ * 96.0L / 254);
}

void TBkStandInMemo::Print(int ofsX, int ofsY) {
    if (!IsEnabled() || !parentReport_ || !printer_)
        return;
    auto* band = dynamic_cast<TBkCustomBand*>(Parent());
    const long double x = ofsX + Size()->GetValue(TBkPrintableSize::ixLeft);
    const long double top = ofsY + Size()->GetValue(TBkPrintableSize::ixTop);
    // The extra unit is slack for rounding. With height and line height both 45 the limit is top +
    // 46: the first line, ending at top + 45, fits, and the second, ending at top + 90, needs the
    // band to grow.
    long double lowerLimit = top + Size()->GetValue(TBkPrintableSize::ixHeight) + 1;
    long double curY = top;
    long double growth = 0;
    bool expanded = false;
    // After an unfinished print the line index is kept, and the memo goes on where the last column
    // ended.
    if (PrintFinished())
        currentLine_ = 0;
    // More than a test: when the line does not fit, it grows the band by one line height if
    // stretching is on and the band has room, then moves the limit by the growth reported.
    auto canPrint = [&] {
        if (lowerLimit >= curY + lineHeight_)
            return true;
        if (!autoStretch_ || !band || !band->CanExpand(lineHeight_))
            return false;
        band->ExpandBand(lineHeight_, growth, expanded);
        lowerLimit = top + Size()->GetValue(TBkPrintableSize::ixHeight) + 1 + growth;
        return true;
    };
    // The count is tested first, so that canPrint does not grow the band when no line is left to
    // fill the room.
    while (currentLine_ < lines_.Count() && canPrint()) {
        const std::string& line = lines_.Strings(currentLine_);
        // An empty line goes to the filter but is not drawn on the canvas; either way it takes up
        // its height.
        if (parentReport_->Exporting()) {
            parentReport_->ExportFilter()->TextOut(x, curY, &Font(), Color(), alignment_, line);
        } else if (parentReport_->PrintToCanvas() && printer_->Canvas() && !line.empty()) {
            classlib::TCanvas& c = *printer_->Canvas();
            c.Font().Assign(Font());
            c.SetBkMode(classlib::TRANSPARENT);
            c.SetTextAlign(classlib::TA_LEFT | classlib::TA_TOP);
            c.TextOut(printer_->XPos(x), printer_->YPos(curY), line);
        }
        curY += lineHeight_;
        ++currentLine_;
    }
    // Unfinished means that lines remain and stretching is on. With room for 4 of 10 lines the
    // index stays at 4 and the next print starts with the fifth. Without stretching the rest is
    // dropped and the next print begins at the first line.
    SetPrintFinished(!(currentLine_ < lines_.Count() && autoStretch_));
    TBkPrintable::Print(ofsX, ofsY);
}

// ---------------------------------------------------------------- TBkStandInForm

TBkStandInForm::TBkStandInForm(classlib::TComponent* owner) : TBkControl(owner) {
    TBkControl::SetBounds(0, 0, 900, 1200);
}

classlib::TClientDataSet* MakeKeyTable(classlib::TComponent* owner, int records) {
    auto* table = new classlib::TClientDataSet(owner);
    table->SetName("Table1");
    table->CreateField("ID", classlib::TFieldType::ftInteger);
    table->CreateField("A", classlib::TFieldType::ftString, 10);
    table->CreateField("B", classlib::TFieldType::ftString, 10);
    table->CreateField("C", classlib::TFieldType::ftString, 10);
    table->Open();
    // Integer division nests the keys: i = 45 gives ID 46, A1, B4 and C9. As 40 is a multiple of
    // 10 and 10 of 5, a change of A also changes B and C.
    for (int i = 0; i < records; ++i)
        table->AppendRecord({i + 1, QString("A%1").arg(i / 40), QString("B%1").arg(i / 10),
                             QString("C%1").arg(i / 5)});
    return table;
}

std::unique_ptr<TBkStandInReportForm> LoadReportForm(const std::string& definition, int records) {
    auto form = std::make_unique<TBkStandInReportForm>();
    form->SetName("Form1");
    // The table must exist under its name before the definition is read, so that references to
    // Table1 can be resolved.
    MakeKeyTable(form.get(), records);
    classlib::ReadComponentData(
        std::span(reinterpret_cast<const uint8_t*>(definition.data()), definition.size()),
        form.get());
    return form;
}

// Call this before LoadReportForm, since the classes named in a definition are looked up in the
// registry.
void RegisterStandInClasses() {
    RegisterBkReportClasses();
    classlib::RegisterClass<TBkStandInText>();
    classlib::RegisterClass<TBkStandInMemo>();
    classlib::RegisterClass<TBkStandInForm>();
    classlib::RegisterClass<TBkStandInReportForm>();
}

} // namespace report::testing
