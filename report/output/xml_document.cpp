#include "report/output/xml_document.h"

#include "classlib/canvas/canvas.h"
#include "classlib/emf/metafile.h"
#include "classlib/emf/metafile_canvas.h"
#include "classlib/graphics/bitmap.h"
#include "classlib/graphics/jpeg_image.h"
#include "classlib/printing/printer.h"
#include "platform/file_writer.h"
#include "platform/text_codec.h"
#include "report/core/composite_report.h"
#include "report/core/page_store.h"
#include "report/core/report.h"
#include "report/controls/widestrings/wide_strings.h"
#include "report/output/html_filter.h"
#include "report/output/lzw.h"
#include "report/output/pdf_filter.h"
#include "report/output/xml_document_filter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace report {

namespace {

// A document's file, whole; the class library's create error names the file and the reason.
void writeFile(const std::string& fileName, std::string_view bytes) {
    try {
        platform::writeFileAtomically(fileName, bytes);
    } catch (const platform::EFileWriteError& e) {
        throw EFCreateError(e.what());
    }
}

std::string xLowered(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// libxml2 hands out UTF-8; the program's strings are in its ANSI code page.
std::string ansiOf(const xmlChar* text) {
    if (!text)
        return {};
    return platform::toAnsi(QString::fromUtf8(reinterpret_cast<const char*>(text)));
}

struct XmlDocDeleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

xmlNode* firstElement(xmlNode* node, const char* name) {
    for (xmlNode* n = node; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        if (xmlStrcmp(n->name, reinterpret_cast<const xmlChar*>(name)) == 0)
            return n;
        if (xmlNode* found = firstElement(n->children, name))
            return found;
    }
    return nullptr;
}

void collectElements(xmlNode* node, const char* name, std::vector<xmlNode*>& out) {
    for (xmlNode* n = node; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        if (xmlStrcmp(n->name, reinterpret_cast<const xmlChar*>(name)) == 0)
            out.push_back(n);
        collectElements(n->children, name, out);
    }
}

bool xAttribute(xmlNode* node, const char* name, std::string& value) {
    xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!v)
        return false;
    value = ansiOf(v);
    xmlFree(v);
    return true;
}

void xQuiet(void*, const char*, ...) {}

// A document comes from anywhere: nothing outside it is read while it is parsed (an outside DTD
// could add entities and attribute defaults, and one named as a FIFO or a terminal would block
// the load). The loader refuses for the parses of this file and passes every other parse in the
// process on to the loader it replaced.
char refuseOutsideParts;
xmlExternalEntityLoader replacedLoader = nullptr;

xmlParserInputPtr xRefusingLoader(const char* url, const char* id, xmlParserCtxtPtr ctxt) {
    if (ctxt && ctxt->_private == &refuseOutsideParts)
        return nullptr;
    return replacedLoader ? replacedLoader(url, id, ctxt) : nullptr;
}

// A document that declares entities is refused at the declaration: the writer never declares
// any, and a small document whose entities refer to each other or stand many times expands to
// gigabytes wherever its text is read.
thread_local bool declaredEntity = false;

void XMLCALL xRefuseEntity(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*,
                           xmlChar*) {
    declaredEntity = true;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

void XMLCALL xRefuseUnparsedEntity(void* context, const xmlChar*, const xmlChar*, const xmlChar*,
                                   const xmlChar*) {
    declaredEntity = true;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

// What one document may hold, checked as it is read (below the reader's own limits, so that
// the reason is ours to say): the writer nests three deep, writes short attributes and one
// text per item (a picture's hex digits the longest).
constexpr int xDepthLimit = 64;
constexpr size_t xAttributeLimit = 65536;
constexpr size_t xTextLimit = 10'000'000;

// The bound the document ran into, for the parse on this thread.
struct XBounds {
    startElementNsSAX2Func start = nullptr;
    endElementNsSAX2Func end = nullptr;
    charactersSAXFunc characters = nullptr;
    charactersSAXFunc cdata = nullptr;
    charactersSAXFunc blanks = nullptr;
    int depth = 0;
    size_t text = 0; // characters of the element's text so far
    const char* exceeded = nullptr;
};
thread_local XBounds* xBounds = nullptr;

void xExceeded(void* context, const char* why) {
    if (!xBounds->exceeded)
        xBounds->exceeded = why;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

void XMLCALL xBoundedStart(void* context, const xmlChar* name, const xmlChar* prefix,
                           const xmlChar* uri, int namespaces, const xmlChar** declared,
                           int attributes, int defaulted, const xmlChar** values) {
    if (++xBounds->depth > xDepthLimit)
        return xExceeded(context, QT_TRANSLATE_NOOP("TBkXDocument", "elements nested more than 64 deep"));
    // Five pointers an attribute: name, prefix, name space, value and the value's end.
    for (int i = 0; i < attributes; ++i)
        if (static_cast<size_t>(values[i * 5 + 4] - values[i * 5 + 3]) > xAttributeLimit)
            return xExceeded(context, QT_TRANSLATE_NOOP("TBkXDocument", "an attribute longer than 64 KB"));
    xBounds->text = 0;
    xBounds->start(context, name, prefix, uri, namespaces, declared, attributes, defaulted,
                   values);
}

void XMLCALL xBoundedEnd(void* context, const xmlChar* name, const xmlChar* prefix,
                         const xmlChar* uri) {
    --xBounds->depth;
    xBounds->text = 0;
    xBounds->end(context, name, prefix, uri);
}

bool xTextFits(void* context, int length) {
    xBounds->text += static_cast<size_t>(std::max(0, length));
    if (xBounds->text <= xTextLimit)
        return true;
    xExceeded(context, QT_TRANSLATE_NOOP("TBkXDocument", "a text longer than 10 MB"));
    return false;
}

void XMLCALL xBoundedCharacters(void* context, const xmlChar* text, int length) {
    if (xTextFits(context, length))
        xBounds->characters(context, text, length);
}

void XMLCALL xBoundedCdata(void* context, const xmlChar* text, int length) {
    if (xTextFits(context, length))
        xBounds->cdata(context, text, length);
}

void XMLCALL xBoundedBlanks(void* context, const xmlChar* text, int length) {
    if (xTextFits(context, length) && xBounds->blanks)
        xBounds->blanks(context, text, length);
}

// Parsed without a word on the console: a document that fails is only reported as not loaded.
// `exceeded` tells which bound a document ran into, when it did.
xmlDoc* xParse(const QByteArray& bytes, int options, const char** exceeded = nullptr) {
    static std::once_flag loaderInstalled;
    std::call_once(loaderInstalled, [] {
        replacedLoader = xmlGetExternalEntityLoader();
        xmlSetExternalEntityLoader(xRefusingLoader);
    });
    if (bytes.size() > std::numeric_limits<int>::max())
        return nullptr;
    xmlParserCtxt* ctxt =
        xmlCreateMemoryParserCtxt(bytes.constData(), static_cast<int>(bytes.size()));
    if (!ctxt)
        return nullptr;
    XBounds bounds;
    bounds.start = ctxt->sax->startElementNs;
    bounds.end = ctxt->sax->endElementNs;
    bounds.characters = ctxt->sax->characters;
    bounds.cdata = ctxt->sax->cdataBlock;
    bounds.blanks = ctxt->sax->ignorableWhitespace;
    if (bounds.start && bounds.end && bounds.characters && bounds.cdata) {
        ctxt->sax->startElementNs = xBoundedStart;
        ctxt->sax->endElementNs = xBoundedEnd;
        ctxt->sax->characters = xBoundedCharacters;
        ctxt->sax->cdataBlock = xBoundedCdata;
        ctxt->sax->ignorableWhitespace = xBoundedBlanks;
    }
    XBounds* outer = std::exchange(xBounds, &bounds);
    ctxt->sax->warning = xQuiet;
    ctxt->sax->error = xQuiet;
    ctxt->vctxt.warning = xQuiet;
    ctxt->vctxt.error = xQuiet;
    ctxt->sax->entityDecl = xRefuseEntity;
    ctxt->sax->unparsedEntityDecl = xRefuseUnparsedEntity;
    declaredEntity = false;
    xmlCtxtUseOptions(ctxt, options);
    ctxt->_private = &refuseOutsideParts;
    xmlParseDocument(ctxt);
    xBounds = outer;
    xmlDoc* doc = ctxt->myDoc;
    ctxt->myDoc = nullptr;
    if (doc && (!ctxt->wellFormed || declaredEntity || bounds.exceeded)) {
        xmlFreeDoc(doc);
        doc = nullptr;
    }
    xmlFreeParserCtxt(ctxt);
    if (exceeded)
        *exceeded = bounds.exceeded;
    return doc;
}

// The attribute defaults the document type declaration gives each element, the first
// declaration of an attribute winning. Items share them instead of holding a copy each: a
// document that declares long defaults for many small items stays as large in memory as on disk.
std::map<std::string, std::shared_ptr<const TBkXAttributes>> xDeclaredDefaults(xmlDoc* doc) {
    std::map<std::string, TBkXAttributes> byElement;
    for (xmlNode* n = doc->intSubset ? doc->intSubset->children : nullptr; n; n = n->next) {
        if (n->type != XML_ATTRIBUTE_DECL)
            continue;
        const auto* a = reinterpret_cast<const xmlAttribute*>(n);
        if (!a->elem || !a->name || !a->defaultValue ||
            (a->def != XML_ATTRIBUTE_NONE && a->def != XML_ATTRIBUTE_FIXED))
            continue;
        byElement[reinterpret_cast<const char*>(a->elem)].try_emplace(
            reinterpret_cast<const char*>(a->name), ansiOf(a->defaultValue));
    }
    std::map<std::string, std::shared_ptr<const TBkXAttributes>> out;
    for (auto& [element, defaults] : byElement)
        out[element] = std::make_shared<const TBkXAttributes>(std::move(defaults));
    return out;
}

// Why a load failed, in the program's code page.
std::string loadText(const char* text) {
    return platform::toAnsi(QCoreApplication::translate("TBkXDocument", text));
}

int xRoundInt(long double v) {
    return std::isfinite(v) ? static_cast<int>(std::lround(v)) : 0;
}

// Values far beyond any page are cut, so that a damaged document cannot overflow a coordinate.
long double xReadOr(const TBkXItem& item, const char* name, long double fallback) {
    long double v = 0;
    if (!item.Has(name) || !BkXReadReal(item.Get(name), v))
        return fallback;
    return std::clamp(v, -1.0e6L, 1.0e6L);
}

// A text item's font: its name, `size` in points, colour (white when none) and bold and italic.
void xItemFont(const TBkXItem& item, long double size, classlib::TFont& font) {
    font.SetName(item.Get("Font"));
    font.SetSize(std::max(1, xRoundInt(size)));
    font.SetColor(item.Has("Color") ? BkXReadColor(item.Get("Color")) : classlib::clWhite);
    classlib::TFontStyles style = 0;
    if (xLowered(item.Get("FW")) == "bold")
        style |= classlib::fsBold;
    if (xLowered(item.Get("Dec")) == "italic")
        style |= classlib::fsItalic;
    font.SetStyle(style);
}

} // namespace

bool TBkXItem::Has(const std::string& name) const {
    return Attributes.count(name) != 0 || (Defaults && Defaults->count(name) != 0);
}

std::string TBkXItem::Get(const std::string& name) const {
    if (auto it = Attributes.find(name); it != Attributes.end())
        return it->second;
    if (Defaults)
        if (auto it = Defaults->find(name); it != Defaults->end())
            return it->second;
    return {};
}

std::string TBkXItem::Kind() const {
    return xLowered(Get("Type"));
}

int TBkXItem::Layer() const {
    long double v = 0;
    return BkXReadReal(Get("LY"), v) ? static_cast<int>(v) : -1;
}

bool BkXReadReal(const std::string& text, long double& value) {
    std::string s = text;
    std::replace(s.begin(), s.end(), ',', '.');
    const char* begin = s.c_str();
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    if (end == begin || !std::isfinite(v))
        return false;
    while (*end == ' ')
        ++end;
    if (*end != '\0')
        return false;
    value = v;
    return true;
}

classlib::TColor BkXReadColor(const std::string& text) {
    if (text.size() <= 5)
        return 0xFFFFFF;
    const std::string six = xLowered(text.substr(text.size() - 6));
    const std::string bgr = six.substr(4, 2) + six.substr(2, 2) + six.substr(0, 2);
    uint32_t v = 0;
    for (char c : bgr) {
        const int d = c >= '0' && c <= '9' ? c - '0' : static_cast<unsigned char>(c) - 87;
        v = v * 16 + static_cast<uint32_t>(d);
    }
    return static_cast<classlib::TColor>(v & 0xFFFFFFu);
}

std::vector<uint8_t> BkXReadHex(const std::string& text) {
    std::vector<uint8_t> out;
    out.reserve(text.size() / 2);
    int high = -1;
    for (char c : text) {
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d < 0)
            continue;
        if (high < 0) {
            high = d;
        } else {
            out.push_back(static_cast<uint8_t>(high * 16 + d));
            high = -1;
        }
    }
    return out;
}

std::vector<uint8_t> BkXDecodePicture(const TBkXItem& item, bool allowRle) {
    const std::string cmp = xLowered(item.Get("Cmp"));
    if (cmp == "none")
        return BkXReadHex(item.Text);
    if (cmp == "lzw") {
        std::vector<uint8_t> out;
        try {
            LZWDecode(BkXReadHex(item.Text), out);
        } catch (const ELZWError&) {
            // The part decoded so far is kept.
        }
        return out;
    }
    if (cmp == "rle" && allowRle)
        return TBkXDocumentFilter::RunLengthDecode(BkXReadHex(item.Text));
    return {};
}

// ================================================================= loading

TBkXDocument::TBkXDocument() = default;
TBkXDocument::~TBkXDocument() = default;

// ================================================================= composing and running

bool TBkXDocument::InitialiseDoc(const std::string& title, long double pageWidth,
                                 long double pageHeight, const std::string& styleSheet) {
    TBkXDocumentFilter writer("");
    writer.Title = title;
    writer.StyleSheet = styleSheet;
    std::vector<std::string> lines;
    writer.NewDocument(lines, pageWidth, pageHeight);
    std::string text;
    for (const std::string& l : lines)
        text += l + "\r\n";
    return LoadFromBytes(QByteArray::fromStdString(text));
}

bool TBkXDocument::AddPage(const TBkXDocument& from, int index) {
    if (!loaded_ || !from.loaded_ || index < 0 || index >= from.GetPageCount())
        return false;
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    std::unique_ptr<xmlDoc, XmlDocDeleter> source(xParse(from.source_, options));
    std::unique_ptr<xmlDoc, XmlDocDeleter> target(xParse(source_, options));
    xmlNode* root = target ? xmlDocGetRootElement(target.get()) : nullptr;
    std::vector<xmlNode*> pages;
    if (source)
        collectElements(xmlDocGetRootElement(source.get()), "Page", pages);
    if (!root || index >= static_cast<int>(pages.size()))
        return false;
    xmlNode* copy = xmlDocCopyNode(pages[static_cast<size_t>(index)], target.get(), 1);
    if (!copy || !xmlAddChild(root, copy)) {
        xmlFreeNode(copy);
        return false;
    }
    xmlAddPrevSibling(copy, xmlNewDocText(target.get(), reinterpret_cast<const xmlChar*>("\n")));
    xmlChar* bytes = nullptr;
    int size = 0;
    xmlDocDumpMemory(target.get(), &bytes, &size);
    const QByteArray text(reinterpret_cast<const char*>(bytes), size);
    xmlFree(bytes);
    return LoadFromBytes(text);
}

bool TBkXDocument::RunReport(TCustomBriskRep* report) {
    if (!report)
        return false;
    SetViewedReport(report);
    if (ReportTitle.empty())
        ReportTitle = report->ReportTitle();
    TBkXDocumentFilter writer("");
    writer.CompressImages = true;
    // The progress display follows this document for the run only.
    const bool progress = report->ShowProgress();
    report->SetShowProgress(ShowProgress);
    try {
        report->ExportToFilter(&writer);
    } catch (...) {
        report->SetShowProgress(progress);
        throw;
    }
    report->SetShowProgress(progress);
    return LoadFromBytes(writer.Memory());
}

bool TBkXDocument::RunCompositeReport(TBkCompositeReport* composite) {
    if (!composite)
        return false;
    TBkXDocumentFilter writer("");
    writer.CompressImages = true;
    composite->ExportToFilter(&writer);
    SetViewedReport(composite->Reports().empty() ? nullptr : composite->Reports().front());
    ReportTitle = composite->ReportTitle();
    return LoadFromBytes(writer.Memory());
}

bool TBkXDocument::SaveReportAsXML(TCustomBriskRep* report, const std::string& fileName) {
    return RunReport(report) && SaveToFile(fileName);
}

// ================================================================= viewer events

TCustomBriskRep* TBkXDocument::ViewedReport() const {
    return dynamic_cast<TCustomBriskRep*>(viewedReport_.data());
}

void TBkXDocument::SetViewedReport(TCustomBriskRep* report) {
    viewedReport_ = report;
}

void TBkXDocument::FireEvent(TPrevEventType type, const std::string& controlName,
                             const std::string& controlText, int recordNumber) {
    const auto mouse = type == etControlClick ? &OnClick
                       : type == etBandClick  ? &OnBandClick
                       : type == etMouseOver  ? &OnMouseOver
                       : type == etMouseOut   ? &OnMouseOut
                                              : nullptr;
    const auto button = type == etPrintButton  ? &OnPrintClicked
                        : type == etPrintSetup ? &OnPrintSetupClicked
                        : type == etSaveButton ? &OnSaveClicked
                        : type == etLoadButton ? &OnLoadClicked
                                               : nullptr;
    if (mouse && *mouse)
        (*mouse)(controlName, controlText, recordNumber);
    if (button && *button)
        (*button)(this);
    const TCustomBriskRep* report = ViewedReport();
    if (!report || !report->OnPrevXEvent().Assigned())
        return;
    const classlib::TMethod event = report->OnPrevXEvent();
    QMetaObject::invokeMethod(
        event.Data, event.Code.c_str(), Qt::DirectConnection, Q_ARG(QObject*, this),
        Q_ARG(int, static_cast<int>(type)), Q_ARG(QString, platform::fromAnsi(controlName)),
        Q_ARG(QString, platform::fromAnsi(controlText)), Q_ARG(int, recordNumber));
}

void TBkXDocument::AddHint(const std::string& controlId, const std::string& hint) {
    hints_.emplace_back(controlId, hint);
}

std::string TBkXDocument::GetHint(const std::string& controlId) const {
    for (const auto& [id, hint] : hints_)
        if (id == controlId)
            return hint;
    return {};
}

bool TBkXDocument::LoadFromFile(const std::string& fileName) {
    std::string why;
    const std::optional<QByteArray> bytes = BkXReadDocumentFile(fileName, why);
    if (!bytes) {
        loaded_ = false;
        loadError_ = why;
        return false;
    }
    return LoadFromBytes(*bytes);
}

void TBkXDocument::TakeDocument(TBkXDocument& from) {
    source_ = std::move(from.source_);
    documentTitle_ = std::move(from.documentTitle_);
    pages_ = std::move(from.pages_);
    loaded_ = std::exchange(from.loaded_, false);
    loadError_ = std::move(from.loadError_);
    pageWidth_ = from.pageWidth_;
    pageHeight_ = from.pageHeight_;
    paperName_ = from.paperName_;
    landscape_ = from.landscape_;
    textIndex_.clear();
    controlRegions_.clear();
    bandRegions_.clear();
}

std::optional<QByteArray> BkXReadDocumentFile(const std::string& fileName, std::string& why) {
    const auto failed = [&](const QString& text) {
        why = platform::toAnsi(text);
        return std::nullopt;
    };
    // Opened without waiting (a FIFO or a terminal named .xml would hold the open), then looked
    // at: only a file of a size the viewer can take is read.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return failed(QCoreApplication::translate("TBkXDocument", "cannot read the file (%1)")
                          .arg(QString::fromStdString(platform::systemErrorText(errno))));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return failed(QCoreApplication::translate("TBkXDocument", "cannot read the file (%1)")
                          .arg(QString::fromStdString(platform::systemErrorText(errno))));
    if (!S_ISREG(st.st_mode))
        return failed(QCoreApplication::translate(
            "TBkXDocument", "it is no regular file (a folder, a device or a pipe)"));
    const auto tooLarge = [&](long long size) {
        return failed(QCoreApplication::translate("TBkXDocument",
                                                  "the file holds %1 MB; the viewer opens "
                                                  "documents of up to %2 MB")
                          .arg((size + (1 << 20) - 1) >> 20)
                          .arg(BkXDocumentFileLimit >> 20));
    };
    if (st.st_size > BkXDocumentFileLimit)
        return tooLarge(st.st_size);
    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(st.st_size));
    qsizetype got = 0;
    // A file that grows while it is read is read to the bound and no further.
    for (;;) {
        if (got == bytes.size()) {
            if (bytes.size() > BkXDocumentFileLimit)
                return tooLarge(bytes.size());
            bytes.resize(std::min<qsizetype>(bytes.size() + 65536, BkXDocumentFileLimit + 1));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed(QCoreApplication::translate("TBkXDocument", "cannot read the file (%1)")
                              .arg(QString::fromStdString(platform::systemErrorText(errno))));
        if (n == 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    return bytes;
}

bool TBkXDocument::LoadFromBytes(const QByteArray& bytes) {
    loaded_ = false;
    loadError_.clear();
    pages_.clear();
    textIndex_.clear();
    source_ = bytes;
    pageWidth_ = pageHeight_ = 0;
    // Nothing read from outside the document, no entity at all; the declared attribute defaults
    // are applied as the items are read, not copied into every element.
    const int options =
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS;
    const char* exceeded = nullptr;
    std::unique_ptr<xmlDoc, XmlDocDeleter> doc(xParse(bytes, options, &exceeded));
    if (!doc) {
        loadError_ = declaredEntity ? loadText("the document declares entities")
                     : exceeded     ? loadText(exceeded)
                                    : loadText("not a readable document");
        return false;
    }
    const auto defaults = xDeclaredDefaults(doc.get());
    const auto defaultsOf = [&](const char* element) {
        const auto it = defaults.find(element);
        return it == defaults.end() ? nullptr : it->second;
    };
    xmlNode* root = xmlDocGetRootElement(doc.get());
    xmlNode* header = root ? firstElement(root, "Header") : nullptr;
    if (!header) {
        loadError_ = loadText("no header");
        return false;
    }
    const std::shared_ptr<const TBkXAttributes> headerDefaults = defaultsOf("Header");
    const auto headerAttribute = [&](const char* name, std::string& value) {
        if (xAttribute(header, name, value))
            return true;
        if (!headerDefaults || !headerDefaults->count(name))
            return false;
        value = headerDefaults->at(name);
        return true;
    };
    std::string value;
    long double v = 0;
    if (!headerAttribute("Pagewidth", value) || !BkXReadReal(value, v)) {
        loadError_ = loadText("page width missing");
        return false;
    }
    pageWidth_ = v;
    if (!headerAttribute("Pageheight", value) || !BkXReadReal(value, v)) {
        loadError_ = loadText("page height missing");
        return false;
    }
    pageHeight_ = v;
    // A page of ten metres or more is no report page; rendering it would exhaust memory.
    if (!(pageWidth_ > 0 && pageWidth_ < 10000 && pageHeight_ > 0 && pageHeight_ < 10000)) {
        loadError_ = loadText("page size out of range");
        return false;
    }
    paperName_ = headerAttribute("PaperName", value) ? value : "Unknown";
    documentTitle_.clear();
    if (xmlNode* title = firstElement(header->children, "Title")) {
        xmlChar* text = xmlNodeGetContent(title);
        documentTitle_ = ansiOf(text);
        xmlFree(text);
    }
    if (xmlNode* orientation = firstElement(root, "Orientation")) {
        xmlChar* text = xmlNodeGetContent(orientation);
        landscape_ = xLowered(ansiOf(text)) != "portrait";
        xmlFree(text);
    }
    std::vector<xmlNode*> pages;
    collectElements(root, "Page", pages);
    for (xmlNode* p : pages) {
        TBkXPage page;
        for (xmlNode* n = p->children; n; n = n->next) {
            if (n->type != XML_ELEMENT_NODE)
                continue;
            TBkXItem item;
            item.Defaults = defaultsOf(reinterpret_cast<const char*>(n->name));
            for (xmlAttr* a = n->properties; a; a = a->next) {
                xmlChar* text = xmlNodeListGetString(doc.get(), a->children, 1);
                item.Attributes[reinterpret_cast<const char*>(a->name)] = ansiOf(text);
                xmlFree(text);
            }
            xmlChar* text = xmlNodeGetContent(n);
            item.Text = ansiOf(text);
            xmlFree(text);
            page.Items.push_back(std::move(item));
        }
        pages_.push_back(std::move(page));
    }
    loaded_ = true;
    return true;
}

bool TBkXDocument::SaveToFile(const std::string& fileName) const {
    if (!loaded_)
        return false;
    writeFile(fileName, std::string_view(source_.constData(), size_t(source_.size())));
    return true;
}

const TBkXPage* TBkXDocument::GetPage(int index) const {
    return index >= 0 && index < GetPageCount() ? &pages_[static_cast<size_t>(index)] : nullptr;
}

// ================================================================= zoom

int TBkXDocument::PageWidthPixels() const {
    return xRoundInt(pageWidth_ * classlib::ScreenPixelsPerInch / 25.4L);
}
int TBkXDocument::PageHeightPixels() const {
    return xRoundInt(pageHeight_ * classlib::ScreenPixelsPerInch / 25.4L);
}

void TBkXDocument::SetZoomFactor(int percent) {
    zoom_ = std::clamp(percent, 1, 1000);
}

void TBkXDocument::ZoomToWidth(int pixels) {
    if (pageWidth_ > 0)
        SetZoomFactor(xRoundInt(pixels * 100 / (pageWidth_ * mmToPix_)));
}

void TBkXDocument::ZoomToHeight(int pixels) {
    if (pageHeight_ > 0)
        SetZoomFactor(xRoundInt(pixels * 100 / (pageHeight_ * mmToPix_)));
}

// ================================================================= rendering

void TBkXDocument::geometry(const TBkXItem& item, long double& x, long double& y, long double& w,
                            long double& h) const {
    const long double z = zoom_ / 100.0L;
    x = (xReadOr(item, "X", 0) + leftOffset_) * z;
    y = (xReadOr(item, "Y", 0) + topOffset_) * z;
    w = xReadOr(item, "Width", 0) * z;
    h = xReadOr(item, "Height", 0) * z;
}

std::unique_ptr<classlib::TBitmap> TBkXDocument::RenderPage(int page) {
    const TBkXPage* p = loaded_ ? GetPage(page) : nullptr;
    if (!p)
        return nullptr;
    controlRegions_.clear();
    bandRegions_.clear();
    leftOffset_ = topOffset_ = 0;
    const int w = std::max(1, xRoundInt(PageWidthPixels() * zoom_ / 100.0L));
    const int h = std::max(1, xRoundInt(PageHeightPixels() * zoom_ / 100.0L));
    if (static_cast<long long>(w) * h > 100'000'000LL)
        return nullptr;
    auto bitmap = std::make_unique<classlib::TBitmap>(w, h, classlib::TPixelFormat::pf24bit);
    classlib::TCanvas& canvas = bitmap->Canvas();
    mmToPix_ = canvas.deviceCaps().logPixelsX / 25.4L;
    canvas.Brush().SetColor(classlib::clWhite);
    canvas.Brush().SetStyle(classlib::TBrushStyle::bsSolid);
    canvas.FillRect(classlib::TRect(0, 0, w, h));
    renderItems(canvas, *p, TTarget::Screen);
    return bitmap;
}

bool TBkXDocument::RenderPageToCanvas(classlib::TCanvas& canvas, int page,
                                      long double leftOffsetMm) {
    const TBkXPage* p = loaded_ ? GetPage(page) : nullptr;
    if (!p)
        return false;
    const int zoom = zoom_;
    const long double mmToPix = mmToPix_;
    zoom_ = 100;
    leftOffset_ = leftOffsetMm;
    topOffset_ = 0;
    mmToPix_ = canvas.deviceCaps().logPixelsX / 25.4L;
    renderItems(canvas, *p, TTarget::Canvas);
    zoom_ = zoom;
    mmToPix_ = mmToPix;
    return true;
}

bool TBkXDocument::RenderPageToBM(classlib::TBitmap& bitmap, int page) {
    if (!loaded_ || !GetPage(page))
        return false;
    bitmap.SetPixelFormat(classlib::TPixelFormat::pf24bit);
    bitmap.SetSize(std::max(1, PageWidthPixels()), std::max(1, PageHeightPixels()));
    classlib::TCanvas& canvas = bitmap.Canvas();
    canvas.Brush().SetColor(classlib::clWhite);
    canvas.Brush().SetStyle(classlib::TBrushStyle::bsSolid);
    canvas.FillRect(classlib::TRect(0, 0, bitmap.Width(), bitmap.Height()));
    return RenderPageToCanvas(canvas, page);
}

void TBkXDocument::Print(classlib::TPrinter& printer, int first, int last) {
    if (!loaded_ || GetPageCount() == 0)
        return;
    first = std::clamp(first, 1, GetPageCount());
    last = last <= 0 ? GetPageCount() : std::clamp(last, first, GetPageCount());
    const int ppi = std::max(1, printer.GetDeviceCaps(classlib::LOGPIXELSX));
    const long double leftOffset = -printer.GetDeviceCaps(classlib::PHYSICALOFFSETX) * 25.4L / ppi;
    printer.SetOrientation(landscape_ ? classlib::TPrinterOrientation::poLandscape
                                      : classlib::TPrinterOrientation::poPortrait);
    printer.Title = platform::fromAnsi(ReportTitle);
    printer.BeginDoc();
    try {
        for (int p = first; p <= last; ++p) {
            RenderPageToCanvas(printer.Canvas(), p - 1, leftOffset);
            if (p < last)
                printer.NewPage();
        }
    } catch (...) {
        printer.Abort();
        throw;
    }
    printer.EndDoc();
}

std::unique_ptr<classlib::TBitmap> TBkXDocument::RenderThumbnail(int page,
                                                                 const classlib::TRect& rect) {
    const TBkXPage* p = loaded_ ? GetPage(page) : nullptr;
    if (!p || PageWidthPixels() <= 0)
        return nullptr;
    const int zoom = zoom_;
    zoom_ = std::max(1, rect.Width() * 80 / PageWidthPixels());
    const int w = std::max(1, PageWidthPixels() * zoom_ / 100);
    const int h = std::max(1, PageHeightPixels() * zoom_ / 100);
    auto bitmap = std::make_unique<classlib::TBitmap>(w, h, classlib::TPixelFormat::pf24bit);
    classlib::TCanvas& canvas = bitmap->Canvas();
    mmToPix_ = canvas.deviceCaps().logPixelsX / 25.4L;
    canvas.Brush().SetColor(classlib::clWhite);
    canvas.Brush().SetStyle(classlib::TBrushStyle::bsSolid);
    canvas.FillRect(classlib::TRect(0, 0, w, h));
    renderItems(canvas, *p, TTarget::Thumb);
    zoom_ = zoom;
    return bitmap;
}

void TBkXDocument::renderItems(classlib::TCanvas& canvas, const TBkXPage& page, TTarget target) {
    for (int layer = 2; layer >= 0; --layer) {
        for (const TBkXItem& item : page.Items) {
            if (item.Layer() != layer)
                continue;
            const std::string kind = item.Kind();
            if (kind == "text")
                drawText(canvas, item);
            else if (kind == "graphic")
                drawGraphic(canvas, item);
            else if (kind == "image")
                drawImage(canvas, item, target == TTarget::Thumb && !ShowImagesInThumbs);
            else if (kind == "band" && target != TTarget::Thumb)
                addBand(item);
        }
    }
}

void TBkXDocument::drawText(classlib::TCanvas& canvas, const TBkXItem& item) {
    long double x = 0, y = 0, w = 0, h = 0;
    geometry(item, x, y, w, h);
    classlib::TFont& font = canvas.Font();
    // The size in points follows the zoom, as the positions do.
    xItemFont(item, h, font);
    const int rotation = xRoundInt(xReadOr(item, "FR", 0));
    font.SetEscapement(rotation);
    font.SetOrientation(rotation);
    const int px = xRoundInt(x * mmToPix_);
    const int py = xRoundInt(y * mmToPix_);
    // Only what can show is measured and drawn: a text reaches across the page at most, however
    // it is turned (a long one took seconds a page).
    const long double z = zoom_ / 100.0L;
    const long double room =
        std::hypot(pageWidth_ * z * mmToPix_, pageHeight_ * z * mmToPix_) + 1;
    std::string_view shown = item.Text;
    int width = 0;
    for (size_t n = 256;; n *= 2) {
        const std::string_view part = shown.substr(0, n);
        width = canvas.TextWidth(std::string(part));
        if (part.size() == shown.size() || width > room) {
            shown = part;
            break;
        }
    }
    const int height = canvas.TextHeight("M");
    if (!searchText_.empty() &&
        xLowered(item.Text).find(xLowered(searchText_)) != std::string::npos) {
        canvas.Pen().SetColor(classlib::clRed);
        canvas.Pen().SetStyle(classlib::TPenStyle::psSolid);
        canvas.Pen().SetWidth(1);
        canvas.Brush().SetStyle(classlib::TBrushStyle::bsClear);
        canvas.Rectangle(px, py, px + width, py + height);
    }
    canvas.SetBkMode(classlib::TRANSPARENT);
    canvas.Brush().SetStyle(classlib::TBrushStyle::bsClear);
    canvas.TextOut(px, py, std::string(shown));
    font.SetEscapement(0);
    font.SetOrientation(0);
    if (!item.Get("CID").empty()) {
        TBkXRegion r{
            px, py, width, height, xRoundInt(xReadOr(item, "DBR", 0)), item.Get("CID"), item.Text};
        controlRegions_.push_back(std::move(r));
    }
}

void TBkXDocument::drawGraphic(classlib::TCanvas& canvas, const TBkXItem& item) {
    long double x = 0, y = 0, w = 0, h = 0;
    geometry(item, x, y, w, h);
    const classlib::TColor pen =
        item.Has("Color") ? BkXReadColor(item.Get("Color")) : classlib::clWhite;
    const classlib::TColor brush = BkXReadColor(item.Get("BC"));
    const bool filled = xLowered(item.Get("FT")) == "fill";
    const int sp = xRoundInt(xReadOr(item, "SP", 0));
    canvas.Pen().SetWidth(std::max(1, xRoundInt(xReadOr(item, "LW", 1) * mmToPix_ * zoom_ / 100)));
    canvas.Pen().SetColor(pen);
    canvas.Pen().SetStyle(classlib::TPenStyle::psSolid);
    canvas.Brush().SetColor(brush);
    canvas.Brush().SetStyle(classlib::TBrushStyle::bsSolid);
    const int x1 = xRoundInt(x * mmToPix_), y1 = xRoundInt(y * mmToPix_);
    const int x2 = xRoundInt((x + w) * mmToPix_), y2 = xRoundInt((y + h) * mmToPix_);
    switch (sp) {
    case 0:
    case 1:
        if (filled)
            canvas.Pen().SetStyle(classlib::TPenStyle::psClear);
        else
            canvas.Brush().SetStyle(classlib::TBrushStyle::bsClear);
        if (sp == 0)
            canvas.Rectangle(x1, y1, x2, y2);
        else
            canvas.Ellipse(x1, y1, x2, y2);
        break;
    case 2:
        canvas.MoveTo(x1, y1);
        canvas.LineTo(x2, y1);
        break;
    case 3:
        canvas.MoveTo(x1, y1);
        canvas.LineTo(x1, y2);
        break;
    case 7:
        canvas.MoveTo(x2, y1);
        canvas.LineTo(x1, y2);
        break;
    case 8:
        canvas.MoveTo(x1, y1);
        canvas.LineTo(x2, y2);
        break;
    default:
        break;
    }
}

void TBkXDocument::drawImage(classlib::TCanvas& canvas, const TBkXItem& item, bool placeholder) {
    long double x = 0, y = 0, w = 0, h = 0;
    geometry(item, x, y, w, h);
    x *= mmToPix_;
    y *= mmToPix_;
    if (placeholder) {
        canvas.Pen().SetColor(classlib::clBlack);
        canvas.Pen().SetStyle(classlib::TPenStyle::psSolid);
        canvas.Pen().SetWidth(1);
        canvas.Brush().SetColor(classlib::clSilver);
        canvas.Brush().SetStyle(classlib::TBrushStyle::bsSolid);
        canvas.Rectangle(xRoundInt(x), xRoundInt(y), xRoundInt(x + w), xRoundInt(y + h));
        return;
    }
    const std::vector<uint8_t> bytes = BkXDecodePicture(item, false);
    if (bytes.empty())
        return;
    classlib::TBitmap bitmap;
    try {
        bitmap.LoadFromBytes(bytes);
    } catch (const std::exception&) {
        return;
    }
    if (bitmap.Empty())
        return;
    const long double target = canvas.deviceCaps().logPixelsX;
    const long double own = classlib::ScreenPixelsPerInch;
    const long double sw = bitmap.Width() * zoom_ / 100.0L;
    const long double sh = bitmap.Height() * zoom_ / 100.0L;
    if (target != own || zoom_ != 100)
        canvas.StretchDraw(classlib::TRect(static_cast<int>(x), static_cast<int>(y),
                                           static_cast<int>(x + sw * target / own),
                                           static_cast<int>(y + sh * target / own)),
                           bitmap);
    else
        canvas.Draw(static_cast<int>(x), static_cast<int>(y), bitmap);
    if (!item.Get("CID").empty())
        controlRegions_.push_back({xRoundInt(x),
                                   xRoundInt(y),
                                   xRoundInt(sw),
                                   xRoundInt(sh),
                                   xRoundInt(xReadOr(item, "DBR", 0)),
                                   item.Get("CID"),
                                   {}});
}

void TBkXDocument::addBand(const TBkXItem& item) {
    if (item.Get("CID").empty())
        return;
    long double x = 0, y = 0, w = 0, h = 0;
    geometry(item, x, y, w, h);
    bandRegions_.push_back({xRoundInt(x * mmToPix_ / 10), xRoundInt(y * mmToPix_ / 10),
                            xRoundInt(w), xRoundInt(h), xRoundInt(xReadOr(item, "DBR", 0)),
                            item.Get("CID"), "band"});
}

// ================================================================= queries

std::string TBkXDocument::GetControlFromPosition(int x, int y, std::string& controlName,
                                                 int& recordNumber) const {
    for (auto it = controlRegions_.rbegin(); it != controlRegions_.rend(); ++it) {
        if (it->X < x && x < it->X + it->Width && it->Y < y && y < it->Y + it->Height) {
            controlName = it->ControlName;
            recordNumber = it->RecordNumber;
            return it->ControlText;
        }
    }
    controlName.clear();
    return {};
}

std::string TBkXDocument::GetBandFromPosition(int x, int y, std::string& bandName,
                                              int& recordNumber) const {
    for (auto it = bandRegions_.rbegin(); it != bandRegions_.rend(); ++it) {
        if (it->X < x && x < it->X + it->Width && it->Y - it->Height < y && y < it->Y) {
            bandName = it->ControlName;
            recordNumber = it->RecordNumber;
            return "band";
        }
    }
    bandName.clear();
    return {};
}

void TBkXDocument::MakeTextIndex() {
    for (int p = 0; p < GetPageCount(); ++p) {
        for (const TBkXItem& item : pages_[static_cast<size_t>(p)].Items) {
            if (item.Kind() != "text")
                continue;
            textIndex_.push_back({item.Text, p, xRoundInt(xReadOr(item, "X", 0) * mmToPix_),
                                  xRoundInt(xReadOr(item, "Y", 0) * mmToPix_)});
        }
    }
}

std::vector<const TBkXTextEntry*> TBkXDocument::FindText(const std::string& text,
                                                         bool matchCase) const {
    std::vector<const TBkXTextEntry*> found;
    if (text.empty())
        return found;
    // Letters beyond ASCII match in either case too: compared as the characters they stand for.
    const QString wanted = platform::fromAnsi(text);
    for (const TBkXTextEntry& e : textIndex_)
        if (matchCase ? e.Text.find(text) != std::string::npos
                      : platform::fromAnsi(e.Text).contains(wanted, Qt::CaseInsensitive))
            found.push_back(&e);
    return found;
}

} // namespace report

namespace report {

// ================================================================= conversions

namespace {
std::string xHtmlColor(const std::string& attribute) {
    return BkXColorText(BkXReadColor(attribute));
}

std::string xHtmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string xDiv(int left, int top, int width, int height, const std::string& color) {
    return "<DIV style=\"position:absolute;left:" + std::to_string(left) +
           "px;top:" + std::to_string(top) + "px;width:" + std::to_string(width) +
           "px;height:" + std::to_string(height) + "px;background-color:" + color +
           ";\"></DIV>\r\n";
}

std::string xRule(int left, int top, int width, int size, const std::string& color) {
    return "<DIV style=\"position:absolute;left:" + std::to_string(left) +
           "px;top:" + std::to_string(top) + "px;height:" + std::to_string(size) +
           "px;\"><hr width=\"" + std::to_string(width) + "\" size=\"" + std::to_string(size) +
           "\" color=\"" + color + "\"></div>\r\n";
}
} // namespace

std::string TBkXDocument::SaveAsHTMLStream(const std::string& pictureDir,
                                           const std::string& linkDir,
                                           const std::string& fallbackTitle) {
    std::string out;
    if (!loaded_)
        return out;
    // A page without a title is named in the browser by its address: the report's title, else
    // the document's own, else the name the caller gives.
    const std::string title = !ReportTitle.empty()      ? ReportTitle
                              : !documentTitle_.empty() ? documentTitle_
                                                        : fallbackTitle;
    out += "<html>\r\n<head>\r\n" + BkHTMLCharsetMeta() + " <title>" + xHtmlEscape(title) +
           "</title>\r\n</head>\r\n<body >\r\n";
    int pictureCount = 0;
    for (int p = 0; p < GetPageCount(); ++p) {
        const int offset = xRoundInt(p * mmToPix_ * pageHeight_);
        for (int layer = 3; layer >= 0; --layer) {
            for (const TBkXItem& item : pages_[static_cast<size_t>(p)].Items) {
                if (item.Layer() != layer)
                    continue;
                long double x = 0, y = 0, w = 0, h = 0;
                geometry(item, x, y, w, h);
                const std::string kind = item.Kind();
                if (kind == "text") {
                    const long double size = xReadOr(item, "Height", 12) * zoom_ / 100.0L;
                    char sizeText[32];
                    std::snprintf(sizeText, sizeof sizeText, "%.1f", static_cast<double>(size));
                    std::string font = item.Get("Font");
                    font.erase(0, font.find_first_not_of(' '));
                    font.erase(font.find_last_not_of(' ') + 1);
                    out += "<div style=\"position:absolute;top:" +
                           std::to_string(xRoundInt(y * mmToPix_) + offset) +
                           "px;left:" + std::to_string(xRoundInt(x * mmToPix_)) +
                           "px;font-family:" + xHtmlEscape(font) + ";font-size:" + sizeText +
                           "pt;color:" + xHtmlColor(item.Get("Color")) +
                           ";text-decoration:none;text-align:left;background-color:transparent;"
                           "font-style:" +
                           (xLowered(item.Get("Dec")) == "italic" ? "italic" : "normal") +
                           ";font-weight :" +
                           (xLowered(item.Get("FW")) == "bold" ? "bold" : "normal") + ";\">\r\n" +
                           xHtmlEscape(item.Text) + "\r\n</DIV>\r\n";
                } else if (kind == "graphic") {
                    const int left = xRoundInt(x * mmToPix_);
                    const int top = xRoundInt(y * mmToPix_) + offset - 10;
                    const int width = xRoundInt(w * mmToPix_);
                    const int height = xRoundInt(h * mmToPix_);
                    const int t = std::max(
                        1, static_cast<int>(xReadOr(item, "LW", 1) * (72 / 25.4L) * (72 / 25.4L)));
                    const std::string pen = xHtmlColor(item.Get("Color"));
                    const std::string fill = xHtmlColor(item.Get("BC"));
                    const bool filled = xLowered(item.Get("FT")) == "fill";
                    switch (xRoundInt(xReadOr(item, "SP", 0))) {
                    case 0:
                        if (filled) {
                            out += xDiv(left, top, width, height, fill);
                        } else {
                            out += xDiv(left, top + 10, t, height, pen);
                            out += xDiv(left + width - t, top + 10, t, height, pen);
                            out += xRule(left, top, width, t, pen);
                            out += xRule(left, top + height, width, t, pen);
                        }
                        break;
                    case 2:
                        out += xRule(left, top, width, t, pen);
                        break;
                    case 3:
                        out += xDiv(left, top + 10, t, height, pen);
                        break;
                    default:
                        break;
                    }
                } else if (kind == "image") {
                    const std::vector<uint8_t> bytes = BkXDecodePicture(item, true);
                    if (bytes.empty())
                        continue;
                    classlib::TBitmap bitmap;
                    try {
                        bitmap.LoadFromBytes(bytes);
                    } catch (const std::exception&) {
                        continue;
                    }
                    if (bitmap.Empty())
                        continue;
                    const long double xs = xReadOr(item, "XS", 1);
                    const long double ys = xReadOr(item, "YS", 1);
                    const long double sw = bitmap.Width() * zoom_ / 100.0L;
                    const long double sh = bitmap.Height() * zoom_ / 100.0L;
                    const int jw = std::max(1, xRoundInt(xs > 0 ? sw / xs : sw));
                    const int jh = std::max(1, xRoundInt(ys > 0 ? sh / ys : sh));
                    if (jw > 20000 || jh > 20000)
                        continue;
                    classlib::TBitmap scaled(jw, jh, classlib::TPixelFormat::pf24bit);
                    scaled.Canvas().StretchDraw(classlib::TRect(0, 0, jw, jh), bitmap);
                    const std::string name = "Image" + std::to_string(pictureCount) + ".jpg";
                    const QString dir =
                        QString::fromStdString(pictureDir.empty() ? "." : pictureDir);
                    try {
                        classlib::TJPEGImage jpeg;
                        jpeg.Assign(scaled);
                        const std::vector<uint8_t> data = jpeg.SaveToBytes();
                        platform::writeFileAtomically(
                            QDir(dir).filePath(QString::fromStdString(name)).toStdString(),
                            std::string_view(reinterpret_cast<const char*>(data.data()),
                                             data.size()));
                    } catch (const std::exception&) {
                        continue;
                    }
                    ++pictureCount;
                    const std::string link = linkDir.empty() ? name : linkDir + "/" + name;
                    out += "<DIV style=\"position:absolute;left:" +
                           std::to_string(xRoundInt(x * mmToPix_)) +
                           "px;top:" + std::to_string(xRoundInt(y * mmToPix_ - 5 + offset)) +
                           "px;\"><img src=\"" + xHtmlEscape(link) + "\" alt=\"\"></DIV>\r\n";
                }
            }
        }
    }
    out += "</body >\r\n</html>\r\n";
    return out;
}

void TBkXDocument::SaveAsHTMLFile(const std::string& fileName) {
    const QFileInfo info(QString::fromStdString(fileName));
    const std::string html = SaveAsHTMLStream(info.absolutePath().toStdString(), {},
                                              platform::toAnsi(info.completeBaseName()));
    writeFile(fileName, html);
}

std::string TBkXDocument::SaveAsPDFStream() {
    if (!loaded_)
        return {};
    const int zoom = zoom_;
    zoom_ = 100;
    TBkPDFDocumentFilter writer("");
    writer.SetMillimetres(true);
    writer.Start(xRoundInt(pageWidth_), xRoundInt(pageHeight_), nullptr);
    for (const TBkXPage& page : pages_) {
        writer.NewPage();
        for (int layer = 3; layer >= 0; --layer) {
            for (const TBkXItem& item : page.Items) {
                if (item.Layer() != layer || item.Kind() != "text")
                    continue;
                long double x = 0, y = 0, w = 0, h = 0;
                geometry(item, x, y, w, h);
                classlib::TFont font;
                xItemFont(item, h, font);
                writer.TextOut(x, y, &font, 0, TAlignment::taLeftJustify, item.Text);
            }
        }
    }
    writer.Finish();
    zoom_ = zoom;
    return writer.Document();
}

void TBkXDocument::SaveAsPDFFile(const std::string& fileName) {
    if (!loaded_)
        return;
    writeFile(fileName, SaveAsPDFStream());
}

void TBkXDocument::SaveAsBkPFile(const std::string& fileName) {
    if (!loaded_)
        return;
    TBkPageList list;
    for (int p = 0; p < GetPageCount(); ++p) {
        classlib::TMetafile page;
        page.SetWidth(std::max(1, PageWidthPixels()));
        page.SetHeight(std::max(1, PageHeightPixels()));
        {
            classlib::TMetafileCanvas canvas(page);
            canvas.Brush().SetColor(classlib::clWhite);
            canvas.Brush().SetStyle(classlib::TBrushStyle::bsSolid);
            canvas.FillRect(classlib::TRect(0, 0, page.Width(), page.Height()));
            RenderPageToCanvas(canvas, p);
        }
        list.AddPage(page);
    }
    list.Finish();
    list.SaveToFile(QString::fromStdString(fileName));
}

std::string TBkXDocument::prologue() const {
    TBkXDocumentFilter writer("");
    std::vector<std::string> lines;
    writer.LoadDTD(lines);
    std::string text;
    for (const std::string& l : lines)
        text += l + "\r\n";
    return text;
}

// The root element as written, without the declared defaults: the document is read again under
// the standard declaration, which gives them.
std::string TBkXDocument::rootMarkup() const {
    std::unique_ptr<xmlDoc, XmlDocDeleter> doc(
        xParse(source_, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root)
        return {};
    xmlBuffer* buffer = xmlBufferCreate();
    xmlNodeDump(buffer, doc.get(), root, 0, 0);
    std::string markup = ansiOf(xmlBufferContent(buffer));
    xmlBufferFree(buffer);
    return markup;
}

bool TBkXDocument::ReplaceToken(const std::string& token, const std::string& replacement) {
    if (!loaded_)
        return false;
    std::string markup = rootMarkup();
    if (!token.empty())
        for (size_t at = markup.find(token); at != std::string::npos;
             at = markup.find(token, at + replacement.size()))
            markup.replace(at, token.size(), replacement);
    return LoadFromBytes(QByteArray::fromStdString(prologue() + markup));
}

bool TBkXDocument::ReNumberpages(const std::string& pageToken, const std::string& countToken) {
    if (!loaded_)
        return false;
    const std::string markup = rootMarkup();
    const int n = GetPageCount();
    const std::string count = std::to_string(n);
    std::vector<size_t> offsets;
    for (size_t at = markup.find("<Page");
         at != std::string::npos && static_cast<int>(offsets.size()) < n;
         at = markup.find("<Page", at + 1))
        offsets.push_back(at);
    offsets.push_back(markup.size());
    auto replaceAll = [](std::string& s, const std::string& what, const std::string& with) {
        if (what.empty())
            return;
        for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
            s.replace(at, what.size(), with);
    };
    std::string text = prologue() + markup.substr(0, offsets[0]);
    for (size_t k = 0; k + 1 < offsets.size(); ++k) {
        std::string part = markup.substr(offsets[k], offsets[k + 1] - offsets[k]);
        replaceAll(part, pageToken, std::to_string(k + 1));
        replaceAll(part, countToken, count);
        text += part;
    }
    return LoadFromBytes(QByteArray::fromStdString(text));
}

} // namespace report
