#pragma once
// The two configuration report forms: THX13_rep lays out an HX2 configuration, THX3_rep is its
// copy for HX3. Both read their definition from a resource stream when created, stay hidden for
// the life of the program and are never translated. The tables they print belong to the editor
// windows, which this library does not know: references such as "HX13_cfg.ClientDataSet1" are
// bound by name to the open editor window of that object name when the report runs.
#include "report/core/bk_control.h"

#include <QPointer>
#include <string>
#include <vector>

class QWidget;

namespace report {
class TBriskRep;
class TBkCustomBand;
class TBkImage;
} // namespace report

namespace reports {

class TConfigReportForm : public report::TBkControl {
    Q_OBJECT
    Q_PROPERTY(std::string Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int PixelsPerInch READ PixelsPerInch WRITE SetPixelsPerInch)
    Q_PROPERTY(bool Scaled READ Scaled WRITE SetScaled)
public:
    ~TConfigReportForm() override;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& value) { caption_ = value; }
    int PixelsPerInch() const { return pixelsPerInch_; }
    void SetPixelsPerInch(int value) { pixelsPerInch_ = value; }
    bool Scaled() const { return scaled_; }
    void SetScaled(bool value) { scaled_ = value; }

    report::TBriskRep* BriskRep1();
    // Binds every reference to an editor's table to the open editor window of that name, or
    // clears it when no such window is open.
    void BindEditorTables();
    // Reads a definition that was put off at creation; nothing once it is read. Whatever uses
    // the form's components calls it first.
    void Load();

protected:
    TConfigReportForm() = default;
    // Reads the form's definition, or with `deferred` takes only its name (as the definition
    // gives it) and leaves the rest to Load. The derived form calls it, so that the stream finds
    // its class.
    void LoadDefinition(const char* resource, const char* name, bool deferred);
    // The boolean field of an editor's table on the current row; false when the editor, its
    // table or the field is gone.
    static bool EditorFlag(const char* editor, const char* table, const char* field);
    void ShowOne(const char* checked, const char* unchecked, bool flag);

private:
    void readDefinition(const char* resource);

    struct EditorReference {
        std::string component; // the form's component holding the reference
        std::string editor;    // the editor window's object name
        std::string table;     // the table's object name in that window
    };
    std::vector<EditorReference> references_;
    const char* pendingResource_ = nullptr;
    std::string caption_;
    int pixelsPerInch_ = 96;
    bool scaled_ = true;
};

class THX13_rep : public TConfigReportForm {
    Q_OBJECT
public:
    explicit THX13_rep(bool deferred = false);
    ~THX13_rep() override;

    Q_INVOKABLE void BkSubDetail2BeforePrint(QObject* sender, bool* printBand);
    Q_INVOKABLE void BkSubDetail6BeforePrint(QObject* sender, bool* printBand);
    Q_INVOKABLE void BkSubDetail7BeforePrint(QObject* sender, bool* printBand);

    // The images the last fill added; a new fill reuses them.
    std::vector<QPointer<report::TBkImage>> FillImages;
};

class THX3_rep : public TConfigReportForm {
    Q_OBJECT
public:
    explicit THX3_rep(bool deferred = false);
    ~THX3_rep() override;

    Q_INVOKABLE void BkSubDetail2BeforePrint(QObject* sender, bool* printBand);
    Q_INVOKABLE void BkSubDetail6BeforePrint(QObject* sender, bool* printBand);
    Q_INVOKABLE void BkSubDetail7BeforePrint(QObject* sender, bool* printBand);
};

extern THX13_rep* HX13_rep;
extern THX3_rep* HX3_rep;

// Registers the stream classes of the report engine, the printable controls and the export
// filters. The program calls it once before creating the forms.
void RegisterReportForms();
// Create the hidden forms and set the global pointers (cleared when a form is freed). A form
// created `deferred` reads its definition on its first use: a program starts sooner.
THX13_rep* CreateReportHX2(bool deferred = false);
THX3_rep* CreateReportHX3(bool deferred = false);

// A check-box image on `band` at the given place (pixels of the design surface), 13 x 13,
// showing a copy of BkImage1's picture when checked, else of BkImage2's. `reuse`, when given,
// is moved there instead of creating a new image.
report::TBkImage* AddCheckImage(TConfigReportForm* form, int top, int left, bool checked,
                                report::TBkCustomBand* band, report::TBkImage* reuse = nullptr);

// Copies the HX2 editor's settings into the HX2 report and places its check images; the
// report is then ready to run. Empty texts give empty captions.
void FillReportHX2(QWidget* editor);
// THX13_cfg::PrintReport: fills the report from `editor` and previews it.
void PrintReport(QWidget* editor);
// Whether the HX2 report's preview shows (the report being made under it too); its window, when
// it has one yet, goes to `window`.
bool ReportPreviewShown(QWidget** window = nullptr);

} // namespace reports
