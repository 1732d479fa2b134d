#pragma once
// The base of every export writer: a report runs into it instead of the printer object's
// canvas, handing it texts with position, font and alignment, graphic controls and bands. The
// base does nothing with what it receives.
#include "classlib/canvas/graphics_objects.h"
#include "report/core/report_types.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace classlib {
class TCustomControl;
}

namespace report {

class TBkPrinter;

// The document writers that printables treat specially; a writer class and its descendants
// answer their family, so the printables need not know the writer classes themselves.
enum class TBkDocumentFamily { None, PDF, HTML, XML };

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
    // A writer that saves the pages a run records rather than what the printables hand it: the
    // report runs into a printer object of the export's own, which the writer gets (Printer)
    // between Start and Finish.
    virtual bool SavesRecordedPages() const { return false; }
    virtual TBkDocumentFamily DocumentFamily() const { return TBkDocumentFamily::None; }
    // Page size of the report in 0.1 mm.
    virtual void Start(int paperWidth, int paperHeight, classlib::TFont* font);
    virtual void EndPage();
    virtual void Finish();
    // In place of Finish when the run was cancelled: drops what was written, so that every file
    // the export would have replaced stays as it was, and ends the export.
    virtual void Abandon();
    virtual void NewPage();
    // Positions in 0.1 mm on the page.
    virtual void AcceptGraphic(long double x, long double y, classlib::TCustomControl* control);
    virtual void AcceptTextControl(long double x, long double y, classlib::TCustomControl* control);
    virtual void AcceptBand(classlib::TCustomControl* band, long double x, long double y,
                            long double expanded);
    virtual void TextOut(long double x, long double y, classlib::TFont* font,
                         classlib::TColor bgColor, TAlignment alignment, const std::string& text);
    // A text the page shows only inside `clip` (a cell's text cut at the cell), the box in the
    // report printer's device units, as AcceptGraphic's positions. A writer that places texts on
    // a page cuts it there; the base hands it to TextOut.
    virtual void ClippedTextOut(long double x, long double y, classlib::TFont* font,
                                classlib::TColor bgColor, TAlignment alignment,
                                const std::string& text, const classlib::TRect& clip);
    // A box the page paints opaquely over what was drawn on it before (a control's background,
    // a white one too), in the report printer's device units: the texts drawn before it are
    // hidden there, as on the page. Only writers that place texts on a page take it.
    virtual void AcceptCover(const classlib::TRect& box);
    // The letters of the export that no installed face holds, each once, in the order met: the
    // document draws them as the face's missing-letter box, as the screen does.
    virtual std::u32string LettersWithoutFace() const { return {}; }

    // The files an export of `pageCount` pages writes (a save asks about those that exist):
    // the file name alone unless the writer writes others beside it.
    virtual std::vector<std::string> FilesToWrite(int pageCount);
    // The files the user agreed to replace. Once they are given, the writer replaces no other
    // file that exists; without them it replaces what its names meet (a caller's own export).
    void SetReplaceable(std::vector<std::string> files);
    bool MayReplace(const std::string& file) const;

    bool Active() const { return active_; }
    // The export was cancelled and wrote nothing (Abandon since the last Start).
    bool Abandoned() const { return abandoned_; }
    const std::string& FileName() const { return fileName_; }
    // The report being exported.
    classlib::TComponent* Owner() const { return owner_; }
    void SetOwner(classlib::TComponent* owner) { owner_ = owner; }
    // The report's printer object when the export began.
    TBkPrinter* Printer() const { return printer_; }
    void SetPrinter(TBkPrinter* printer) { printer_ = printer; }

protected:
    bool active_ = false;
    bool abandoned_ = false;

private:
    std::string fileName_;
    classlib::TComponent* owner_ = nullptr;
    TBkPrinter* printer_ = nullptr;
    std::optional<std::vector<std::string>> replaceable_;
};

// A writer class as the library keeps it: its class name and how to make one for a file.
struct TBkExportFilterClass {
    std::string ClassName;
    std::function<std::unique_ptr<TBkExportFilter>(const std::string& fileName)> Create;
};

template <class Filter> TBkExportFilterClass BkExportFilterClassOf(std::string className) {
    return {std::move(className), [](const std::string& fileName) {
                return std::unique_ptr<TBkExportFilter>(std::make_unique<Filter>(fileName));
            }};
}

struct TBkExportFilterLibraryEntry {
    TBkExportFilterClass FilterClass;
    std::string FilterName;
    std::string Extension;
};

// The writers the program offers for saving; the preview's save dialog lists them.
class TBkExportFilterLibrary {
public:
    // A class whose class name is registered already is not added again.
    void AddFilter(const TBkExportFilterClass& filterClass);
    // Removes the first entry with the class's filter name; nothing when there is none.
    void RemoveFilter(const TBkExportFilterClass& filterClass);
    // The first entry with the extension, compared without case; null when none.
    const TBkExportFilterLibraryEntry* GetFilterByExtension(std::string_view extension) const;
    // "Name (*.ext)|*.ext" pairs joined by "|", the native page file first.
    std::string GetSaveDialogFilter() const;
    const std::vector<TBkExportFilterLibraryEntry>& Filters() const { return entries_; }

private:
    std::vector<TBkExportFilterLibraryEntry> entries_;
};

// The program's one filter library.
TBkExportFilterLibrary& BkExportFilterLibrary();

// The extension of each preview save type, in the order of TBkEnums::TPrevSaveType.
inline constexpr std::array<std::string_view, 8> BkSaveExtensions = {
    ".BkP", ".PDF", ".XLS", ".HTML", ".RTF", ".CSV", ".TXT", ".XML"};

} // namespace report
