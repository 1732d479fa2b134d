#pragma once
// The base of every export writer: a report runs into it instead of the printer object's
// canvas, handing it texts with position, font and alignment, graphic controls and bands. The
// base does nothing with what it receives.
#include "classlib/canvas/graphics_objects.h"
#include "report/core/report_types.h"

#include <string>

namespace classlib {
class TCustomControl;
}

namespace report {

class TBkPrinter;

class TBkExportFilter {
public:
    explicit TBkExportFilter(std::string fileName);
    virtual ~TBkExportFilter();
    TBkExportFilter(const TBkExportFilter&) = delete;
    TBkExportFilter& operator=(const TBkExportFilter&) = delete;

    virtual std::string GetDescription();
    virtual std::string GetExtension();
    virtual std::string GetFilterName();
    virtual std::string GetVendorName();
    // A streaming writer takes a page of any length.
    virtual bool GetStreaming();
    // Page size of the report in 0.1 mm.
    virtual void Start(int paperWidth, int paperHeight, classlib::TFont* font);
    virtual void EndPage();
    virtual void Finish();
    virtual void NewPage();
    // Positions in 0.1 mm on the page.
    virtual void AcceptGraphic(long double x, long double y, classlib::TCustomControl* control);
    virtual void AcceptTextControl(long double x, long double y, classlib::TCustomControl* control);
    virtual void AcceptBand(classlib::TCustomControl* band, long double x, long double y,
                            long double expanded);
    virtual void TextOut(long double x, long double y, classlib::TFont* font,
                         classlib::TColor bgColor, TAlignment alignment, const std::string& text);

    bool Active() const { return active_; }
    const std::string& FileName() const { return fileName_; }
    // The report being exported.
    classlib::TComponent* Owner() const { return owner_; }
    void SetOwner(classlib::TComponent* owner) { owner_ = owner; }
    // The report's printer object when the export began.
    TBkPrinter* Printer() const { return printer_; }
    void SetPrinter(TBkPrinter* printer) { printer_ = printer; }

protected:
    bool active_ = false;

private:
    std::string fileName_;
    classlib::TComponent* owner_ = nullptr;
    TBkPrinter* printer_ = nullptr;
};

} // namespace report
