#pragma once
// The HTML writer: every text an absolutely positioned block, rules and rectangles blocks or
// horizontal rules, pictures JPEG files referenced by image elements; one file whose pages follow
// each other downwards, or one file per page with navigation links. HTML labels become links and
// anchors.
#include "classlib/component/component.h"
#include "report/output/output_file.h"
#include "report/output/xml_document_filter.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace report {

// The settings every HTML writer and component of the program shares.
struct TBkHTMLSettings {
    std::string PictureDir;
    bool MultiPage = false;
    bool PageLinks = false;
    int FinalPage = 0;
    bool FirstLastLinks = false;
    bool Concatenate = false;
    int ConcatCount = 1;
    int LinkFontHeight = 12;
    std::string LinkFontName = "Arial";
    bool TransparentTextBG = false;
};
TBkHTMLSettings& BkHTMLSettings();

// "&", "<", ">" as entities and blanks as "&nbsp;"; letters as the page's character set holds
// them (another desktop's as references to the characters).
std::string BkHTMLEscape(std::string_view text);
// "#RRGGBB" of a colour, system colours resolved.
std::string BkHTMLColor(classlib::TColor color);
// The head's line that names the character set of the texts: windows-1252 on a Western
// desktop, else UTF-8 (the page holds ASCII only).
std::string BkHTMLCharsetMeta();

class TBkGHTMLDocumentFilter : public TBkXAbstractExportFilter {
public:
    explicit TBkGHTMLDocumentFilter(std::string fileName);
    ~TBkGHTMLDocumentFilter() override;

    std::string GetDescription() override;
    std::string GetExtension() override;
    std::string GetFilterName() override;
    bool GetStreaming() override { return false; }
    TBkDocumentFamily DocumentFamily() const override { return TBkDocumentFamily::HTML; }

    void Start(int paperWidth, int paperHeight, classlib::TFont* font) override;
    void NewPage() override;
    void EndPage() override;
    void Finish() override;
    void Abandon() override;
    void TextOut(long double x, long double y, classlib::TFont* font, classlib::TColor bgColor,
                 TAlignment alignment, const std::string& text) override;
    void AcceptGraphic(long double x, long double y, classlib::TCustomControl* control) override;
    // The page (or the page files) and the pictures the report's picture controls give, each
    // named after its page: "Bild Test.htm" keeps its picture Logo in "Bild Test_Logo.jpg".
    std::vector<std::string> FilesToWrite(int pageCount) override;

    void SetHTMLBody(classlib::TColor color, const std::string& background,
                     const std::string& extra);
    void EndConcat();

    // The single-file document written without a file name.
    const QByteArray& Memory() const { return memory_; }
    // The page files written in multi-page mode, in page order.
    const std::vector<std::string>& PageFiles() const { return pageFiles_; }

protected:
    void CreateStream(const std::string& fileName) override;
    void ProcessPage() override;

private:
    std::string head(const std::string& title) const;
    std::string titleFor(const std::string& fileName) const;
    std::string baseName() const;
    std::string pageFileName(int page) const;
    std::string pictureFile(int page, const std::string& control, std::string* link) const;
    std::vector<std::pair<std::string, bool>> pictureControls() const;
    void put(const std::string& line);
    void raiseLowest(int y) { lowestPoint_ = std::max(lowestPoint_, y); }
    int pageOffset() const;
    void rule(int left, int top, int width, int size, classlib::TColor color);
    void block(int left, int top, int height, int width, classlib::TColor color);
    void picture(int left, int top, int width, int height, const std::string& file);
    void writePageFiles();
    // Ends the document and puts it and its pictures in place, all or none.
    void complete();

    classlib::TColor bodyColor_ = 0xFFFFFF;
    std::string background_;
    std::string extraBody_;
    bool firstCall_ = true;
    bool firstReport_ = true;
    int pageNumber_ = 0;
    int lowestPoint_ = 0;
    int pictureNumber_ = 0;
    int reportNumber_ = 1;
    bool lastPage_ = false;
    // Multi-page mode: each page's body and lowest point, written when the last page is known.
    struct PageBody {
        std::string Body;
        int Lowest = 0;
    };
    std::vector<PageBody> pages_;
    std::vector<std::string> pageFiles_;
    // The pictures this export wrote: a control shown again writes its file again.
    std::set<std::string> written_;
    // The pictures and page files, whole and waiting for the document's end: an export that
    // fails or is cancelled part-way leaves none of them, and every older one as it was.
    TBkOutputFileSet files_;
};

class TBkHTMLFilter : public classlib::ComponentObject {
    Q_OBJECT
public:
    explicit TBkHTMLFilter(classlib::TComponent* owner = nullptr);
    ~TBkHTMLFilter() override;

    std::string ImageLinkPrefix;
    std::string PagelinkPrefix;
};

} // namespace report
