#pragma once
// The XML report document writer: every page of a report as positioned items (texts, shapes,
// pictures and band outlines) in one XML file, or in memory when it has no file name; and the
// component that offers it in the program's filter library while it exists.
#include "classlib/component/component.h"
#include "report/core/export_filter.h"

#include <QByteArray>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace report {

class TBkOutputFile;

// Texts and header contents as the document carries them: & < > ' " replaced by entities, the
// control characters XML cannot hold (all below a blank but tab, CR and LF) by the replacement
// character, and bytes the code page leaves undefined written as references to what they read as.
std::string BkXEscape(std::string_view text);
// "#RRGGBB" of a report colour; a system colour is taken from its lower 24 bits.
std::string BkXColorText(classlib::TColor color);
// printf's "%-4.2f", "%6.2f" and "%6.3f" with a point, whatever the locale: a document written
// on one desktop reads on any other.
std::string BkXFormat(long double value, int width, int decimals, bool leftAligned);
// Bytes as upper-case hexadecimal pairs, `perLine` source bytes to a line ending in CR LF.
std::string BkXHexLines(const std::vector<uint8_t>& bytes, size_t perLine = 2048);

class TBkXAbstractExportFilter : public TBkExportFilter {
public:
    explicit TBkXAbstractExportFilter(std::string fileName);
    ~TBkXAbstractExportFilter() override;

    std::string GetDescription() override;
    std::string GetExtension() override;
    std::string GetFilterName() override;
    // Page size in 0.1 mm.
    void Start(int paperWidth, int paperHeight, classlib::TFont* font) override;
    void NewPage() override;
    void EndPage() override;
    void Finish() override;
    void Abandon() override;

    long double CharHeight() const { return charHeight_; }
    long double PageWidth() const { return pageWidth_; }
    long double PageHeight() const { return pageHeight_; }
    int LineCount() const { return lineCount_; }
    bool PageProcessed() const { return pageProcessed_; }

protected:
    virtual void CreateStream(const std::string& fileName);
    virtual void CloseStream();
    virtual void ProcessPage();
    virtual void StorePage();
    void WriteToStream(std::string_view text);
    void WriteLnToStream(std::string_view text);
    // The most the document may hold; what would pass it raises EBkError (nothing is written).
    void SetSizeLimit(long long bytes) { sizeLimit_ = bytes; }

    // The file being written, or the memory the writer keeps when it has no file name.
    std::unique_ptr<TBkOutputFile> file_;
    QByteArray memory_;
    bool pageProcessed_ = false;
    // Bytes of the document so far.
    long long written_ = 0;

private:
    std::unique_ptr<classlib::TFont> startFont_;
    std::unique_ptr<classlib::TFont> activeFont_;
    long double charHeight_ = 0;
    long double pageWidth_ = 0;
    long double pageHeight_ = 0;
    int lineCount_ = 0;
    long long sizeLimit_ = 0;
};

class TBkXDocumentFilter;
// Tests: called with the file's name each time a document file has been written whole; none by
// default.
void SetBkXDocumentWrittenForTesting(std::function<void(const std::string& fileName)> written);

// Asked for every picture: whether to write a reference to it instead of its data.
using TBkXImageURLNeeded =
    std::function<void(TBkXDocumentFilter* sender, classlib::TCustomControl* imageCtrl,
                       std::string& imageURL, bool& includeByRef)>;

// Writes no document larger than the viewer opens (BkXDocumentFileLimit): the export says so
// instead, in a file and in memory alike.
class TBkXDocumentFilter : public TBkXAbstractExportFilter {
public:
    explicit TBkXDocumentFilter(std::string fileName);
    ~TBkXDocumentFilter() override;

    std::string GetDescription() override;
    std::string GetExtension() override;
    std::string GetFilterName() override;
    bool GetStreaming() override { return false; }
    TBkDocumentFamily DocumentFamily() const override { return TBkDocumentFamily::XML; }

    void Start(int paperWidth, int paperHeight, classlib::TFont* font) override;
    void NewPage() override;
    void EndPage() override {}
    void Finish() override;
    void TextOut(long double x, long double y, classlib::TFont* font, classlib::TColor bgColor,
                 TAlignment alignment, const std::string& text) override;
    void AcceptGraphic(long double x, long double y, classlib::TCustomControl* control) override;
    void AcceptBand(classlib::TCustomControl* band, long double x, long double y,
                    long double expanded) override;

    void SetDocumentProperties(const std::string& author, const std::string& title,
                               const std::string& copyright);
    // The declaration, the style-sheet instruction and the document type declaration.
    void LoadDTD(std::vector<std::string>& lines) const;
    // A complete document with a header and no pages; sizes in millimetres.
    void NewDocument(std::vector<std::string>& lines, long double pageWidth,
                     long double pageHeight) const;
    void EndConcat();
    // The run-length coder of the format ("rle").
    static std::vector<uint8_t> RunLength(const std::vector<uint8_t>& source);
    static std::vector<uint8_t> RunLengthDecode(const std::vector<uint8_t>& source);

    // The document written without a file name, complete after Finish.
    const QByteArray& Memory() const { return memory_; }
    bool OwnsStream() const { return ownsStream_; }

    std::string DocType;
    std::string Creator = "BkXDocumentFilter";
    std::string Title;
    std::string Author;
    std::string Date;
    std::string Copyright;
    std::string Orientation = "Portrait";
    std::string StyleSheet;
    bool Concatenating = false;
    bool CompressImages = true;
    std::string Encoding = "windows-1252";
    bool WriteImages = true;
    TBkXImageURLNeeded OnImageURLNeeded;
    long double VerticalLineOffset = 0;
    long double HorizontalLineOffset = 0;
    long double LeftMarginOffset = 0;

protected:
    void CreateStream(const std::string& fileName) override;
    void ProcessPage() override;

private:
    std::vector<std::string> headerLines(long double widthMm, long double heightMm) const;
    int recordNumber() const;

    bool ownsStream_ = false;
    int pageNumber_ = 1;
};

class TBkXMLSFilter : public classlib::ComponentObject {
    Q_OBJECT
public:
    explicit TBkXMLSFilter(classlib::TComponent* owner = nullptr);
    ~TBkXMLSFilter() override;
};

} // namespace report
