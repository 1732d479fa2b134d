#pragma once
// The metafile writer: each page the exported run records, saved to a file of its own (base
// name, three-digit page number, ".emf" or ".wmf"); and the component that offers it in the
// program's filter library while it exists.
#include "classlib/component/component.h"
#include "report/core/export_filter.h"

#include <string>

namespace report {

// Which kind of metafile the writers save, for every writer and component of the program.
bool BkMetafileEnhanced();
void SetBkMetafileEnhanced(bool enhanced);

class TBkWMFExportFilter : public TBkExportFilter {
public:
    explicit TBkWMFExportFilter(std::string fileName);
    ~TBkWMFExportFilter() override;

    std::string GetDescription() override;
    std::string GetExtension() override;
    std::string GetFilterName() override;
    bool SavesRecordedPages() const override { return true; }
    // One file a page: the name less its extension, the page's number and the metafile's kind.
    std::vector<std::string> FilesToWrite(int pageCount) override;
    void Start(int paperWidth, int paperHeight, classlib::TFont* font) override;
    // Saves the pages of the printer object the export ran into; raises EBkError when it has
    // none (a writer used outside an export).
    void Finish() override;

    const std::string& BaseName() const { return baseName_; }

private:
    std::string baseName_;
};

class TBkWMFFilter : public classlib::ComponentObject {
    Q_OBJECT
    Q_PROPERTY(bool Enhanced READ Enhanced WRITE SetEnhanced)
public:
    explicit TBkWMFFilter(classlib::TComponent* owner = nullptr);
    ~TBkWMFFilter() override;
    bool Enhanced() const { return BkMetafileEnhanced(); }
    void SetEnhanced(bool value) { SetBkMetafileEnhanced(value); }
};

} // namespace report
