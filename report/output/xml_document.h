#pragma once
// The XML report document read back: its header, its pages as lists of items, drawn in layers
// onto any canvas (screen bitmap, printer, metafile), with the regions of the controls and bands
// drawn, a text index and search.
#include "classlib/canvas/gdi.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace classlib {
class TBitmap;
class TCanvas;
class TPrinter;
} // namespace classlib

namespace report {

class TBkCompositeReport;
class TCustomBriskRep;

// What the viewer tells the viewed report.
enum TPrevEventType {
    etPrintButton,
    etSaveButton,
    etControlClick,
    etLoadButton,
    etPrintSetup,
    etMouseOver,
    etMouseOut,
    etBandClick
};

// What a document type declaration gives the attributes an element leaves out.
using TBkXAttributes = std::map<std::string, std::string>;

// An element's own attributes, packed in one block ("name", NUL, "value", NUL, in turn): a
// document's items take about the room their markup takes, where a map per item took several
// times that.
class TBkXAttributeList {
public:
    TBkXAttributeList() = default;
    // A copy takes a block of the list's size only.
    TBkXAttributeList(const TBkXAttributeList& other)
        : packed_(other.packed_.data(), other.packed_.size()), count_(other.count_) {}
    TBkXAttributeList& operator=(const TBkXAttributeList& other) {
        packed_.assign(other.packed_.data(), other.packed_.size());
        packed_.shrink_to_fit();
        count_ = other.count_;
        return *this;
    }
    TBkXAttributeList(TBkXAttributeList&&) noexcept = default;
    TBkXAttributeList& operator=(TBkXAttributeList&&) noexcept = default;
    void clear() {
        packed_.clear();
        count_ = 0;
    }
    void Add(std::string_view name, std::string_view value);
    // The attribute's value; nothing when the element has none of that name.
    std::optional<std::string_view> Find(std::string_view name) const;
    size_t size() const { return count_; }
    void shrink_to_fit() { packed_.shrink_to_fit(); }
    bool operator==(const TBkXAttributeList& other) const {
        return count_ == other.count_ && packed_ == other.packed_;
    }

private:
    std::string packed_;
    uint32_t count_ = 0;
};

// One Item element: its attributes (declared defaults applied) and its text.
struct TBkXItem {
    TBkXAttributeList Attributes;
    // What the document's type declaration gives the attributes an item leaves out; shared by
    // the items of the element.
    std::shared_ptr<const TBkXAttributes> Defaults;
    std::string Text;
    bool Has(const std::string& name) const;
    std::string Get(const std::string& name) const;
    // Type, lower-cased.
    std::string Kind() const;
    int Layer() const;
};

struct TBkXPage {
    std::vector<TBkXItem> Items;
};

// A region drawn for a control or band (pixels); a band's Y is its lower edge.
struct TBkXRegion {
    int X = 0, Y = 0, Width = 0, Height = 0;
    int RecordNumber = 0;
    std::string ControlName;
    std::string ControlText;
};

// A text item of the document, for the search: its text as the item holds it.
struct TBkXTextEntry {
    std::string_view Text;
    int Page = 0;
    int X = 0, Y = 0;
};

// An open's progress (parts of a thousand) and its cancel, shared with the thread that reads.
struct TBkXLoadProgress {
    std::atomic<int> Permille{0};
    std::atomic<bool> Cancel{false};
};

// Whether `text` holds `wanted`: letters beyond ASCII match in either case too, compared as the
// characters they stand for; where it does, `at` is the byte the first match starts at.
bool BkXTextHolds(std::string_view text, std::string_view wanted, bool matchCase,
                  size_t* at = nullptr);
// A line of about `room` characters around the first match of `wanted` in `text` (an item may
// hold megabytes), line breaks as blanks and "..." where it was cut.
QString BkXExcerpt(std::string_view text, std::string_view wanted, bool matchCase,
                   int room = 80);

// The largest document file the viewer reads (a document takes some two and a half times its
// size in memory), and the longest text one item may hold (a picture's digits the longest the
// writer writes). The writer writes no document beyond either.
constexpr long long BkXDocumentFileLimit = 64ll << 20;
constexpr size_t BkXTextLimit = 10'000'000;
// Tests: called on the reading thread before each piece of a document is read (a test holds the
// read there); none by default.
void SetBkXReadPacingForTesting(std::function<void()> pacing);
// Tests: called before each item of a page or thumbnail is drawn (a test makes items slow to
// draw); none by default.
void SetBkXDrawPacingForTesting(std::function<void()> pacing);
// Tests: documents of `fromBytes` or more are read in `parts` parts at once, as far as they have
// pages to cut at (by default those of 8 MB or more, a part for each 4 MB and processor, eight at
// most; `parts` 0 restores that count).
void SetBkXPartReadingForTesting(long long fromBytes, int parts);
// A document file's bytes; nothing, and why in `why`, for what is no regular file, is larger
// than BkXDocumentFileLimit or cannot be read.
std::optional<QByteArray> BkXReadDocumentFile(const std::string& fileName, std::string& why);

// A number as the document holds it: "." and "," both taken as the decimal separator.
bool BkXReadReal(const std::string& text, long double& value);
// A colour attribute: "#RRGGBB" (the last six characters); five characters or fewer read white.
classlib::TColor BkXReadColor(const std::string& text);
// Hexadecimal text to bytes; everything but 0-9 and A-F is skipped.
std::vector<uint8_t> BkXReadHex(const std::string& text);
// The picture bytes of an image item by its Cmp ("none", "lzw", "rle"); empty when unknown.
std::vector<uint8_t> BkXDecodePicture(const TBkXItem& item, bool allowRle);

// Where a page's drawing stands: the items are drawn in three passes, layers 2, 1 and 0; the
// first looks at every item and keeps those of the later passes.
struct TBkXPasses {
    int Layer = 2;
    size_t Next = 0; // the next item of the pass
    size_t Looked = 0;
    std::vector<uint32_t> Later[2]; // layers 1 and 0
};

// A page drawn onto a bitmap of its own a part at a time (TBkXDocument::DrawOn): a page of
// hundreds of thousands of items keeps the window answering while it is drawn.
class TBkXPageDrawing {
public:
    ~TBkXPageDrawing();
    int Page() const { return page_; }
    bool Done() const { return done_; }
    const classlib::TBitmap& Bitmap() const { return *bitmap_; }
    std::unique_ptr<classlib::TBitmap> TakeBitmap();

private:
    friend class TBkXDocument;
    TBkXPageDrawing();
    // A white bitmap of w x h to draw on; returns its millimetres-to-pixels scale.
    long double Blank(int w, int h);
    int page_ = 0;
    bool thumbnail_ = false;
    int zoom_ = 100;
    long double mmToPix_ = 0;
    std::string searchText_;
    // The document's reading and screen drawing it belongs to: a drawing of a document read
    // again, or of a screen page another one followed, ends as it stands.
    unsigned reading_ = 0;
    unsigned screen_ = 0;
    TBkXPasses passes_;
    bool done_ = false;
    std::unique_ptr<classlib::TBitmap> bitmap_;
};

class TBkXDocument : public QObject {
    Q_OBJECT
public:
    TBkXDocument();
    ~TBkXDocument() override;

    // Any failure leaves the document not loaded; nothing is raised or shown. With `progress`
    // the read may run on another thread, which tells how far it is and stops when asked to
    // (LoadError then empty, Cancelled true).
    bool LoadFromFile(const std::string& fileName, TBkXLoadProgress* progress = nullptr);
    bool LoadFromBytes(const QByteArray& bytes, TBkXLoadProgress* progress = nullptr);
    bool Cancelled() const { return cancelled_; }
    // The document another one loaded, taken over without reading it again; the handlers, hints
    // and viewed report of this one stay.
    void TakeDocument(TBkXDocument& from);
    bool DocumentLoaded() const { return loaded_; }
    // Why the last load failed ("page width missing", ...); empty when it did not.
    const std::string& LoadError() const { return loadError_; }
    // ---- composing and running reports
    // A document with a header and no pages; sizes in millimetres.
    bool InitialiseDoc(const std::string& title, long double pageWidth, long double pageHeight,
                       const std::string& styleSheet = {});
    // A copy of another document's page appended as the last page.
    bool AddPage(const TBkXDocument& from, int index);
    // The report run into a writer in memory and the result loaded; the report becomes the
    // viewed report.
    bool RunReport(TCustomBriskRep* report);
    // The composite's reports run one after another into one document; its first report
    // becomes the viewed report.
    bool RunCompositeReport(TBkCompositeReport* composite);
    // The report run and, when that gave a document, saved.
    bool SaveReportAsXML(TCustomBriskRep* report, const std::string& fileName);
    bool ShowProgress = false;

    // ---- viewer events
    TCustomBriskRep* ViewedReport() const;
    void SetViewedReport(TCustomBriskRep* report);
    // The document's own handler for the event, then the viewed report's extended preview
    // event, invoked as handler(QObject* sender, int type, QString name, QString text, int
    // record).
    void FireEvent(TPrevEventType type, const std::string& controlName,
                   const std::string& controlText, int recordNumber);
    std::function<void(const std::string&controlName, const std::string&controlText,
                       int recordNumber)>
        OnClick, OnBandClick, OnMouseOver, OnMouseOut;
    std::function<void(TBkXDocument*sender)> OnPrintClicked, OnPrintSetupClicked, OnSaveClicked,
        OnLoadClicked;
    void AddHint(const std::string& controlId, const std::string& hint);
    std::string GetHint(const std::string& controlId) const;

    // The document as loaded, declaration and document type declaration included.
    bool SaveToFile(const std::string& fileName) const;
    const QByteArray& Source() const { return source_; }

    int GetPageCount() const { return static_cast<int>(pages_.size()); }
    const TBkXPage* GetPage(int index) const;
    long double PageWidthMm() const { return pageWidth_; }
    long double PageHeightMm() const { return pageHeight_; }
    const std::string& PaperName() const { return paperName_; }
    bool Landscape() const { return landscape_; }

    int GetZoom() const { return zoom_; }
    void SetZoomFactor(int percent);
    void ZoomToWidth(int pixels);
    void ZoomToHeight(int pixels);
    void SetSearchText(const std::string& text) { searchText_ = text; }
    bool ShowImagesInThumbs = true;

    // The page for the screen at the zoom: a new bitmap; the regions start afresh. Null when the
    // page is out of range or nothing is loaded.
    std::unique_ptr<classlib::TBitmap> RenderPage(int page);
    // The page at 100 % onto a canvas (printer page, metafile); false when out of range.
    bool RenderPageToCanvas(classlib::TCanvas& canvas, int page, long double leftOffsetMm = 0);
    bool RenderPageToBM(classlib::TBitmap& bitmap, int page);
    // Pages `first` to `last` (from 1; 0 for the last page) as one print job, at 100 %, shifted
    // left by the printer's unprintable margin.
    void Print(classlib::TPrinter& printer, int first = 1, int last = 0);
    // The page at 80 % of the rectangle's width; null when out of range.
    std::unique_ptr<classlib::TBitmap> RenderThumbnail(int page, const classlib::TRect& rect);
    // The same drawn a part at a time: StartPage as RenderPage (the regions start afresh),
    // StartThumbnail as RenderThumbnail, null where those give none. DrawOn draws up to `items`
    // more items (less what it drew) and says whether the page is whole.
    std::unique_ptr<TBkXPageDrawing> StartPage(int page);
    std::unique_ptr<TBkXPageDrawing> StartThumbnail(int page, const classlib::TRect& rect);
    bool DrawOn(TBkXPageDrawing& drawing, size_t& items);
    // Whether `drawing` draws the screen's page as StartPage(page) would begin it now: the same
    // document, zoom and search text, and no screen page begun since.
    bool Draws(const TBkXPageDrawing& drawing, int page) const;

    // The text of the control region that strictly contains the point, the last drawn first;
    // empty with the name cleared when none does (the record number is kept then).
    std::string GetControlFromPosition(int x, int y, std::string& controlName,
                                       int& recordNumber) const;
    std::string GetBandFromPosition(int x, int y, std::string& bandName, int& recordNumber) const;
    const std::vector<TBkXRegion>& ControlRegions() const { return controlRegions_; }
    const std::vector<TBkXRegion>& BandRegions() const { return bandRegions_; }

    void MakeTextIndex();
    const std::vector<TBkXTextEntry>& TextIndex() const { return textIndex_; }
    std::vector<const TBkXTextEntry*> FindText(const std::string& text, bool matchCase) const;

    // ---- conversions
    // One HTML page with the pages following each other downwards; the pictures are saved as
    // JPEG files in `pictureDir` (the current directory when empty) and linked by `linkDir`. Its
    // title is ReportTitle, else the document's own title, else `fallbackTitle`.
    std::string SaveAsHTMLStream(const std::string& pictureDir = {},
                                 const std::string& linkDir = {},
                                 const std::string& fallbackTitle = {});
    // The HTML page as a file, its pictures beside it; without a title it takes the file's name.
    void SaveAsHTMLFile(const std::string& fileName);
    // The texts of every page as a PDF document of the page's size, placed in millimetres.
    std::string SaveAsPDFStream();
    void SaveAsPDFFile(const std::string& fileName);
    // Every page drawn into a metafile of the page's size, saved as a page file.
    void SaveAsBkPFile(const std::string& fileName);
    // Every occurrence of the token in the document replaced; the document is reloaded.
    bool ReplaceToken(const std::string& token, const std::string& replacement);
    // In each page the page token becomes its number and the count token the page count.
    bool ReNumberpages(const std::string& pageToken, const std::string& countToken);
    std::string ReportTitle;

    // Page size in pixels at 100 % on the screen.
    int PageWidthPixels() const;
    int PageHeightPixels() const;

private:
    enum class TTarget { Screen, Thumb, Canvas };
    void renderItems(classlib::TCanvas& canvas, const TBkXPage& page, TTarget target);
    // Draws on from where `passes` stand, `items` items at most (less what it drew); true when
    // all are drawn.
    bool drawItems(classlib::TCanvas& canvas, const TBkXPage& page, TTarget target,
                   TBkXPasses& passes, size_t& items);
    void drawItem(classlib::TCanvas& canvas, const TBkXItem& item, TTarget target);
    void drawText(classlib::TCanvas& canvas, const TBkXItem& item, TTarget target);
    void drawGraphic(classlib::TCanvas& canvas, const TBkXItem& item);
    void drawImage(classlib::TCanvas& canvas, const TBkXItem& item, TTarget target);
    void addBand(const TBkXItem& item);
    void geometry(const TBkXItem& item, long double& x, long double& y, long double& w,
                  long double& h) const;

    std::string rootMarkup() const;
    std::string prologue() const;

    QByteArray source_;
    unsigned reading_ = 0;      // counts the readings and takings of documents
    unsigned screen_ = 0;       // counts the screen drawings begun
    std::string documentTitle_; // the header's Title
    std::vector<TBkXPage> pages_;
    bool loaded_ = false;
    bool cancelled_ = false;
    std::string loadError_;
    long double pageWidth_ = 0;
    long double pageHeight_ = 0;
    std::string paperName_ = "Unknown";
    bool landscape_ = false;
    int zoom_ = 100;
    long double mmToPix_ = classlib::ScreenPixelsPerInch / 25.4L;
    long double leftOffset_ = 0;
    long double topOffset_ = 0;
    std::string searchText_;
    std::vector<TBkXRegion> controlRegions_;
    std::vector<TBkXRegion> bandRegions_;
    std::vector<TBkXTextEntry> textIndex_;
    std::vector<std::pair<std::string, std::string>> hints_;
    QPointer<QObject> viewedReport_;
};

} // namespace report
