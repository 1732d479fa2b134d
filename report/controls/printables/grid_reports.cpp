/*
 * Lays out the contents of a grid as bands of text controls and lines, then prints or previews the
 * result. run() takes or makes a report, stores it through SetBriskRep, lets CreateReportFromGrid
 * fill it and passes it to an output callback. The dataset grid version binds its text controls to
 * fields, while the string grid version supplies one row per NeedData call and counts its position
 * in row_. Both read the report through BriskRep(), so it has to be set before they build
 * anything. Controls made for one run are removed after output, or later if a preview is still
 * showing them.
 */
#include "report/controls/printables/grid_reports.h"

#include "classlib/data/datasource.h"
#include "platform/text_codec.h"
#include "report/core/bands.h"
#include "report/core/printer.h"

#include <QHeaderView>
#include <QPalette>

namespace report {

namespace {

constexpr classlib::TColor kGridLineGray = 0x808080;

// Packs the colour with blue in the high byte and red in the low one, the reverse of Qt's own RGB
// order. Pure red (255, 0, 0) becomes 0x0000FF, and the alpha part is dropped.
classlib::TColor fromQColor(const QColor& c) {
    return (c.blue() << 16) | (c.green() << 8) | c.red();
}

// The argument is a set of flags, so bits are tested instead of comparing values. Right wins over
// centre, and whatever has neither bit, such as zero or a purely vertical alignment, ends up left
// justified.
TAlignment fromQtAlignment(int a) {
    if (a & Qt::AlignRight)
        return TAlignment::taRightJustify;
    if (a & Qt::AlignHCenter)
        return TAlignment::taCenter;
    return TAlignment::taLeftJustify;
}

void takeFont(classlib::TFont& to, const QFont& from) {
    to.SetName(platform::toAnsi(from.family()));
    // Qt reports a point size of -1 for a font whose size was set in pixels; the target then keeps
    // the size it already has.
    if (from.pointSize() > 0)
        to.SetSize(from.pointSize());
}

// Works through a cast because the frame belongs to TBkCustomBand; a control of another type, or
// null, is left alone.
void grayFrame(TBkControl* band) {
    if (auto* b = dynamic_cast<TBkCustomBand*>(band)) {
        b->Frame()->SetColor(kGridLineGray);
        b->Frame()->SetWidth(1);
    }
}

void setLeftLine(TBkControl* band) {
    if (auto* b = dynamic_cast<TBkCustomBand*>(band))
        b->Frame()->SetDrawLeft(true);
}

// Text controls of a column: no auto size or wrapping, transparent.
void plainText(TBkLabelBase* c, int width) {
    c->SetAutoSize(false);
    c->SetWordWrap(false);
    c->SetTransparent(true);
    // Callers subtract a margin from the column width, so a very narrow column would go negative:
    // width 3 less 5 gives -2, which is raised to 0.
    c->SetWidth(std::max(0, width));
}

} // namespace

// Tries base itself when allowPlain is set, then base1, base2 and so on until the form has no
// component of that name. With Shape1 and Shape2 present, base "Shape" and allowPlain false give
// Shape3. Without a form no name counts as taken, so the first candidate is returned.
std::string FindUniqueComponentName(classlib::TComponent* form, const std::string& base,
                                    bool allowPlain) {
    auto used = [form](const std::string& name) {
        return form && form->FindComponent(name) != nullptr;
    };
    if (allowPlain && !used(base))
        return base;
    for (int n = 1;; ++n)
        if (!used(base + std::to_string(n)))
            return base + std::to_string(n);
}

// ---------------------------------------------------------------- TBkAbstractGridReport

TBkAbstractGridReport::TBkAbstractGridReport(classlib::TComponent* owner)
    : ComponentObject(owner) {}

// Slots whose preview has already closed were set to null by the handler in run(), hence the test
// before each call.
TBkAbstractGridReport::~TBkAbstractGridReport() {
    // Layouts of previews still open go with the grid report.
    for (auto& cleanup : pendingCleanups_)
        if (cleanup)
            cleanup();
}

// Moves the free notification from the old report to the new one, so that Notification can clear
// the pointer when the report is deleted elsewhere. Removing before adding also keeps the
// registration intact when the same report is set again.
void TBkAbstractGridReport::SetBriskRep(TBriskRep* value) {
    if (briskRep_)
        RemoveFreeNotification(briskRep_);
    briskRep_ = value;
    if (value)
        FreeNotification(value);
}

void TBkAbstractGridReport::Notification(classlib::TComponent* component,
                                         classlib::TOperation operation) {
    ComponentObject::Notification(component, operation);
    // Only the stored pointer is dropped here; the component is already on its way out and must
    // not be deleted again.
    if (operation == classlib::TOperation::opRemove && component == briskRep_)
        briskRep_ = nullptr;
}

// The Create...Class functions from here on are the single places where the concrete control types
// are chosen; the helpers below add parent, position and name. Bands are TBkPBand by default,
// which is why the layout code tests for that type before it attaches a print hook.
TBkCustomBand* TBkAbstractGridReport::CreateBandClass(classlib::TComponent* owner) {
    return new TBkPBand(owner);
}
TBriskRep* TBkAbstractGridReport::CreateReportClass(classlib::TComponent* owner) {
    return new TBriskRep(owner);
}
TBkSysData* TBkAbstractGridReport::CreateSysDataClass(classlib::TComponent* owner) {
    return new TBkSysData(owner);
}
TBkPLabel* TBkAbstractGridReport::CreateLabelClass(classlib::TComponent* owner) {
    return new TBkPLabel(owner);
}
TBkPDBText* TBkAbstractGridReport::CreateDBTextClass(classlib::TComponent* owner) {
    return new TBkPDBText(owner);
}
TBkPShape* TBkAbstractGridReport::CreateShapeClass(classlib::TComponent* owner) {
    return new TBkPShape(owner);
}
TBkPExpr* TBkAbstractGridReport::CreateExprClass(classlib::TComponent* owner) {
    return new TBkPExpr(owner);
}
TBkGroup* TBkAbstractGridReport::CreateGroupClass(classlib::TComponent* owner) {
    return new TBkGroup(owner);
}
TBkSubDetail* TBkAbstractGridReport::CreateSubdetailClass(classlib::TComponent* owner) {
    return new TBkSubDetail(owner);
}

// The new shape is owned by the panel's owner but parented to the panel, a split the other helpers
// share. Ownership gives the scope in which the name must be unique and lets run() find the
// control again for removal; the parent decides where it appears.
TBkPShape* TBkAbstractGridReport::CreateShape(TBkControl* panel, TBkShapeType kind, int left,
                                              int top, int width, int height,
                                              classlib::TColor color) {
    TBkPShape* s = CreateShapeClass(panel->Owner());
    s->SetParent(panel);
    // The cast carries over the bare number, so both enums must give the same shape the same
    // value.
    s->SetPShape(static_cast<TBkPShapeType>(kind));
    s->SetBounds(left, top, width, height);
    s->SetName(FindUniqueComponentName(panel->Owner(), "Shape", false));
    s->Pen()->SetColor(color);
    return s;
}

TBkPLabel* TBkAbstractGridReport::CreateLabel(TBkControl* panel, int x, int y) {
    TBkPLabel* l = CreateLabelClass(panel->Owner());
    l->SetParent(panel);
    l->SetName(FindUniqueComponentName(panel->Owner(), "BkLabel", false));
    l->SetTop(y);
    l->SetLeft(x);
    return l;
}

// Prefers the owner of the current report to that of the panel, and looks for a free name in that
// same owner. The two must go together, since a name is only unique within the component that was
// searched.
TBkPExpr* TBkAbstractGridReport::CreateExpr(TBkControl* panel, int x, int y) {
    classlib::TComponent* owner =
        briskRep_ && briskRep_->Owner() ? briskRep_->Owner() : panel->Owner();
    TBkPExpr* e = CreateExprClass(owner);
    e->SetParent(panel);
    e->SetName(FindUniqueComponentName(owner, "BkExpr", false));
    e->SetTop(y);
    e->SetLeft(x);
    return e;
}

TBkPDBText* TBkAbstractGridReport::CreateDBText(TBkControl* panel, int x, int y) {
    TBkPDBText* t = CreateDBTextClass(panel->Owner());
    t->SetParent(panel);
    t->SetName(FindUniqueComponentName(panel->Owner(), "BkDBText", false));
    t->SetTop(y);
    t->SetLeft(x);
    return t;
}

TBkSysData* TBkAbstractGridReport::CreateSysdata(TBkControl* panel, int x, int y,
                                                 TBkSysDataType kind) {
    TBkSysData* d = CreateSysDataClass(panel->Owner());
    d->SetParent(panel);
    d->SetName(FindUniqueComponentName(panel->Owner(), "BkSysData", false));
    d->SetTop(y);
    d->SetLeft(x);
    d->SetData(kind);
    return d;
}

// Leaves the band unnamed, as CreateGroup and CreateSubdetail do; callers name it according to its
// role. The report's owner becomes the owner of the band, so the report itself must have one where
// names have to be unique.
TBkCustomBand* TBkAbstractGridReport::CreateBand(TBriskRep* report, TBkBandType type, int height) {
    TBkCustomBand* b = CreateBandClass(report->Owner());
    b->SetParent(report);
    b->SetBandType(type);
    b->SetHeight(height);
    return b;
}

TBkGroup* TBkAbstractGridReport::CreateGroup(TBriskRep* report, int height) {
    TBkGroup* g = CreateGroupClass(report->Owner());
    g->SetParent(report);
    g->SetHeight(height);
    return g;
}

TBkSubDetail* TBkAbstractGridReport::CreateSubdetail(TBriskRep* report, int height) {
    TBkSubDetail* s = CreateSubdetailClass(report->Owner());
    s->SetParent(report);
    s->SetHeight(height);
    return s;
}

TBriskRep* TBkAbstractGridReport::CreateReport(TBkControl* parent) {
    // A parent without an owner becomes the owner itself, so the report, and the bands that take
    // their owner from it, have a component to belong to.
    TBriskRep* r = CreateReportClass(parent->Owner() ? parent->Owner() : parent);
    r->SetParent(parent);
    return r;
}

// Adds no band when there is neither a title text nor a date. The height of 50 is repeated in the
// page-break band of TBkGridReport::CreateReportFromGrid, so change both together.
void TBkAbstractGridReport::CreateTitle() {
    if (reportTitle_.empty() && !reportTitleDate_)
        return;
    TBkCustomBand* band = CreateBand(briskRep_, rbTitle, 50);
    band->SetName(FindUniqueComponentName(band->Owner(), "Title", true));
    if (!reportTitle_.empty()) {
        TBkPLabel* l = CreateLabel(band, 0, 0);
        l->SetCaption(reportTitle_);
        l->Font().SetSize(20);
    }
    if (reportTitleDate_)
        CreateSysdata(band, band->Width() - 80, 0, bksDate);
}

// Common path of printing and previewing. A null report means a temporary form and report are made
// for this run; otherwise the caller's report is filled and only the additions are taken out
// afterwards. The previously set report is put back before any cleanup, so briskRep_ does not go
// on referring to a temporary one.
void TBkAbstractGridReport::run(TBriskRep* report, bool preview,
                                const std::function<void(TBriskRep*)>& output) {
    std::unique_ptr<TBkGridReportForm> ownForm;
    TBkControl* form = nullptr;
    // Snapshot of what the report's owner held before the layout, by which the cleanup tells the
    // caller's components from the new ones. It has to be taken before CreateReportFromGrid adds
    // controls.
    std::vector<classlib::TComponent*> before;
    if (report) {
        form = dynamic_cast<TBkControl*>(report->Owner());
        if (classlib::TComponent* holder = report->Owner())
            for (int i = 0; i < holder->ComponentCount(); ++i)
                before.push_back(holder->Components(i));
    } else {
        ownForm = std::make_unique<TBkGridReportForm>(Owner());
        form = ownForm.get();
        report = CreateReport(form);
        report->SetName("BriskReport");
        if (preview) {
            report->SetPreviewWidth(previewWidth_);
            report->SetPreviewHeight(previewHeight_);
        }
    }
    TBriskRep* remembered = briskRep_;
    SetBriskRep(report);
    CreateReportFromGrid();
    bool cancel = false;
    // The handler sees the finished layout and can still change it. Setting cancel skips the
    // output, but the restore and the cleanup below still take place.
    if (AfterReportFormCreated)
        AfterReportFormCreated(form, report, cancel);
    // What this layout made: freed now, or when the preview showing it closes.
    classlib::TComponent* holder = report->Owner();
    // The form moves into a shared_ptr because the closure is copied into pendingCleanups_, and a
    // unique_ptr capture would make it impossible to copy. The raw pointer form used above stays
    // valid as long as one copy of the closure holds the form.
    auto cleanup = [holder, before,
                    form = std::shared_ptr<TBkGridReportForm>(std::move(ownForm))]() mutable {
        if (form) {
            form.reset();
            return;
        }
        if (!holder)
            return;
        // Walks from the end, so that an entry leaving the list on delete does not shift the ones
        // still to be visited.
        for (int i = holder->ComponentCount() - 1; i >= 0; --i) {
            classlib::TComponent* c = holder->Components(i);
            if (std::find(before.begin(), before.end(), c) == before.end())
                delete c;
        }
    };
    if (!cancel)
        output(report);
    SetBriskRep(remembered);
    TBkPrinter* printer = report->ReportPrinter();
    // ShowingPreview is asked after output has returned, so a preview that has already ended takes
    // the immediate cleanup at the bottom, as does a cancelled run.
    if (preview && !cancel && printer && printer->ShowingPreview()) {
        // A preview left open still shows these components: they go when it closes.
        const size_t slot = pendingCleanups_.size();
        pendingCleanups_.push_back(cleanup);
        // The handler keeps an index, not an iterator, since later previews may make the vector
        // reallocate. Finished slots are emptied, not erased, so the indices held by other
        // handlers stay right. Passing this as context makes Qt drop the connection once the grid
        // report is gone.
        QObject::connect(printer, &QObject::destroyed, this, [this, slot] {
            if (slot < pendingCleanups_.size() && pendingCleanups_[slot]) {
                // The closure is taken out and the slot emptied before it runs, so that neither
                // the destructor nor another signal can run it a second time.
                auto run = std::move(pendingCleanups_[slot]);
                pendingCleanups_[slot] = nullptr;
                run();
            }
        });
        return;
    }
    cleanup();
}

void TBkAbstractGridReport::PrintReport(TBriskRep* report) {
    // With preview false, run() removes the layout as soon as Print returns.
    run(report, false, [](TBriskRep* r) { r->Print(); });
}

void TBkAbstractGridReport::_PreviewReport(TBriskRep* report, bool modal) {
    // A modeless preview may still be open when the callback returns; run() then postpones the
    // cleanup until the printer object is destroyed.
    run(report, true, [modal](TBriskRep* r) {
        if (modal)
            r->PreviewModal();
        else
            r->PreviewModeless();
    });
}

// ---------------------------------------------------------------- TBkGridReport

void TBkGridReport::DetailBandBeforePrint(TBkCustomBand*, bool& printBand) {
    classlib::TDataSet* data =
        grid_ && grid_->DataSource() ? grid_->DataSource()->DataSet() : nullptr;
    // Prints the band only if the number of the dataset's current record is among the selected
    // rows. Without a grid, data source or dataset nothing is printed.
    printBand = data && std::find(grid_->SelectedRows.begin(), grid_->SelectedRows.end(),
                                  data->RecNo()) != grid_->SelectedRows.end();
}

// Builds one detail band, or with span_ as many slices as it takes to place the columns side by
// side on successive pages. Each slice continues at the column index i where the last one stopped.
// Without span_ the loop runs once, and columns beyond the band width are left out. Returns false,
// with nothing built, if the report, grid or dataset is missing.
bool TBkGridReport::CreateReportFromGrid() {
    TBriskRep* rep = BriskRep();
    classlib::TDataSet* data =
        grid_ && grid_->DataSource() ? grid_->DataSource()->DataSet() : nullptr;
    if (!rep || !grid_ || !data)
        return false;
    const auto& columns = grid_->Columns();
    const int count = static_cast<int>(columns.size());
    const bool colLines = PrintGridLines() && (grid_->Options & classlib::dgColLines);
    const bool rowLines = PrintGridLines() && (grid_->Options & classlib::dgRowLines);
    const int rowHeight = grid_->DefaultRowHeight();
    const bool hasTitle = !ReportTitle().empty() || ReportTitleDate();
    CreateTitle();
    int i = 0;
    int slices = 0;
    do {
        ++slices;
        TBkCustomBand* detail = nullptr;
        TBkSubDetail* sub = nullptr;
        if (span_) {
            // When slicing, the dataset goes to the subdetails and not to the report, so that each
            // slice goes through the records for its own columns.
            rep->SetDataSet(nullptr);
            sub = CreateSubdetail(rep, rowHeight);
            sub->SetDataSet(data);
            // From the second slice on, a header band forces a new page. Its height of 50 leaves
            // the same space that the title takes on the first page, so the slices line up;
            // without a title it is 0.
            if (slices > 1) {
                TBkCustomBand* header = CreateBand(rep, rbGroupHeader, hasTitle ? 50 : 0);
                header->SetForceNewPage(true);
                header->SetName(FindUniqueComponentName(header->Owner(), "NewPageBand", true));
                sub->SetHeaderBand(header);
            }
            sub->SetName(FindUniqueComponentName(sub->Owner(), "SubdetailBand", true));
            detail = sub;
        } else {
            rep->SetDataSet(data);
            detail = CreateBand(rep, rbDetail, rowHeight);
            detail->SetName(FindUniqueComponentName(detail->Owner(), "DetailBand", true));
        }
        if (selectedRecordsOnly_) {
            // The row list is brought up to date before the hook that reads it is attached. The
            // hook captures this, so the grid report must live as long as the layout.
            grid_->RefreshSelectedRows();
            auto handler = [this](TBkCustomBand* b, bool& p) { DetailBandBeforePrint(b, p); };
            // A conditional band keeps its own hook and calls the replaced user event.
            if (auto* pband = dynamic_cast<TBkPBand*>(detail))
                pband->OnUserBeforePrint = handler;
            else
                detail->OnBeforePrint = handler;
        }
        const int bandWidth = detail->Width();
        if (PrintGridLines()) {
            grayFrame(detail);
            if (colLines)
                setLeftLine(detail);
            if (rowLines) {
                int sum = 0;
                // Adds up the widths that fit, ahead of placing the columns. In a band 500 wide,
                // columns of 200, 200 and 150 stop at 400, because 400 + 150 + 4 exceeds 500. The
                // line is then 401 long, the extra unit covering the vertical line drawn at 400.
                for (int c = i; c < count; ++c) {
                    const int w = grid_->ColumnPixelWidth(*columns[size_t(c)]);
                    if (sum + w + 4 > bandWidth)
                        break;
                    sum += w;
                }
                TBkPShape* line = CreateShape(detail, bksHorLine, 0, detail->Height() - 1, sum + 1,
                                              1, kGridLineGray);
                detail->SetChildOrder(line, detail->ControlCount());
            }
        }
        const int first = i;
        int x = 0;
        for (; i < count; ++i) {
            const classlib::TColumn& col = *columns[size_t(i)];
            // A column wider than the band is narrowed to it, so that slices always advance.
            const int w = std::min(grid_->ColumnPixelWidth(col), std::max(0, bandWidth - 4));
            // Ends the slice with i still on the column that did not fit, so the next slice opens
            // with it at x = 0. Hidden columns never end a slice; they are passed over and take no
            // room.
            if (col.Visible && bandWidth < x + w + 4)
                break;
            if (!col.Visible)
                continue;
            TBkLabelBase* text = nullptr;
            if (useExpr_) {
                // The text starts 3 to the right of the column's left edge and is w - 5 wide, so
                // it stops 2 short of the right edge and clear of the grid lines. Expression and
                // field controls are placed alike.
                TBkPExpr* e = CreateExpr(detail, x + 3, 3);
                e->SetExpression(col.FieldName);
                text = e;
            } else {
                TBkPDBText* t = CreateDBText(detail, x + 3, 3);
                t->SetDataSet(data);
                t->SetDataField(col.FieldName);
                text = t;
            }
            takeFont(text->Font(), grid_->font());
            x += w;
            plainText(text, w - 5);
            text->SetAlignment(fromQtAlignment(col.Alignment));
            // A column without a colour of its own takes the grid's base colour.
            text->SetColor(col.Color.isValid() ? fromQColor(col.Color)
                                               : fromQColor(grid_->palette().base().color()));
            text->SetAutoStretch(autoStretchMemos_);
            if (colLines)
                CreateShape(detail, bksVertLine, x, 0, 1, detail->Height(), kGridLineGray);
        }
        // The headings come after the detail because the group needs the subdetail as its master.
        // By now i points past this slice, so they start again from first and must apply the same
        // fitting rule as the detail, or headings and data would no longer line up.
        if (grid_->Options & classlib::dgTitles) {
            // A header view with no height falls back to the row height, so the heading band does
            // not collapse.
            const int titleHeight = grid_->horizontalHeader()->height() > 0
                                        ? grid_->horizontalHeader()->height()
                                        : rowHeight;
            TBkCustomBand* titleBand = nullptr;
            if (span_) {
                TBkGroup* g = CreateGroup(rep, titleHeight);
                g->SetMaster(sub);
                g->SetReprintOnNewPage(true);
                titleBand = g;
            } else {
                titleBand = CreateBand(rep, rbColumnHeader, titleHeight);
            }
            titleBand->SetName(FindUniqueComponentName(titleBand->Owner(), "ColumnHeader", true));
            int tx = 0;
            for (int c = first; c < count; ++c) {
                const classlib::TColumn& col = *columns[size_t(c)];
                if (!col.Visible)
                    continue;
                const int w = std::min(grid_->ColumnPixelWidth(col), titleBand->Width() - 4);
                if (titleBand->Width() < tx + w + 4)
                    break;
                TBkPLabel* l = CreateLabel(titleBand, tx + 3, 3);
                takeFont(l->Font(), grid_->horizontalHeader()->font());
                // An empty title is replaced by the field name.
                l->SetCaption(col.Title.isEmpty() ? col.FieldName : platform::toAnsi(col.Title));
                l->SetColor(grid_->FixedColor);
                l->SetAlignment(fromQtAlignment(col.Alignment));
                plainText(l, w);
                tx += w;
                if (colLines)
                    CreateShape(titleBand, bksVertLine, tx, 0, 1, titleBand->Height(),
                                kGridLineGray);
            }
            // The background is created last because its width depends on tx, then moved to child
            // position 0 to lie behind the labels already there.
            TBkPShape* back = CreateShape(titleBand, bksRectangle, 0, 0, tx + 1,
                                          titleBand->Height(), grid_->FixedColor);
            back->Brush()->SetColor(grid_->FixedColor);
            titleBand->SetChildOrder(back, 0);
            if (PrintGridLines()) {
                grayFrame(titleBand);
                if (rowLines) {
                    CreateShape(titleBand, bksHorLine, 0, 0, tx + 1, 1, kGridLineGray);
                    CreateShape(titleBand, bksHorLine, 0, titleBand->Height() - 1, tx + 1, 1,
                                kGridLineGray);
                }
                if (colLines)
                    setLeftLine(titleBand);
            }
        }
        // For example, a band 3 wide gives w = 0 and still fails the test, as 3 < 0 + 0 + 4. A
        // grid without columns also gets here, and the loop then ends.
        if (i == first)
            ++i; // nothing fitted: never slice the same columns again
    } while (span_ && i < count);
    return true;
}

// ---------------------------------------------------------------- TBkStringgridReport

void TBkStringgridReport::SetStringGrid(classlib::TStringGrid* grid) {
    if (grid_)
        RemoveFreeNotification(grid_);
    grid_ = grid;
    if (grid)
        FreeNotification(grid);
}

void TBkStringgridReport::Notification(classlib::TComponent* component,
                                       classlib::TOperation operation) {
    // The base class goes first so that the report pointer is cleared too; each class looks after
    // its own pointer.
    TBkAbstractGridReport::Notification(component, operation);
    if (operation == classlib::TOperation::opRemove && component == grid_)
        grid_ = nullptr;
}

void TBkStringgridReport::DetailBandBeforePrint(TBkCustomBand*, bool& printBand) {
    // Every row is printed, as a string grid report has no filter by selection.
    printBand = true;
}

// Called by the report for each detail row. It copies row row_ of the grid into the labels named
// Col0Label, Col1Label and so on, then moves on. With 4 rows, 1 of them fixed, three calls deliver
// rows 1 to 3 and the fourth reports the end.
void TBkStringgridReport::NeedData(QObject*, bool& moreData) {
    TBriskRep* rep = BriskRep();
    if (!grid_ || !rep) {
        moreData = false;
        return;
    }
    if (row_ < grid_->RowCount()) {
        classlib::TComponent* holder = rep->Owner();
        for (int c = 0; c < grid_->ColCount(); ++c)
            if (auto* l = dynamic_cast<TBkLabelBase*>(
                    holder ? holder->FindComponent("Col" + std::to_string(c) + "Label") : nullptr))
                l->SetCaption(grid_->Cells(c, row_));
        ++row_;
        moreData = true;
        return;
    }
    moreData = false;
    // Rewinds to the first data row, so that another pass over the same layout starts from the
    // top.
    row_ = grid_->FixedRows;
}

// Builds the title, an optional heading band and a single detail band whose labels NeedData
// refills for each row. All columns go into that band with no check against its width. Returns
// false if the report or grid is missing.
bool TBkStringgridReport::CreateReportFromGrid() {
    // Reset before the handler is attached, so a run that was broken off earlier does not leave
    // this one starting in the middle.
    row_ = grid_ ? grid_->FixedRows : 0;
    TBriskRep* rep = BriskRep();
    if (!rep || !grid_)
        return false;
    const bool vert = PrintGridLines() && (grid_->Options & classlib::goVertLine);
    const bool horz = PrintGridLines() && (grid_->Options & classlib::goHorzLine);
    rep->OnNeedDataHandler = [this](QObject* sender, bool& more) { NeedData(sender, more); };
    CreateTitle();
    if (grid_->FixedRows > 0) {
        // Row 0 alone supplies the height and captions of the heading band; data rows start at
        // FixedRows.
        TBkCustomBand* header = CreateBand(rep, rbColumnHeader, grid_->RowHeights(0));
        header->SetName(FindUniqueComponentName(header->Owner(), "ColumnHeader", true));
        int x = 0;
        for (int c = 0; c < grid_->ColCount(); ++c) {
            TBkPLabel* l = CreateLabel(header, x + 3, 3);
            l->Font().Assign(grid_->Font());
            l->SetCaption(grid_->Cells(c, 0));
            x += grid_->ColWidths(c);
            plainText(l, grid_->ColWidths(c) - 5);
            if (vert)
                CreateShape(header, bksVertLine, x, 0, 1, header->Height(), kGridLineGray);
        }
        // Made after the loop, when x holds the full width, and then sent behind the labels by
        // child position 0.
        TBkPShape* back =
            CreateShape(header, bksRectangle, 0, 0, x + 1, header->Height(), grid_->FixedColor);
        back->Brush()->SetColor(grid_->FixedColor);
        header->SetChildOrder(back, 0);
        grayFrame(header);
        if (horz) {
            CreateShape(header, bksHorLine, 0, 0, x + 1, 1, kGridLineGray);
            CreateShape(header, bksHorLine, 0, header->Height() - 1, x + 1, 1, kGridLineGray);
        }
        if (vert)
            setLeftLine(header);
    }
    TBkCustomBand* detail = CreateBand(rep, rbDetail, grid_->DefaultRowHeight);
    auto handler = [this](TBkCustomBand* b, bool& p) { DetailBandBeforePrint(b, p); };
    if (auto* pband = dynamic_cast<TBkPBand*>(detail))
        pband->OnUserBeforePrint = handler;
    else
        detail->OnBeforePrint = handler;
    detail->SetName(FindUniqueComponentName(detail->Owner(), "DetailBand", true));
    grayFrame(detail);
    int total = 0;
    // The full width is needed here because the bottom line is created before the columns are
    // placed.
    for (int c = 0; c < grid_->ColCount(); ++c)
        total += grid_->ColWidths(c);
    if (horz) {
        TBkPShape* line =
            CreateShape(detail, bksHorLine, 0, detail->Height() - 1, total + 1, 1, kGridLineGray);
        detail->SetChildOrder(line, detail->ControlCount());
    }
    if (vert)
        setLeftLine(detail);
    int x = 0;
    for (int c = 0; c < grid_->ColCount(); ++c) {
        TBkPLabel* l = CreateLabel(detail, x + 3, 3);
        // NeedData finds the label by exactly this name, so the pattern must be the same in both
        // places. That is why the name from CreateLabel is replaced here.
        l->SetName("Col" + std::to_string(c) + "Label");
        l->Font().Assign(grid_->Font());
        // Placeholder text, overwritten when NeedData delivers the first row.
        l->SetCaption(l->Name());
        x += grid_->ColWidths(c);
        plainText(l, grid_->ColWidths(c) - 5);
        l->SetColor(grid_->Color);
        if (c < grid_->FixedCols) {
            TBkPShape* fixed =
                CreateShape(detail, bksRectangle, 0, 0, grid_->ColWidths(c) * grid_->FixedCols,
                            detail->Height(), grid_->FixedColor);
            fixed->Brush()->SetColor(grid_->FixedColor);
            detail->SetChildOrder(fixed, 0);
        }
        if (vert)
            CreateShape(detail, bksVertLine, x, 0, 1, detail->Height(), kGridLineGray);
    }
    return true;
}

} // namespace report
