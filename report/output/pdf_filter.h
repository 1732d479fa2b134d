#pragma once
// The PDF document writer: texts become positioned text operators, rules and shapes path
// operators, pictures inline RGB images (LZW, then ASCII85). Each page and its content stream
// go to the file as soon as the page is complete, so that only the page being drawn is held in
// memory; at the end the catalog, page tree, font objects (simple TrueType fonts with their
// widths, encodings and ToUnicode maps; composite fonts with embedded subsets, pdf_text.h),
// document information and cross-reference table follow. The component offers the writer
// in the program's filter library while it exists; the printer object exports its pages through it.
#include "classlib/component/component.h"
#include "report/core/export_filter.h"
#include "report/output/output_file.h"
#include "report/output/pdf_text.h"

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

class QImage;

namespace classlib {
class TGraphic;
class TMetafile;
} // namespace classlib

namespace report {

class TBkPrinter;

enum TPDFItemType { IT_INVALID, IT_TEXT, IT_NEWPAGE, IT_GRAPHIC, IT_IMAGE };
enum TPDFShapeType {
    S_BOX,
    S_CIRCLE,
    S_HLINE,
    S_VLINE,
    S_OBLIQUE,
    S_TOPBOTTOM,
    S_LEFTRIGHT,
    S_RIGHTDIAG,
    S_LEFTDIAG
};
enum class TFontHandling { fhSubstitute, fhAutoEmbed, fhNoEmbedding };

using TPDFColor = std::array<uint8_t, 3>; // red, green, blue

struct TPDFItemRec {
    TPDFItemType ItemType = IT_INVALID;
    long double X = 0; // points from the page's top left
    long double Y = 0;
    long double Width = 0;
    long double Height = 0;
    // text
    std::string Text;
    std::string FontName;
    uint8_t CharSet = 0;
    long double PointSize = 0;
    bool Bold = false;
    bool Italic = false;
    TPDFColor TextColor{};
    // The box the text is cut at (left, top, right, bottom), in points from the page's top left
    // as X and Y; none: the whole text shows.
    std::optional<std::array<long double, 4>> Clip;
    // A text as a page drew it. X and Y then name the left end of its baseline.
    bool Underline = false;
    bool StrikeOut = false;
    long double Angle = 0;    // degrees, counter-clockwise about (X, Y)
    bool RightToLeft = false; // read right to left
    // The text in UTF-16 when no code page holds it (it then goes out in composite fonts).
    std::u16string WideText;
    // The advance of each UTF-16 unit of the text, in points; none: the face's own.
    std::vector<long double> Advances;
    // Where the page cut it: operators that make the clipping path (in the page's points).
    std::string ClipPath;
    // graphic
    TPDFShapeType ShapeType = S_BOX;
    long double LineWidth = 0;
    TPDFColor PenColor{};
    TPDFColor FillColor{};
    bool Filled = false;
    // image
    int PixelWidth = 0;
    int PixelHeight = 0;
    long double ScaleX = 1;
    long double ScaleY = 1;
    std::string Filters;
    std::string Data;
};

// Keys and values in two parallel lists.
class TDictionary {
public:
    void Add(const std::string& key, const std::string& value);
    std::string Value(const std::string& key) const;
    bool KeyExists(const std::string& key) const;
    void RemoveKey(const std::string& key);
    const std::string& Key(int index) const { return keys_.at(static_cast<size_t>(index)); }
    int Count() const { return static_cast<int>(keys_.size()); }
    void Clear();

private:
    std::vector<std::string> keys_;
    std::vector<std::string> values_;
};

// ASCII85: groups of four bytes as five characters, "z" for a group of zeros, a line break
// after every 200 characters, "~>" at the end.
std::string BkASCII85Encode(std::span<const uint8_t> data);
inline constexpr const char* BkPDFProducer = "Report engine PDF export";

// A coordinate or size to a hundredth of a point, without trailing zeros: whole points would
// move items by up to a point, a thin rule under the next band's background.
std::string BkPDFNumber(long double v);

// The standard glyph name of a character; empty when it has none.
std::string BkGlyphName(char32_t c);
// The name a simple font's encoding gives a character: the one readers of a font not embedded
// know best ("uniXXXX" for a character the list does not name); empty for a control.
std::string BkEncodingGlyphName(char32_t c);

class TBkPDFPageCanvas;

class TBkPDFDocumentFilter : public TBkExportFilter {
public:
    explicit TBkPDFDocumentFilter(std::string fileName);
    ~TBkPDFDocumentFilter() override;

    std::string GetDescription() override;
    std::string GetExtension() override;
    std::string GetFilterName() override;
    bool GetStreaming() override { return false; }
    TBkDocumentFamily DocumentFamily() const override { return TBkDocumentFamily::PDF; }
    // A report goes into the document as its pages are recorded, each drawn as the preview draws
    // it: every printable, in the page's order, with its styles.
    bool SavesRecordedPages() const override { return true; }

    void Start(int paperWidth, int paperHeight, classlib::TFont* font) override;
    void TextOut(long double x, long double y, classlib::TFont* font, classlib::TColor bgColor,
                 TAlignment alignment, const std::string& text) override;
    void ClippedTextOut(long double x, long double y, classlib::TFont* font,
                        classlib::TColor bgColor, TAlignment alignment, const std::string& text,
                        const classlib::TRect& clip) override;
    void AcceptCover(const classlib::TRect& box) override;
    std::u32string LettersWithoutFace() const override { return composite_.Missing(); }
    void AcceptGraphic(long double x, long double y, classlib::TCustomControl* control) override;
    void NewPage() override;
    void EndPage() override {}
    void Finish() override;
    void Abandon() override;

    void EndConcat();
    void SetConcatenating(bool value) { concatenating_ = value; }
    bool getConcatenating() const { return concatenating_; }
    // Texts drawn above the graphics (true) or below them (false); until it is set, everything is
    // drawn in the order it comes, as on the page.
    void SetTextOnTop(bool value) { textOnTop_ = value; }
    // For documents that are no report: Start takes the page size in millimetres and every
    // position is in millimetres from the page's top left; no printer object is asked.
    void SetMillimetres(bool value) { millimetres_ = value; }
    bool Millimetres() const { return millimetres_; }
    bool getTextOnTop() const { return textOnTop_.value_or(false); }
    // Draws a recorded page (a metafile of the page's size) as the next page of the document:
    // what it draws, in its order, with its styles.
    void DrawPage(const classlib::TMetafile& page);
    // Added to every item's Y and X (points).
    void SetMargins(long double top, long double left);
    void SetPageParams(long double pageWidth, long double pageHeight, long double topMargin,
                       long double topAdjust, long double leftAdjust);
    void SetDocumentInfo(const std::string& creator, const std::string& author,
                         const std::string& title, const std::string& subject);
    // "Name:Substitute".
    void AddFontMap(const std::string& map);
    void AddTTFont(const std::string& baseFontName);
    void AddCustomWidths(const std::string& baseFontName, const std::string& widths);
    void AddCustomEncoding(const std::string& baseFontName, const std::string& differences);
    const std::vector<std::string>& FontMap() const { return fontMap_; }

    void AddPDFItem(TPDFItemRec item);
    void AddImageItem(TPDFItemRec item);

    // The document when the writer has no file name.
    const std::string& Document() const { return document_; }
    int PageCount() const { return static_cast<int>(pages_.size()); }
    // Bytes of the document written so far (to the file, or to Document()).
    long long WrittenBytes() const { return written_; }

private:
    friend class TBkPDFPageCanvas;
    // A page's size; its content only while it is the page being drawn: the operators in the
    // order they were drawn, or, texts layered apart, the graphics and the texts.
    struct Page {
        long double Width = 0;
        long double Height = 0;
        std::string Content;
        bool InText = false; // Content is inside a text object
        std::string Text;
        std::string Graphics;
    };
    struct FontKey {
        std::string Name;
        bool Bold = false;
        bool Italic = false;
        uint8_t CharSet = 0;
        std::string BaseFont;
    };

    void textOut(long double x, long double y, classlib::TFont* font, TAlignment alignment,
                 const std::string& text, const classlib::TRect* clip);
    // Operators of the page being drawn: inside a text object, outside any, and outside any
    // that belong to the texts' layer.
    void putText(const std::string& operators);
    void putGraphics(const std::string& operators);
    void putOverText(const std::string& operators);
    // The text item's operators: the text object's, from (x, y) in its own frame, and the lines
    // drawn through it; and its width in points.
    struct TextParts {
        std::string Text;
        std::string Lines;
        long double Width = 0;
    };
    TextParts textParts(const TPDFItemRec& item, long double x, long double y);
    void writeText(const TPDFItemRec& item);
    // An image item's operators, its bottom edge at pdfY; the picture's pixels into an image
    // item shown at width x height points.
    static std::string imageOperators(const TPDFItemRec& item, long double pdfY);
    static void encodeImage(TPDFItemRec& item, const QImage& picture, long double width,
                            long double height);
    // The pages the export's printer object recorded, each drawn into the document.
    void drawRecordedPages(TBkPrinter& printer);
    void startPage();
    void finishPage();
    void processItem(const TPDFItemRec& item);
    void writeGraphic(const TPDFItemRec& item, long double pdfY, std::string& out);
    // Makes `item` an image item of the picture drawn into a bitmap of pixelWidth x pixelHeight
    // shown at width x height points; nothing for an empty size.
    void addImage(TPDFItemRec& item, const classlib::TGraphic& graphic, int pixelWidth,
                  int pixelHeight, long double width, long double height, bool stretch,
                  bool center);
    // The page that drawing goes to: the next one after a pending break, the first when none is
    // open.
    void openPage();
    int fontNumber(const TPDFItemRec& item);
    // The face a text item's font names, as the screen draws it; null when none is installed.
    static std::shared_ptr<const classlib::TFontFile> faceOf(const TPDFItemRec& item);
    // The text of an item that no simple font holds, laid out in composite fonts; empty when a
    // simple font holds it.
    std::vector<TBkPDFCompositeFonts::Run> compositeRuns(const TPDFItemRec& item);
    // Appends to the document: the file when the writer has one, else Document(). The file
    // opens, and the document's head goes out, with the first bytes.
    void putBytes(std::string_view bytes);
    void putLine(std::string_view text);
    // Object `number` starts here.
    void beginObject(int number);
    // The page object and content stream of page `index` (from 0); its content is let go.
    void writePage(size_t index);
    // Everything after the pages: catalog, page tree, fonts, information, cross references.
    void writeTail();
    TBkPrinter* factorPrinter() const;

    TBkOutputFile file_;
    std::string document_;
    std::vector<long long> offsets_; // where each object starts, by number - 1
    long long written_ = 0;
    bool complete_ = false;
    std::vector<Page> pages_;
    bool pageOpen_ = false;
    bool breakPending_ = false;
    bool firstPage_ = true;
    bool concatenating_ = false;
    std::optional<bool> textOnTop_;
    bool millimetres_ = false;
    long double defaultWidth_ = 595;
    long double defaultHeight_ = 840;
    long double pageTopMargin_ = 0;
    long double topAdjust_ = 0;
    long double leftAdjust_ = 0;
    long double topMargin_ = 0; // SetMargins
    long double leftMargin_ = 0;
    long double hFactor_ = 72.0L / 96;
    long double vFactor_ = 72.0L / 96;
    std::string creator_;
    std::string author_;
    std::string title_;
    std::string subject_;
    std::vector<FontKey> fonts_;
    std::unordered_map<std::string, int> fontIndex_;
    std::vector<std::string> fontMap_;
    std::vector<std::string> embed_;
    TDictionary customWidths_;
    TDictionary customEncodings_;
    TBkPDFCompositeFonts composite_;
};

class TBkPDFFilter : public classlib::ComponentObject {
    Q_OBJECT
    Q_PROPERTY(bool CompressionOn READ CompressionOn WRITE SetCompressionOn)
    Q_PROPERTY(report::TBkPDFFilter::TFontHandlingProp FontHandling READ FontHandling WRITE
                   SetFontHandling)
public:
    enum TFontHandlingProp { fhSubstitute, fhAutoEmbed, fhNoEmbedding };
    Q_ENUM(TFontHandlingProp)

    explicit TBkPDFFilter(classlib::TComponent* owner = nullptr);
    ~TBkPDFFilter() override;
    // Kept for the form's stream; the writer always compresses pictures and embeds only the
    // fonts added to it.
    bool CompressionOn() const { return compressionOn_; }
    void SetCompressionOn(bool value) { compressionOn_ = value; }
    TFontHandlingProp FontHandling() const;
    void SetFontHandling(TFontHandlingProp value);

private:
    bool compressionOn_ = true;
};

// The writer for the printer object's ExportMetafile, with the page picture it takes.
void InstallBkPDFDocumentFilter();

} // namespace report
