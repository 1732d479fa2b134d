/*
 * Builds reports in code. Activating a builder makes a hidden TBriskRep with an optional title
 * label and a page-number footer, unless a report was set beforehand; the list builder then adds a
 * header label and a detail expression for each field it can show. Title, font, data set and field
 * list are read during activation, so they have to be set before it. Deactivating deletes the
 * report, while FetchReport passes it to the caller and leaves the builder empty.
 */
#include "report/controls/builders/report_builder.h"

#include "classlib/data/dataset.h"
#include "classlib/data/field.h"
#include "report/controls/printables/expr_controls.h"
#include "report/controls/printables/text_controls.h"
#include "report/core/bands.h"
#include "report/core/engine_texts.h"
#include "report/core/page.h"
#include "report/core/report.h"

#include <QWidget>
#include <cmath>
#include <string_view>

namespace report {

namespace {

constexpr int kPageTextId = 65439; // "Page"

TAlignment alignmentOfField(const classlib::TField& field) {
    const int flags = field.Alignment();
    if (flags & Qt::AlignRight)
        return TAlignment::taRightJustify;
    if (flags & Qt::AlignHCenter)
        return TAlignment::taCenter;
    return TAlignment::taLeftJustify;
}

// Names that cannot stand in a bracketed expression field reference.
bool fieldNameUsable(const std::string& name) {
    // Unit_Price passes, while Unit Price and Net-Total get no column.
    return name.find_first_of(" /\\&%-") == std::string::npos;
}

} // namespace

TBkBuilder::TBkBuilder(classlib::TComponent* owner) : classlib::TComponent(owner) {
    font_.SetName("Arial");
}

TBkBuilder::~TBkBuilder() {
    // Deletes a report that was built but never fetched. One that was set without activation is
    // not deleted, only released by dropReport.
    SetActive(false);
    dropReport();
}

void TBkBuilder::SetReport(TCustomBriskRep* report) {
    if (report == report_)
        return;
    dropReport();
    report_ = report;
    // Asks to be told when the report is freed elsewhere, so that Notification can clear the
    // pointer.
    if (report_)
        report_->FreeNotification(this);
}

void TBkBuilder::dropReport() {
    if (report_)
        report_->RemoveFreeNotification(this);
    report_ = nullptr;
}

void TBkBuilder::Notification(classlib::TComponent* component, classlib::TOperation operation) {
    classlib::TComponent::Notification(component, operation);
    // A report freed by its owner must not be freed again here.
    if (operation == classlib::TOperation::opRemove && component == report_) {
        // With both cleared, a later SetActive(false) returns at once.
        report_ = nullptr;
        active_ = false;
    }
}

void TBkBuilder::SetActive(bool value) {
    if (value == active_)
        return;
    if (value) {
        BuildFramework();
    } else if (report_) {
        // dropReport nulls the member, so the pointer is kept here for the delete. Unregistering
        // first also keeps the delete from calling back into this builder.
        TCustomBriskRep* report = report_;
        dropReport();
        delete report;
    }
    // Set only after BuildFramework has run, so active_ is still false during that step.
    active_ = value;
}

TCustomBriskRep* TBkBuilder::FetchReport() {
    if (!active_)
        return nullptr;
    TCustomBriskRep* report = report_;
    dropReport();
    active_ = false;
    return report;
}

void TBkBuilder::SetOrientation(TPrinterOrientation value) {
    orientation_ = value;
    if (active_ && report_)
        report_->Page()->SetOrientation(value);
}

void TBkBuilder::SetTitle(const std::string& value) {
    // The label in the title band is made by BuildFramework from the title known then; a later
    // change goes to the report's own title only.
    title_ = value;
    if (active_ && report_)
        report_->SetReportTitle(value);
}

std::string TBkBuilder::NewName(const std::string& base) {
    // TLabel gives Label1, then Label2. The empty case is handled apart because substr(1) would
    // throw on it.
    const std::string rest = base.empty() ? std::string() : base.substr(1);
    const int count = ++nameCounts_[rest];
    return rest + std::to_string(count);
}

void TBkBuilder::RenameObjects() {
    if (!report_)
        return;
    classlib::TComponent* holder = report_->Owner() ? report_->Owner() : report_;
    for (int i = 0; i < holder->ComponentCount(); ++i) {
        classlib::TComponent* c = holder->Components(i);
        // The first letter is cut off to form the base name, so TBkLabel would give BkLabel. A
        // class name of one letter or none is skipped, as nothing would remain.
        const std::string cls = c->ClassName();
        // Components without published class (this builder among them) keep their names.
        if (c->Name().empty() && cls.size() > 1)
            c->SetName(UniqueName(holder, cls.substr(1)));
    }
}

void TBkBuilder::BuildFramework() {
    // A report given from outside is kept as it is: it gets no title, footer, font or orientation
    // here.
    if (report_)
        return;
    auto* report = new TBriskRep(Owner());
    if (Owner())
        if (auto* widget = qobject_cast<QWidget*>(Owner()->Object()))
            report->SetParent(widget);
    report->SetVisible(false);
    report->Page()->SetOrientation(orientation_);
    report->Font().Assign(font_);
    SetReport(report);

    TBriskRepBands* bands = report->Bands();
    if (!title_.empty()) {
        report->SetReportTitle(title_);
        bands->SetHasTitle(true);
        auto* label =
            static_cast<TBkLabel*>(bands->GetBand(1)->AddPrintable(&TBkLabel::staticMetaObject));
        label->SetAutoSize(true);
        label->SetAlignment(TAlignment::taCenter);
        label->SetAlignToBand(true);
        label->Font().SetName("Arial");
        label->Font().SetSize(14);
        label->Font().SetStyle(classlib::fsBold);
        label->SetCaption(title_);
    }
    // Read before the footer is switched on, so that only a footer added here is resized, to one
    // and a half text heights: 17 gives 26.
    const bool hadFooter = bands->HasPageFooter();
    bands->SetHasPageFooter(true);
    TBkCustomBand* footer = bands->GetBand(6);
    auto* page = static_cast<TBkExpr*>(footer->AddPrintable(&TBkExpr::staticMetaObject));
    page->SetAlignment(TAlignment::taRightJustify);
    page->SetAlignToBand(true);
    // The quotes make the loaded text a literal inside the expression, as in 'Page ' + PageNumber.
    page->SetExpression("'" + BkLoadStr(kPageTextId) + " ' + PageNumber");
    if (!hadFooter)
        footer->SetHeight(static_cast<int>(std::lround(page->Height() * 1.5)));
}

TBkListBuilder::TBkListBuilder(classlib::TComponent* owner) : TBkBuilder(owner) {}

void TBkListBuilder::SetActive(bool value) {
    if (value == Active())
        return;
    if (!value || !dataSet_) {
        // Without a data set nothing is built and Active() stays false, which BkCreateList checks
        // before it fetches.
        TBkBuilder::SetActive(false);
        return;
    }
    // The base call comes first because BuildList needs its report, and because SetOrientation
    // reaches the page only once the builder is active.
    TBkBuilder::SetActive(true);
    BuildList();
}

void TBkListBuilder::AddAllFields() {
    // Takes hidden fields too, unlike an empty list, for which BuildList uses the visible fields
    // only.
    fields_.clear();
    if (dataSet_)
        for (classlib::TField* f : dataSet_->Fields())
            fields_.push_back(f->FieldName());
}

void TBkListBuilder::BuildList() {
    TCustomBriskRep* report = Report();
    if (!report)
        return;
    TBriskRepBands* bands = report->Bands();
    // Both are noted before the bands are switched on, so bands that were already there keep their
    // height.
    const bool detailMissing = !bands->HasDetail();
    const bool headerMissing = !bands->HasColumnHeader();
    bands->SetHasDetail(true);
    bands->SetHasColumnHeader(true);
    // The inverse of the sizing below: a band of 30 gives 20, which gives 30 again if no field is
    // added. Otherwise addField replaces it with the height of the latest label.
    int baseHeight = static_cast<int>(std::lround(bands->GetBand(4)->Height() / 1.5));
    if (auto* rep = dynamic_cast<TBriskRep*>(report))
        rep->SetDataSet(dataSet_);
    if (dataSet_) {
        if (fields_.empty()) {
            for (classlib::TField* f : dataSet_->Fields())
                if (f->Visible)
                    addField(f, baseHeight);
        } else {
            // Columns follow the order of the list, and names the data set does not know are
            // skipped.
            for (const std::string& name : fields_)
                if (classlib::TField* f = dataSet_->FindField(name))
                    addField(f, baseHeight);
        }
    }
    const int height = static_cast<int>(std::lround(baseHeight * 1.5));
    if (detailMissing)
        bands->GetBand(4)->SetHeight(height);
    if (headerMissing)
        bands->GetBand(3)->SetHeight(height);
    RenameObjects();
}

void TBkListBuilder::addField(classlib::TField* field, int& baseHeight) {
    if (field->IsBlob() || !fieldNameUsable(field->FieldName()))
        return;
    TBriskRepBands* bands = Report()->Bands();
    TBkCustomBand* headerBand = bands->GetBand(3);
    TBkCustomBand* detailBand = bands->GetBand(4);
    auto* label = static_cast<TBkLabel*>(headerBand->AddPrintable(&TBkLabel::staticMetaObject));
    label->SetAutoSize(true);
    // Measures the column with a run of X as long as the display width, at least one. Auto-size is
    // then turned off before the real caption is set, so a long caption cannot widen the column.
    label->SetCaption(std::string(static_cast<size_t>(std::max(field->DisplayWidth(), 1)), 'X'));
    baseHeight = label->Height();
    label->SetAutoSize(false);
    label->SetCaption(field->DisplayLabel());
    label->Frame()->SetDrawBottom(true);
    // A quarter of the height above the text keeps the underline inside a band of one and a half
    // heights; the next band's background would paint over it otherwise.
    label->SetTop(baseHeight / 4);

    auto* value = static_cast<TBkExpr*>(detailBand->AddPrintable(&TBkExpr::staticMetaObject));
    value->SetAutoSize(false);
    value->SetExpression("[" + field->FieldName() + "]");
    // The value copies the label's place and width so that heading and data line up.
    value->SetLeft(label->Left());
    value->SetTop(label->Top());
    value->SetWidth(label->Width());
    value->SetAlignment(alignmentOfField(*field));

    // A column past the right edge first turns a portrait page to landscape, then is measured
    // again. If an edge at 1100 still exceeds a band of 1000, both controls are deleted; the page
    // stays landscape and the remaining fields are still tried.
    if (value->Left() + value->Width() > detailBand->Width()) {
        if (Orientation() == TPrinterOrientation::poPortrait)
            SetOrientation(TPrinterOrientation::poLandscape);
        if (value->Left() + value->Width() > detailBand->Width()) {
            delete label;
            delete value;
        }
    }
}

bool BkCreateList(TCustomBriskRep*& report, classlib::TComponent* owner,
                  classlib::TDataSet* dataSet, const std::string& title,
                  const std::vector<std::string>* fieldList) {
    auto builder = std::make_unique<TBkListBuilder>(owner);
    builder->SetDataSet(dataSet);
    builder->SetTitle(title);
    // A null report leaves the builder empty, so activation makes a new one; any other is extended
    // in place.
    builder->SetReport(report);
    if (fieldList)
        builder->SetFields(*fieldList);
    builder->SetActive(true);
    // Fetching detaches the report, so it survives the builder's destruction at the end of this
    // function. If activation did not happen, the caller's pointer is unchanged and the result
    // only tells whether it was null.
    if (builder->Active())
        report = builder->FetchReport();
    return report != nullptr;
}

} // namespace report
