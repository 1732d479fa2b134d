// Scenes of the further printable controls and report kinds: a page of each, run into metafile
// pages and played back side by side.
#include "tests/gallery/gallery.h"

#include "classlib/data/datasource.h"
#include "classlib/emf/metafile.h"
#include "classlib/format/date_time.h"
#include "classlib/format/format_settings.h"
#include "classlib/printing/fake_printer.h"
#include "report/controls/printables/conditional_bands.h"
#include "report/controls/printables/controls_unit.h"
#include "report/controls/printables/expr_controls.h"
#include "report/controls/printables/extended_controls.h"
#include "report/controls/printables/grid_reports.h"
#include "report/controls/printables/label_sheet.h"
#include "report/controls/printables/rich_text_controls.h"
#include "report/controls/printables/text_controls.h"
#include "report/controls/printables/wide_controls.h"
#include "report/core/bands.h"
#include "report/core/composite_report.h"
#include "report/core/page.h"
#include "report/core/printer.h"
#include "report/core/report.h"
#include "report/core/report_services.h"
#include "report/core/testing/standin_printables.h"
#include "report/output/standard_preview.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTimer>
#include <functional>

namespace {

using Pages = std::vector<std::shared_ptr<classlib::TMetafile>>;
// Divisor for the page size in pageStrip. At 1 a page 800 wide is drawn 800 wide; at 2 it would be
// 400. The gap of 10 between pages is not divided.
constexpr int kShrink = 1;

// Runs `make` with one fake A4 printer and a fixed clock; `make` returns the pages it printed.
Pages withFakePrinter(const std::function<Pages()>& make) {
    classlib::TPrinterList printers;
    printers.Devices.push_back(std::make_shared<classlib::TFakePrinter>());
    printers.DefaultIndex = 0;
    classlib::SetPrinterDevices(printers);
    // The clock stands still at a fixed day and 14.5 / 24 of it, half past two in the afternoon,
    // so a printed time is the same on each run.
    classlib::SetNowSource([] { return 45356.0 + 14.5 / 24; });
    Pages pages;
    {
        // The scoped settings cover the registration and the run of make, and end with the block,
        // before the clock and the printer list are reset.
        classlib::ScopedFormatSettings formats{classlib::TFormatSettings{}};
        report::RegisterBkControlClasses();
        pages = make();
    }
    classlib::SetNowSource(nullptr);
    classlib::SetPrinterDevices(std::nullopt);
    return pages;
}

// Collects the metafiles of a prepared report, whose printer numbers them from 1. The result is
// empty when the report has no printer. Callers do this while the form that owns the report still
// exists; the shared pointers then outlive it.
Pages pagesOf(report::TCustomBriskRep* rep) {
    Pages pages;
    if (report::TBkPrinter* printer = rep->ReportPrinter())
        for (int p = 1; p <= printer->PageCount(); ++p)
            pages.push_back(std::shared_ptr<classlib::TMetafile>(printer->GetPage(p)));
    return pages;
}

// The pages side by side at half size, 10 pixels apart on grey.
std::unique_ptr<QWidget> pageStrip(Pages pages, int maxPages = 3) {
    // Pages beyond maxPages are dropped here, before the width is worked out, so they take no room
    // in the strip.
    if (static_cast<int>(pages.size()) > maxPages)
        pages.resize(static_cast<size_t>(maxPages));
    auto c = std::make_unique<classlib::TCustomControl>();
    // The first page sets the size of every cell, so a page of another size would be stretched to
    // fit. With no pages a cell is 100 by 100.
    const int w = pages.empty() ? 100 : pages[0]->Width() / kShrink;
    const int h = pages.empty() ? 100 : pages[0]->Height() / kShrink;
    // Counting at least one page keeps the width positive. Two pages with w = 800 give 2 * 810 -
    // 10 = 1610, and an empty strip gives 110 - 10 = 100.
    const int n = std::max<int>(1, static_cast<int>(pages.size()));
    c->SetBounds(0, 0, n * (w + 10) - 10, h);
    classlib::TCustomControl* self = c.get();
    // The handler keeps its own copy of the page list, and with it a share in each metafile,
    // because painting happens after this function has returned. The raw pointer is good for as
    // long as the control that holds the handler.
    c->OnPaint = [self, pages, w, h](QObject*) {
        classlib::TCanvas& canvas = self->Canvas();
        canvas.Brush().SetColor(classlib::clGray);
        canvas.FillRect(self->ClientRect());
        for (size_t p = 0; p < pages.size(); ++p) {
            const classlib::TRect r(int(p) * (w + 10), 0, int(p) * (w + 10) + w, h);
            // Each page gets a white ground first, since a metafile paints just what was recorded
            // and the grey would show through the rest.
            canvas.Brush().SetColor(classlib::clWhite);
            canvas.FillRect(r);
            canvas.StretchDraw(r, *pages[p]);
        }
    };
    return std::unique_ptr<QWidget>(std::move(c));
}

// Creates a control of type T on a band, owned by the parent's owner, with a common font that
// callers may change afterwards. The arguments come as left, top, width, height, but SetValues
// takes height, left, top, width: a call with 10, 5, 120, 6 becomes SetValues(6, 10, 5, 120).
template <class T>
T* put(report::TBkControl* parent, const char* name, long double left, long double top,
       long double width, long double height) {
    auto* c = new T(parent->Owner());
    c->SetName(name);
    c->SetParent(parent);
    c->Font().SetName("Arial");
    c->Font().SetSize(10);
    c->Size()->SetValues(height, left, top, width);
    return c;
}

// Puts the controls in rows on a single title band, then prepares the report and takes its pages.
// The lowest control, the memo, ends at 84 + 20 = 104, inside the band's height of 120; a new row
// has to fit in what is left or the band must grow.
Pages controlsPage() {
    using namespace report;
    auto form = std::make_unique<testing::TBkStandInReportForm>();
    form->SetName("ExtendedForm");
    auto* rep = new TBriskRep(form.get());
    rep->SetName("ExtendedReport");
    rep->SetParent(form.get());
    TBkBand* band = rep->CreateBand(rbTitle);
    band->GetBandSize()->SetHeight(120);

    auto* wide = put<TBkMBLabel>(band, "WideText", 10, 5, 120, 6);
    // The caption is a UTF-16 literal with Greek and Cyrillic letters written as escapes, so the
    // source itself stays plain ASCII.
    wide->SetCaptionW(u"Wide text: \u03b1\u03b2\u03b3 \u0416\u0438\u0437\u043d\u044c \u2116 5");
    // The box is 8 wide and 40 high, the shape a line of text needs once it is turned upright.
    auto* turned = put<TBkPMBLabel>(band, "WideTurned", 170, 5, 8, 40);
    turned->SetCaptionW(u"turned wide");
    turned->SetDegree(900);

    // The first and third boxes share a mark and differ in SetCtl3D, which is true for index 2
    // alone. Steps of 12 put them at 10, 22 and 34, and the expression box below follows at 46.
    const TBkPCheckmarkType marks[] = {cmCross, cmHook, cmCross};
    for (int i = 0; i < 3; ++i) {
        auto* box =
            put<TBkPCheckBox>(band, ("Box" + std::to_string(i)).c_str(), 10 + 12 * i, 15, 8, 8);
        box->SetCheckmarkType(marks[i]);
        box->SetCtl3D(i == 2);
    }
    auto* unchecked = put<TBkPExprCheckbox>(band, "Unticked", 46, 15, 8, 8);
    // The expression is false, which leaves this box without a mark.
    unchecked->SetExpression("1 > 2");

    auto* table = put<TBkPGrid>(band, "Table", 10, 30, 100, 30);
    // The grid gets its size before its cells are reached, as the loop below addresses four rows
    // of three columns.
    table->SetColumns(3);
    table->SetRows(4);
    table->SetFirstRowColor(0xC0E0FF);
    table->SetFirstCellColor(0x80C0FF);
    table->SetFirstColumnColor(0xE0E0E0);
    table->Frame()->SetDrawTop(true);
    table->Frame()->SetDrawBottom(true);
    table->Frame()->SetDrawLeft(true);
    table->Frame()->SetDrawRight(true);
    const char* texts[4][3] = {{"Zone", "Name", "Type"},
                               {"1", "Front door", "Entry"},
                               {"2", "Hall", "Interior"},
                               {"3", "Garage", "24 h"}};
    // Cells takes the column first, while the array is indexed by row first: texts[1][2], "Entry",
    // goes to Cells(2, 1).
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            table->Cells(c, r)->Text = texts[r][c];
    table->SetCellVertAlignment(vaCenter);

    const TBkPShapeType shapes[] = {bkpsDownLine,  bkpsUpLine,    bkpsTriangle1,
                                    bkpsTriangle2, bkpsTriangle3, bkpsTriangle4};
    // Shapes 12 wide at steps of 16 leave gaps of 4; the last one starts at 10 + 16 * 5 = 90.
    // Their top at 66 clears the table, which ends at 30 + 30 = 60.
    for (int i = 0; i < 6; ++i) {
        auto* s =
            put<TBkPShape>(band, ("Shape" + std::to_string(i)).c_str(), 10 + 16 * i, 66, 12, 12);
        s->SetPShape(shapes[i]);
        s->Brush()->SetColor(0xFFC080);
    }
    auto* memo = put<TBkPMemo>(band, "Memo", 10, 84, 150, 20);
    // Without automatic sizing the memo keeps the box of 150 by 20 given above, whatever its lines
    // come to.
    memo->SetAutoSize(false);
    // The part between the double percent signs is an expression, here two strings joined to
    // "report text". The next line holds just the %DEL mark between blanks, and the last one tells
    // the viewer that it was dropped.
    memo->Lines()->Add("Embedded: %%'report ' + 'text'%% ends here.");
    memo->Lines()->Add("   %DEL   ");
    memo->Lines()->Add("Last line, the one before was dropped.");
    // Preparing comes after the last control is set up, and the pages are fetched before the form
    // goes out of scope.
    rep->Prepare();
    return pagesOf(rep);
}

const gallery::GalleryScene extendedControls(
    "report-extended-controls",
    "wide text, check boxes, a table, diagonals and triangles, a memo with an expression",
    [] { return pageStrip(withFakePrinter(controlsPage), 1); });

// Two reports over six records composed into one document, the second on a new page; each page
// carries its number in the footer. `use` runs the composite.
Pages withComposite(const std::function<Pages(report::TBkCompositeReport&)>& use) {
    using namespace report;
    // The form, both reports, the table and the composite end with this function, so use must
    // return whatever is needed later.
    auto form = std::make_unique<testing::TBkStandInReportForm>();
    form->SetName("CompositeForm");
    classlib::TClientDataSet* table = testing::MakeKeyTable(form.get(), 6);
    // Builds one of the two reports with title, detail and page footer. Its name is put before the
    // names of its controls, giving FirstId and SecondId, because both reports share one form and
    // the names would otherwise clash.
    auto makeReport = [&](const char* name, const char* heading) {
        auto* rep = new TBriskRep(form.get());
        rep->SetName(name);
        rep->SetParent(form.get());
        rep->SetDataSet(table);
        TBkBand* title = rep->CreateBand(rbTitle);
        title->GetBandSize()->SetHeight(12);
        auto* h = put<TBkLabel>(title, (std::string(name) + "Heading").c_str(), 10, 2, 150, 8);
        h->Font().SetSize(16);
        h->SetCaption(heading);
        TBkBand* detail = rep->CreateBand(rbDetail);
        detail->GetBandSize()->SetHeight(8);
        auto* id = put<TBkDBText>(detail, (std::string(name) + "Id").c_str(), 10, 1, 20, 5);
        id->SetDataSet(table);
        id->SetDataField("ID");
        auto* a = put<TBkDBText>(detail, (std::string(name) + "A").c_str(), 40, 1, 20, 5);
        a->SetDataSet(table);
        // The first letter of the report's name picks the field: First shows B, any other name
        // shows C. A renamed report may therefore change its column.
        a->SetDataField(name[0] == 'F' ? "B" : "C");
        TBkBand* footer = rep->CreateBand(rbPageFooter);
        footer->GetBandSize()->SetHeight(10);
        auto* number = put<TBkSysData>(footer, (std::string(name) + "Page").c_str(), 150, 2, 30, 6);
        number->SetData(bksPageNumber);
        number->SetText("Page ");
        return rep;
    };
    TBriskRep* first = makeReport("First", "First report: records and their B keys");
    TBriskRep* second = makeReport("Second", "Second report, on a new page: C keys");
    second->SetStartNewPageInComposite(true);
    // Declared after the form, so it is destroyed before the reports it refers to.
    TBkCompositeReport composite(form.get());
    composite.SetReportTitle("Keys, composed");
    // The composite gets its reports through this handler, in printing order. It captures locals
    // by reference, which works because use runs the composite before this function returns.
    composite.OnAddReportsHandler = [&](TBkCompositeReport* c) { c->Reports() = {first, second}; };
    return use(composite);
}

// Prepares the composite and reads the pages from the composite's own printer, which holds the
// output of both reports, instead of asking either report.
Pages compositePages() {
    return withComposite([](report::TBkCompositeReport& composite) {
        composite.Prepare();
        Pages pages;
        if (report::TBkPrinter* printer = composite.ReportPrinter())
            for (int p = 1; p <= printer->PageCount(); ++p)
                pages.push_back(std::shared_ptr<classlib::TMetafile>(printer->GetPage(p)));
        return pages;
    });
}

// The composite's own preview run: the standard preview window opens, takes both reports'
// pages as they come, and is photographed on the last page before it is closed.
std::unique_ptr<QWidget> compositePreview() {
    // The picture leaves the nested lambdas through this variable. They return an empty page list,
    // and the result of withFakePrinter is ignored.
    QImage shot;
    withFakePrinter([&] {
        return withComposite([&](report::TBkCompositeReport& composite) {
            report::RegisterPreviewClass(
                [] { return std::make_unique<report::TBkStandardPreviewInterface>(); });
            // The timer is started before Preview and fires from the event loop while the preview
            // is open, which lets this code act on a window that the composite opened itself.
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                report::TBkPrinter* printer = composite.ReportPrinter();
                // Until the run has finished and the window exists, the handler just returns and
                // the next tick tries again. The last page isn't known earlier.
                if (!printer || printer->Status() != report::TBkPrinterStatus::mpFinished)
                    return;
                auto* window = qobject_cast<report::TBkStandardPreview*>(printer->PreviewWindow());
                if (!window)
                    return;
                // Stopped before events are processed below; otherwise another tick could enter
                // this handler while it is still at work.
                poll.stop();
                // A maximized window would not keep a size of its own, so its state is set to
                // normal before the resize.
                window->setWindowState(Qt::WindowNoState);
                window->resize(784, 563);
                // Several rounds are run because handling the resize can post further layout and
                // paint events, which a single round might leave waiting.
                for (int i = 0; i < 3; ++i) {
                    QCoreApplication::sendPostedEvents();
                    QCoreApplication::processEvents();
                }
                window->SelectPage(printer->PageCount());
                QCoreApplication::processEvents();
                // The picture is taken after the page change has been processed and before the
                // window closes, since closing is what ends the preview.
                shot = window->grab().toImage();
                window->close();
            });
            poll.start(5);
            composite.Preview();
            // The preview class is global, so it is unregistered once Preview has returned.
            report::RegisterPreviewClass(nullptr);
            return Pages();
        });
    });
    // The scene's widget is a label of the picture's size, not the preview window, which is closed
    // by now.
    auto label = std::make_unique<QLabel>();
    label->setPixmap(QPixmap::fromImage(shot));
    label->resize(shot.size());
    return label;
}

const gallery::GalleryScene
    compositePreviewScene("report-composite-preview",
                          "the preview window of a composite report on its last page: the pages "
                          "of both reports in one run, numbered through",
                          compositePreview);

const gallery::GalleryScene
    composite("report-composite",
              "two reports composed into one page store, the second on a new page",
              [] { return pageStrip(withFakePrinter(compositePages), 2); });

// Prints twenty records as labels in three columns. Starting at position 13 skips the first column
// and two places of the second. Thirty positions fit on a page, so 18 records land on the first
// page and the last two on a second, which the scene cuts off.
Pages labelSheetPages() {
    using namespace report;
    auto form = std::make_unique<testing::TBkStandInReportForm>();
    form->SetName("LabelForm");
    classlib::TClientDataSet* table = testing::MakeKeyTable(form.get(), 20);
    auto* rep = new TBkPBriskrep(form.get());
    rep->SetName("Labels");
    rep->SetParent(form.get());
    rep->SetDataSet(table);
    // The margins decide the count per column: an A4 page 297 high less 2 * 10 leaves 277, exactly
    // ten labels of 25 with nine gaps of 3. Changing a margin, the label height or the gap changes
    // which position is number 13.
    rep->Page()->SetTopMargin(10);
    rep->Page()->SetBottomMargin(10);
    rep->Page()->SetColumns(3);
    TBkBand* label = rep->CreateBand(rbDetail);
    label->SetName("DetailBand");
    label->GetBandSize()->SetHeight(25);
    auto* frame = put<TBkShape>(label, "LabelFrame", 1, 0, 55, 25);
    frame->SetShape(bksRectangle);
    auto* id = put<TBkDBText>(label, "LabelId", 4, 3, 30, 6);
    id->SetDataSet(table);
    id->SetDataField("ID");
    id->Font().SetSize(14);
    auto* key = put<TBkDBText>(label, "LabelKey", 4, 12, 30, 5);
    key->SetDataSet(table);
    key->SetDataField("C");
    // The space between labels is a child band tied to the detail band, so it follows a label
    // without being part of its frame.
    auto* gap = new TBkPChildBand(form.get());
    gap->SetName("RowSpace");
    gap->SetParent(rep);
    gap->SetParentBand(label);
    gap->GetBandSize()->SetHeight(3);
    // Ten labels to a column; the first twelve positions are used already.
    rep->LabelSettings()->SetFirstLabel(13);
    rep->Prepare();
    // The pages are collected before DoneReportPrint ends the print run.
    Pages pages = pagesOf(rep);
    rep->DoneReportPrint();
    return pages;
}

const gallery::GalleryScene
    labelSheet("report-label-sheet", "a label sheet of ten labels per column starting at label 13",
               [] { return pageStrip(withFakePrinter(labelSheetPages), 1); });

// A grid report prints; the gallery shows the pages the fake printer received.
Pages printedPages(classlib::TFakePrinter& printer) {
    // Takes just the last document the printer received, or nothing if there is none. The
    // metafiles are copied, since the originals belong to the printer's own records.
    Pages pages;
    if (!printer.Documents().empty())
        for (const classlib::TMetafile& page : printer.Documents().back().Pages)
            pages.push_back(std::make_shared<classlib::TMetafile>(page));
    return pages;
}

// Counterpart of withFakePrinter for reports that print directly instead of leaving pages to
// fetch. It keeps its own pointer to the fake printer, so that the documents can be read after
// print has returned and its local objects are gone.
Pages withRecordingPrinter(const std::function<void()>& print) {
    auto printer = std::make_shared<classlib::TFakePrinter>(QStringLiteral("Fake printer"), 96);
    classlib::TPrinterList printers;
    printers.Devices.push_back(printer);
    printers.DefaultIndex = 0;
    classlib::SetPrinterDevices(printers);
    classlib::SetNowSource([] { return 45356.0 + 14.5 / 24; });
    {
        classlib::ScopedFormatSettings formats{classlib::TFormatSettings{}};
        report::RegisterBkControlClasses();
        print();
    }
    classlib::SetNowSource(nullptr);
    Pages pages = printedPages(*printer);
    classlib::SetPrinterDevices(std::nullopt);
    return pages;
}

// Handler for the grid reports' AfterReportFormCreated. It switches off the progress display of
// the report that was created, and leaves the bool reference as it came.
void quietReport(report::TBkControl*, report::TBriskRep* r, bool&) {
    r->SetShowProgress(false);
}

// Prints a data grid through a report. The form is declared first, then the grid, then the report,
// so they are destroyed in reverse and the report goes before the grid it points to.
Pages dataGridPages() {
    return withRecordingPrinter([] {
        using namespace report;
        auto form = std::make_unique<testing::TBkStandInReportForm>();
        form->SetName("GridForm");
        classlib::TClientDataSet* table = testing::MakeKeyTable(form.get(), 12);
        auto* source = new classlib::TDataSource(form.get());
        source->SetDataSet(table);
        classlib::TDBGrid grid;
        grid.SetDataSource(source);
        // Two fields appear twice to make the grid wide: six columns of 200 come to 1200.
        for (const char* f : {"ID", "A", "B", "C", "ID", "B"})
            grid.AddColumn(f, QString("Column ") + f)->Width = 200;
        // The widths are written straight to the columns, so the grid is told about them once the
        // last one is set.
        grid.ColumnsChanged();
        TBkGridReport rep(form.get());
        rep.SetDBGrid(&grid);
        rep.SetReportTitle("Keys by record");
        rep.SetSpanPagesHorizontally(true);
        // Set before PrintReport, because the handler is called during that run, once the report
        // form has been created.
        rep.AfterReportFormCreated = quietReport;
        rep.PrintReport(nullptr);
    });
}

const gallery::GalleryScene dataGrid("report-data-grid",
                                     "a data grid wider than the page sliced over pages",
                                     [] { return pageStrip(dataGridPages(), 2); });

// Prints a small text grid in the same way as dataGridPages, with the cells filled by hand instead
// of from a data set.
Pages stringGridPages() {
    return withRecordingPrinter([] {
        using namespace report;
        auto form = std::make_unique<testing::TBkStandInReportForm>();
        form->SetName("StringGridForm");
        classlib::TStringGrid grid(form.get());
        grid.SetColCount(3);
        grid.SetRowCount(4);
        // Clears the fixed columns but leaves the fixed rows alone, so the heading row stays fixed
        // and the zone numbers count as data.
        grid.FixedCols = 0;
        grid.Font().SetName("Arial");
        grid.Font().SetSize(10);
        const char* cells[4][3] = {{"Zone", "Name", "Type"},
                                   {"1", "Front door", "Entry"},
                                   {"2", "Hall", "Interior"},
                                   {"3", "Garage", "24 h"}};
        // SetCells wants column, then row, the reverse of the array's indexes.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                grid.SetCells(c, r, cells[r][c]);
        // Columns count from 0, so the wider one is the second, which holds the names.
        grid.SetColWidths(1, 150);
        TBkStringgridReport rep(form.get());
        rep.SetStringGrid(&grid);
        rep.SetReportTitle("Zones");
        rep.AfterReportFormCreated = quietReport;
        rep.PrintReport(nullptr);
    });
}

const gallery::GalleryScene stringGrid("report-string-grid",
                                       "a string grid with one fixed row and three data rows",
                                       [] { return pageStrip(stringGridPages(), 1); });

} // namespace

namespace {

// Builds a report with two rich texts: one of a fixed size in the title with varied formatting,
// and one in the detail band that has to grow past the end of the page.
Pages richTextPages() {
    using namespace report;
    auto form = std::make_unique<testing::TBkStandInReportForm>();
    form->SetName("RichForm");
    auto* rep = new TBriskRep(form.get());
    rep->SetName("RichReport");
    rep->SetParent(form.get());
    TBkBand* title = rep->CreateBand(rbTitle);
    title->GetBandSize()->SetHeight(60);
    auto* head = put<TBkPRichtext>(title, "Head", 10, 5, 180, 50);
    head->Frame()->SetDrawTop(true);
    head->Frame()->SetDrawBottom(true);
    classlib::TStringList text;
    // Each backslash is doubled for C++. Font sizes in RTF are half points, so fs40 is 20 points,
    // and li567 indents by about one centimetre. The text also holds an expression between double
    // percent signs inside a colour group, and a paragraph with just the %DEL mark.
    text.SetText("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 DejaVu Serif;}}"
                 "{\\colortbl ;\\red200\\green0\\blue0;\\red0\\green90\\blue160;}"
                 "\\pard\\qc{\\f1\\fs40\\b Rich text in a report}\\par"
                 "\\pard\\qc{\\i formatted by its own paragraphs}\\par"
                 "\\pard\\li567\\tx3402 Bold:\\tab {\\b heavy} and {\\cf1 red} and "
                 "{\\ul underlined} and {\\strike struck}\\par"
                 "\\pard\\li567\\tx3402 Embedded:\\tab {\\cf2 %%'an expression'%%} "
                 "caf\\'e9 \\u8364? 12\\par"
                 "\\pard\\qr\\ri567 right aligned, with a line\\line break\\par"
                 "\\pard %DEL\\par"
                 "\\pard\\qj Justified text that runs over several lines to show the layout at "
                 "the control's width: the renderer takes the lines that fit and tells where the "
                 "next page goes on.}");
    head->SetLines(&text);
    TBkBand* detail = rep->CreateBand(rbDetail);
    detail->GetBandSize()->SetHeight(20);
    auto* body = put<TBkRichText>(detail, "Body", 10, 2, 120, 10);
    // The box starts 10 high in a band of 20; stretching lets both grow with the seventy lines
    // below.
    body->SetAutoStretch(true);
    std::string rtf = "{\\rtf1\\ansi ";
    for (int i = 1; i <= 70; ++i)
        rtf += (i > 1 ? "\\par " : "") + std::string(i % 5 == 0 ? "{\\b " : "{") +
               "Stretching line " + std::to_string(i) + "}, grown in 5 mm steps";
    // The added brace closes the group opened at the start of the RTF text.
    text.SetText(rtf + "}");
    body->SetLines(&text);
    rep->Prepare();
    return pagesOf(rep);
}

// The strip holds two pages, enough to show the stretching text on both sides of the break.
const gallery::GalleryScene richText(
    "report-rich-text",
    "rich text: formatted paragraphs with an embedded expression, and a stretching text across "
    "a page break",
    [] { return pageStrip(withFakePrinter(richTextPages), 2); });

} // namespace
