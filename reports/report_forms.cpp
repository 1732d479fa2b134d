/*
 * Builds report forms from text definitions held as Qt resources, fills them with the contents of
 * an open editor window and previews the result. A form reads its definition at once or, when
 * deferred, on the first call of Load, which the methods that need its components make themselves.
 * Reading also notes which components refer to an editor's tables, and these are bound by name
 * later, when the form is filled. HX13_rep and HX3_rep point to the form created last of each
 * kind, and filling and previewing work on HX13_rep. During printing, the BeforePrint handlers
 * read flags from the editor's tables to choose between paired images.
 */
#include "reports/report_forms.h"

#include "classlib/component/filer.h"
#include "classlib/component/text_stream.h"
#include "classlib/data/dataset.h"
#include "classlib/data/field.h"
#include "platform/text_codec.h"
#include "report/controls/printables/controls_unit.h"
#include "report/controls/printables/shape_controls.h"
#include "report/controls/printables/text_controls.h"
#include "report/core/controllers.h"
#include "report/core/printer.h"
#include "report/core/report.h"
#include "report/output/output_unit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QWidget>
#include <stdexcept>
#include <utility>

// Stands outside the namespaces because Q_INIT_RESOURCE declares a function that must be found at
// global scope.
static void initReportFormResources() {
    Q_INIT_RESOURCE(reports);
}

namespace reports {

// Set by the Create functions below; a form's destructor resets the pointer only while it still
// points to that form.
THX13_rep* HX13_rep = nullptr;
THX3_rep* HX3_rep = nullptr;

namespace {

QByteArray formResource(const char* resource) {
    initReportFormResources();
    QFile file(QString(":/reports/forms/") + resource);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("Report form resource missing: ") + resource);
    return file.readAll();
}

// The open window of that object name, searched among all widgets: editors are MDI children.
QWidget* findEditor(const std::string& name) {
    // Object names are compared exactly. When several widgets share the name, the first one met
    // wins, so editor windows need distinct names.
    const QString wanted = QString::fromStdString(name);
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == wanted)
            return w;
    return nullptr;
}

// Null both when the editor is not open and when it has no such table; callers must allow for
// either.
classlib::TDataSet* findEditorTable(const std::string& editor, const std::string& table) {
    QWidget* w = findEditor(editor);
    return w ? w->findChild<classlib::TDataSet*>(QString::fromStdString(table)) : nullptr;
}

// A null table is handed on like any other, so a holder does not keep its former table when the
// editor has gone. Components of other types are left alone.
void bindDataSet(classlib::TComponent* holder, classlib::TDataSet* table) {
    if (auto* text = dynamic_cast<report::TBkDBText*>(holder))
        text->SetDataSet(table);
    else if (auto* sub = dynamic_cast<report::TBkSubDetail*>(holder))
        sub->SetDataSet(table);
    else if (auto* rep = dynamic_cast<report::TBriskRep*>(holder))
        rep->SetDataSet(table);
}

} // namespace

void TConfigReportForm::LoadDefinition(const char* resource, const char* name, bool deferred) {
    if (deferred) {
        SetName(name);
        hide();
        // Only the pointer is kept, so the resource name must outlive the form's wait for Load;
        // the constructors pass string literals.
        pendingResource_ = resource;
    } else {
        readDefinition(resource);
    }
    // A deferred form is registered before it has any components from its definition, which is why
    // Load has to run the fixup itself after reading.
    classlib::AddGlobalRoot(this);
}

void TConfigReportForm::Load() {
    // The pending name is cleared before the read starts, so further calls, even one made during
    // the read, do nothing. A read that throws is not tried again by a later Load.
    if (const char* resource = std::exchange(pendingResource_, nullptr)) {
        readDefinition(resource);
        classlib::GlobalFixupReferences(); // as AddGlobalRoot does after a read at once
    }
}

void TConfigReportForm::readDefinition(const char* resource) {
    const QByteArray text = formResource(resource);
    // The references to the editors' tables, kept by name: the reader cannot bind them to
    // windows that are no components.
    const classlib::StreamObject tree = classlib::ReadTextObject(text.toStdString());
    // An explicit stack walks the nested objects. The pointers stay valid because the tree is not
    // changed while they are in use.
    std::vector<const classlib::StreamObject*> pending{&tree};
    while (!pending.empty()) {
        const classlib::StreamObject* o = pending.back();
        pending.pop_back();
        for (const classlib::StreamProperty& p : o->Properties) {
            if (p.Name != "DataSet" || p.Value.Type != classlib::TValueType::vaIdent)
                continue;
            const std::string& path = p.Value.Bytes;
            // A value such as HX13_cfg.ClientDataSet1 is split at the first dot into editor
            // HX13_cfg and table ClientDataSet1. A name without a dot names no editor and is not
            // noted.
            const size_t dot = path.find('.');
            if (dot != std::string::npos)
                references_.push_back({o->Name, path.substr(0, dot), path.substr(dot + 1)});
        }
        for (const classlib::StreamObject& child : o->Children)
            pending.push_back(&child);
    }
    // The tree read once serves both: reading the text again cost as much as the references.
    classlib::TReader reader;
    reader.ReadRootComponent(tree, this);
    // Taken after the read, so that a caption set by the definition reaches the window title.
    setWindowTitle(platform::fromAnsi(caption_));
    hide();
}

TConfigReportForm::~TConfigReportForm() {
    classlib::RemoveGlobalRoot(this);
}

report::TBriskRep* TConfigReportForm::BriskRep1() {
    Load();
    return dynamic_cast<report::TBriskRep*>(FindComponent("BriskRep1"));
}

// Looks the editors up afresh on each call, so the form follows whichever windows are open now.
// References whose component cannot be found are skipped.
void TConfigReportForm::BindEditorTables() {
    Load();
    for (const EditorReference& r : references_)
        if (classlib::TComponent* holder = FindComponent(r.component))
            bindDataSet(holder, findEditorTable(r.editor, r.table));
}

// A missing editor or table, an inactive table, a missing field and a null value all count as
// false, so the handlers then show the unchecked image.
bool TConfigReportForm::EditorFlag(const char* editor, const char* table, const char* field) {
    classlib::TDataSet* data = findEditorTable(editor, table);
    if (!data || !data->Active())
        return false;
    classlib::TField* f = data->FindField(field);
    return f && !f->IsNull() && f->AsBoolean();
}

// Enables one image of the pair and disables the other, so the two never print together. Either
// may be absent without affecting the other.
void TConfigReportForm::ShowOne(const char* checked, const char* unchecked, bool flag) {
    if (auto* on = dynamic_cast<report::TBkPrintable*>(FindComponent(checked)))
        on->SetEnabled(flag);
    if (auto* off = dynamic_cast<report::TBkPrintable*>(FindComponent(unchecked)))
        off->SetEnabled(!flag);
}

THX13_rep::THX13_rep(bool deferred) {
    LoadDefinition("hx13_rep.txt", "HX13_rep", deferred);
}

THX13_rep::~THX13_rep() {
    // If a newer form has taken over the pointer, destroying this one must leave it in place.
    if (HX13_rep == this)
        HX13_rep = nullptr;
}

void THX13_rep::BkSubDetail2BeforePrint(QObject*, bool*) {
    ShowOne("BkImage1", "BkImage2", EditorFlag("HX13_cfg", "ClientDataSet1", "Alarm"));
    // The checked image here is BkImage4 and the unchecked one BkImage3, the reverse of the
    // numbering in the other pairs.
    ShowOne("BkImage4", "BkImage3", EditorFlag("HX13_cfg", "ClientDataSet1", "Restore"));
}

void THX13_rep::BkSubDetail6BeforePrint(QObject*, bool*) {
    ShowOne("BkImage5", "BkImage6", EditorFlag("HX13_cfg", "ClientDataSet2", "Enable"));
}

void THX13_rep::BkSubDetail7BeforePrint(QObject*, bool*) {
    ShowOne("BkImage7", "BkImage8", EditorFlag("HX13_cfg", "ClientDataSet4", "User_Active"));
}

THX3_rep::THX3_rep(bool deferred) {
    LoadDefinition("hx3_rep.txt", "HX3_rep", deferred);
}

THX3_rep::~THX3_rep() {
    if (HX3_rep == this)
        HX3_rep = nullptr;
}

// Uses the same image names and fields as THX13_rep, but reads them from the HX3_cfg window.
void THX3_rep::BkSubDetail2BeforePrint(QObject*, bool*) {
    ShowOne("BkImage1", "BkImage2", EditorFlag("HX3_cfg", "ClientDataSet1", "Alarm"));
    ShowOne("BkImage4", "BkImage3", EditorFlag("HX3_cfg", "ClientDataSet1", "Restore"));
}

void THX3_rep::BkSubDetail6BeforePrint(QObject*, bool*) {
    ShowOne("BkImage5", "BkImage6", EditorFlag("HX3_cfg", "ClientDataSet2", "Enable"));
}

void THX3_rep::BkSubDetail7BeforePrint(QObject*, bool*) {
    ShowOne("BkImage7", "BkImage8", EditorFlag("HX3_cfg", "ClientDataSet4", "User_Active"));
}

void RegisterReportForms() {
    report::RegisterBkControlClasses();
    report::RegisterBkOutputClasses();
}

// Creates a THX13_rep, which serves the HX2 as well. A form created earlier is not deleted here,
// but filling and previewing move to the new one.
THX13_rep* CreateReportHX2(bool deferred) {
    HX13_rep = new THX13_rep(deferred);
    return HX13_rep;
}

THX3_rep* CreateReportHX3(bool deferred) {
    HX3_rep = new THX3_rep(deferred);
    return HX3_rep;
}

// Shows the state by copying the picture of the form's own BkImage1 or BkImage2, so the definition
// must have been read before. If that image is missing, a reused image keeps its old picture.
report::TBkImage* AddCheckImage(TConfigReportForm* form, int top, int left, bool checked,
                                report::TBkCustomBand* band, report::TBkImage* reuse) {
    auto* source =
        dynamic_cast<report::TBkImage*>(form->FindComponent(checked ? "BkImage1" : "BkImage2"));
    report::TBkImage* image = reuse ? reuse : new report::TBkImage(form);
    image->SetParent(band);
    image->SetWidth(13);
    image->SetHeight(13);
    image->SetTop(top);
    image->SetLeft(left);
    if (source)
        image->Picture()->Assign(*source->Picture());
    return image;
}

namespace {

// A line edit is preferred to a combo box of the same name. A null name or an unknown control
// gives an empty text, which blanks the label.
QString editorText(QWidget* editor, const char* name) {
    if (!name)
        return {};
    if (auto* edit = editor->findChild<QLineEdit*>(name))
        return edit->text();
    if (auto* combo = editor->findChild<QComboBox*>(name))
        return combo->currentText();
    return {};
}

bool editorChecked(QWidget* editor, const char* name) {
    auto* box = editor->findChild<QCheckBox*>(name);
    return box && box->isChecked();
}

} // namespace

void FillReportHX2(QWidget* editor) {
    THX13_rep* form = HX13_rep;
    if (!form || !editor)
        return;
    // Must come before the lookups below: in a deferred form they would find no labels, and the
    // fill would silently do nothing.
    form->Load();
    auto label = [&](const char* name) {
        return dynamic_cast<report::TBkLabel*>(form->FindComponent(name));
    };
    auto text = [&](const char* control, const char* box) {
        if (report::TBkLabel* l = label(box))
            l->SetCaption(platform::toAnsi(editorText(editor, control)));
    };
    // Images replace those of the previous fill in the same order, so no band collects copies.
    size_t next = 0;
    // Puts a check image 10 units right of the anchor label: with Left 100 and Width 50 it lands
    // at 160. The width is read at this moment, so the label's text is set before its image.
    // Without anchor or band, no slot is used up.
    auto image = [&](const char* checkBox, const char* anchorName, const char* bandName) {
        report::TBkLabel* anchor = label(anchorName);
        auto* band = dynamic_cast<report::TBkCustomBand*>(form->FindComponent(bandName));
        if (!anchor || !band)
            return;
        // An empty slot gives null, so AddCheckImage makes a new image and the slot takes it over
        // below.
        report::TBkImage* reuse =
            next < form->FillImages.size() ? form->FillImages[next].data() : nullptr;
        report::TBkImage* added =
            AddCheckImage(form, anchor->Top(), anchor->Left() + anchor->Width() + 10,
                          editorChecked(editor, checkBox), band, reuse);
        // The first fill appends; later ones overwrite. With all anchors and bands present, nine
        // calls leave nine slots, however often the form is filled.
        if (next < form->FillImages.size())
            form->FillImages[next] = added;
        else
            form->FillImages.emplace_back(added);
        ++next;
    };
    text("Edit2", "BkLabel2");
    text("Edit30", "BkLabel6");
    text("Edit31", "BkLabel9");
    text("Edit32", "BkLabel12");
    text("ComboBox8", "BkLabel15");
    text("ComboBox1", "BkLabel44");
    text("ComboBox2", "BkLabel45");
    text("ComboBox4", "BkLabel46");
    // The HX2 has a fourth channel and no fifth or sixth, nor a local port: the boxes the editor
    // has no control for print empty rather than their design-time captions.
    text("ComboBox5", "BkLabel47");
    text(nullptr, "BkLabel48");
    text(nullptr, "BkLabel49");
    text("Edit15", "BkLabel53");
    text("Edit16", "BkLabel54");
    text("ComboBox3", "BkLabel56");
    image("CheckBox3", "BkLabel53", "BkSubDetail4");
    image("CheckBox4", "BkLabel54", "BkSubDetail4");
    image("CheckBox1", "BkLabel105", "BkSubDetail4");
    text("Edit6", "BkLabel59");
    text("Edit7", "BkLabel64");
    text("Edit8", "BkLabel65");
    text("Edit1", "BkLabel66");
    text(nullptr, "BkLabel74");
    text("Edit26", "BkLabel69");
    text("Edit13", "BkLabel75");
    text("Edit14", "BkLabel76");
    text("Edit18", "BkLabel77");
    text("Edit19", "BkLabel78");
    text("Edit20", "BkLabel79");
    text("Edit21", "BkLabel80");
    text("Edit22", "BkLabel81");
    text("Edit23", "BkLabel82");
    text("Edit24", "BkLabel83");
    text("Edit25", "BkLabel84");
    image("CheckBox2", "BkLabel80", "BkSubDetail4");
    image("CheckBox5", "BkLabel84", "BkSubDetail4");
    text("Edit5", "BkLabel92");
    text("Edit9", "BkLabel93");
    image("CheckBox6", "BkLabel92", "BkSubDetail5");
    image("CheckBox7", "BkLabel93", "BkSubDetail5");
    text("Edit11", "BkLabel88");
    text("Edit28", "BkLabel89");
    image("CheckBox8", "BkLabel88", "BkSubDetail5");
    image("CheckBox9", "BkLabel89", "BkSubDetail5");
    text("Edit29", "BkLabel95");
    // Done on every fill, since the editor may have been closed and opened again since the last
    // one.
    form->BindEditorTables();
}

// Asking for BriskRep1 reads a deferred definition, so even this query can load the form. The
// window is written only when the result is true, and may then still be null if the preview is no
// QWidget.
bool ReportPreviewShown(QWidget** window) {
    report::TBriskRep* rep = HX13_rep ? HX13_rep->BriskRep1() : nullptr;
    report::TBkPrinter* printer = rep ? rep->ReportPrinter() : nullptr;
    if (!printer || !printer->ShowingPreview())
        return false;
    if (window)
        *window = qobject_cast<QWidget*>(printer->PreviewWindow());
    return true;
}

// With a null editor nothing is filled, yet the preview still opens with what the form already
// holds.
void PrintReport(QWidget* editor) {
    FillReportHX2(editor);
    if (HX13_rep)
        if (report::TBriskRep* rep = HX13_rep->BriskRep1())
            rep->Preview();
}

} // namespace reports
