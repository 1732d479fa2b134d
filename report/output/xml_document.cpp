/*
 * Reads a report's XML document into pages of items and draws, prints, searches and converts them.
 * LoadFromBytes runs the bytes through libxml2's SAX interface, with limits on depth and length
 * and on several threads when the document is large; it keeps the packed items and the source
 * bytes. AddPage, ReplaceToken and ReNumberpages change the source and load the result again, so
 * that items and source agree. Drawing goes from StartPage or StartThumbnail through DrawOn to
 * drawItems, which can stop and go on later. The drawing and export methods share zoom_, mmToPix_
 * and the offsets through geometry, so each entry sets what it needs first.
 */
#include "report/output/xml_document.h"

#include "classlib/canvas/canvas.h"
#include "classlib/emf/metafile.h"
#include "classlib/emf/metafile_canvas.h"
#include "classlib/graphics/bitmap.h"
#include "classlib/graphics/jpeg_image.h"
#include "classlib/printing/printer.h"
#include "platform/file_writer.h"
#include "platform/numbers.h"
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
#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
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
#include <string>
#include <thread>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace report {

namespace {

// A document's file, whole; the class library's create error names the file and the reason.
void writeFile(const std::string& fileName, std::string_view bytes) {
    try {
        // Only the file writer's own error type becomes EFCreateError; any other exception passes
        // through as it is.
        platform::writeFileAtomically(fileName, bytes);
    } catch (const platform::EFileWriteError& e) {
        throw EFCreateError(e.what());
    }
}

std::string xLowered(std::string s) {
    // std::tolower takes the values of an unsigned char; a byte of 0x80 or more in a signed char
    // would reach it as a negative number, which is undefined.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// libxml2 hands out UTF-8; the program's strings are in its ANSI code page. ASCII is the same
// in both (every code page the programs take keeps it), and most of a document is ASCII.
std::string ansiOf(const char* text, size_t length) {
    if (std::all_of(text, text + length, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(text, length);
    return platform::toAnsi(QString::fromUtf8(text, static_cast<qsizetype>(length)));
}

std::string ansiOf(const xmlChar* text) {
    // libxml2 gives a null pointer for content that is not there; it reads as an empty text here.
    if (!text)
        return {};
    const char* t = reinterpret_cast<const char*>(text);
    return ansiOf(t, std::strlen(t));
}

struct XmlDocDeleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// Appends the elements called `name` in document order, a match before the matches inside it.
// Siblings are taken by the loop and only children by recursion, so thousands of pages beside each
// other do not deepen the stack. AddPage relies on the order: the list's index is the page's
// index.
void collectElements(xmlNode* node, const char* name, std::vector<xmlNode*>& out) {
    for (xmlNode* n = node; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        if (xmlStrcmp(n->name, reinterpret_cast<const xmlChar*>(name)) == 0)
            out.push_back(n);
        collectElements(n->children, name, out);
    }
}

// Takes the place of libxml2's message handlers, which would otherwise print to the standard error
// stream.
void xQuiet(void*, const char*, ...) {}

// A document comes from anywhere: nothing outside it is read while it is parsed (an outside DTD
// could add entities and attribute defaults, and one named as a FIFO or a terminal would block
// the load). The loader refuses for the parses of this file and passes every other parse in the
// process on to the loader it replaced.
char refuseOutsideParts;
// Set once in xParse, before xRefusingLoader is installed; null when the process had no loader.
xmlExternalEntityLoader replacedLoader = nullptr;

xmlParserInputPtr xRefusingLoader(const char* url, const char* id, xmlParserCtxtPtr ctxt) {
    // The address of refuseOutsideParts is the mark, its value is not used. xParse puts it into
    // the context's _private just before it parses; a context without it belongs to someone else.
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
    // The flag tells this stop from other failures: xParse drops the document for it and
    // LoadFromBytes names entities as the reason.
    declaredEntity = true;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

// libxml2 reports entities declared with NDATA through a handler of their own, so refusing only in
// xRefuseEntity would let those through.
void XMLCALL xRefuseUnparsedEntity(void* context, const xmlChar*, const xmlChar*, const xmlChar*,
                                   const xmlChar*) {
    declaredEntity = true;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

// What one document may hold, checked as it is read (below the reader's own limits, so that
// the reason is ours to say): the writer nests three deep, writes short attributes and one
// text per item (a picture's hex digits the longest).
constexpr int xDepthLimit = 64;
// Counted in bytes as the reader hands the value over: 65,536 pass, 65,537 stop the parse.
constexpr size_t xAttributeLimit = 65536;
constexpr size_t xTextLimit = BkXTextLimit;

// The bound the document ran into, for the parse on this thread; the handlers it passes the
// document on to (the tree's builder, or a loader of its own).
struct XBounds {
    startElementNsSAX2Func start = nullptr;
    endElementNsSAX2Func end = nullptr;
    charactersSAXFunc characters = nullptr;
    charactersSAXFunc cdata = nullptr;
    charactersSAXFunc blanks = nullptr;
    // Elements open at the moment; the root makes it 1.
    int depth = 0;
    size_t text = 0; // characters of the element's text so far
    // The first bound that was broken, as an untranslated literal; loadText translates it when the
    // load reports it. Null while all is within bounds.
    const char* exceeded = nullptr;
    // The XLoader when a loader's handlers are in place, null when libxml2 builds its tree.
    void* sink = nullptr;
};
// Points at the XBounds on xParse's stack while a parse runs on this thread. The handlers get only
// the parser's context from libxml2, so this is how they reach the bounds and the loader. Being
// thread-local it keeps the parts of one document, read at the same time, apart.
thread_local XBounds* xBounds = nullptr;

// What a loader puts in place of the tree's builder.
struct XHandlers {
    startElementNsSAX2Func start;
    endElementNsSAX2Func end;
    charactersSAXFunc characters;
    void* sink;
    // Gives the context back what the handlers took from it.
    void (*restore)(xmlParserCtxtPtr, void* sink);
};

void xExceeded(void* context, const char* why) {
    // The first reason stays, so that a handler called again before the parser has stopped does
    // not replace the cause with a consequence.
    if (!xBounds->exceeded)
        xBounds->exceeded = why;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

void XMLCALL xBoundedStart(void* context, const xmlChar* name, const xmlChar* prefix,
                           const xmlChar* uri, int namespaces, const xmlChar** declared,
                           int attributes, int defaulted, const xmlChar** values) {
    // Counted before the comparison: 64 elements inside each other pass, the 65th stops the parse
    // and is not passed on to the handler.
    if (++xBounds->depth > xDepthLimit)
        return xExceeded(context, QT_TRANSLATE_NOOP("TBkXDocument", "elements nested more than 64 deep"));
    // Five pointers an attribute: name, prefix, name space, value and the value's end.
    for (int i = 0; i < attributes; ++i)
        if (static_cast<size_t>(values[i * 5 + 4] - values[i * 5 + 3]) > xAttributeLimit)
            return xExceeded(context,
                             QT_TRANSLATE_NOOP("TBkXDocument", "an attribute longer than 64 KB"));
    // Start and end tags both set the count back, so the limit holds for one run of text between
    // two tags, not for the sum of an element's texts around its children.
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
    // The reader may hand over one text in several pieces, so their lengths are summed. A negative
    // length counts as 0, since as a size_t it would become a huge number and trip the limit.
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
    // CDATA adds to the same count as plain text, so splitting a text between both forms does not
    // get it past the limit.
    if (xTextFits(context, length))
        xBounds->cdata(context, text, length);
}

void XMLCALL xBoundedBlanks(void* context, const xmlChar* text, int length) {
    // The length is counted before the handler is looked at; a loader's parse has no handler for
    // blanks and drops them.
    if (xTextFits(context, length) && xBounds->blanks)
        xBounds->blanks(context, text, length);
}

// Parsed without a word on the console: a document that fails is only reported as not loaded.
// `exceeded` tells which bound a document ran into, when it did. With `handlers` the elements
// and texts go to them and no tree is built (the document returned holds the type declaration).
// The reader's own limits are lifted (a long attribute would fail as a broken document): the
// bounds above are the document's.
// The code page of a document's bytes where this reader turns them into UTF-8 itself, 0 for
// UTF-8 as it is; -1 for any other encoding (the reader's library converts those). The writer's
// documents declare windows-1252: the library's conversion, through iconv and a whole second
// copy, took most of a large document's read.
int xReadsEncoding(const QByteArray& bytes) {
    // A UTF-8 byte order mark decides before any declaration is read. Without a mark and without a
    // declaration XML means UTF-8, unless a zero among the first two bytes or a UTF-16 mark shows
    // two-byte characters: "<" in UTF-16 is 3C 00 or 00 3C.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return 0;
    if (!bytes.startsWith("<?xml"))
        return bytes.size() >= 2 && (bytes[0] == '\0' || bytes[1] == '\0' ||
                                     bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
                   ? -1
                   : 0;
    const qsizetype end = bytes.indexOf("?>");
    // A declaration that does not end within the first 1,024 bytes is left to the library rather
    // than searched.
    if (end < 0 || end > 1024)
        return -1;
    // Compiled once. The name may stand in either kind of quotes and is lowered before it is
    // compared: encoding="Windows-1252" gives windows-1252 and so the code page 1252. A
    // declaration that names no encoding means UTF-8.
    static const QRegularExpression declared(
        QStringLiteral("\\sencoding\\s*=\\s*[\"']([A-Za-z0-9._-]+)[\"']"));
    const QRegularExpressionMatch match = declared.match(QString::fromLatin1(bytes.left(end)));
    if (!match.hasMatch())
        return 0;
    const QString name = match.captured(1).toLower();
    if (name == "utf-8" || name == "utf8" || name == "us-ascii" || name == "ascii")
        return 0;
    if (name == "windows-1252" || name == "cp1252")
        return platform::CP_WINDOWS_1252;
    if (name == "iso-8859-1" || name == "iso_8859-1" || name == "latin1" || name == "latin-1")
        return platform::CP_LATIN1;
    return -1;
}

// Each byte of a single-byte code page as UTF-8.
const std::array<std::string, 256>& xUtf8Of(int codePage) {
    // Looking a byte up replaces a conversion call for each character. One byte can become
    // several: 0x80 in windows-1252 is the euro sign, E2 82 AC in UTF-8. The two code pages need a
    // table each because they differ from 0x80 to 0x9F, where Latin-1 has control characters.
    static const auto table = [](int cp) {
        std::array<std::string, 256> t;
        for (int b = 0; b < 256; ++b) {
            const char c = static_cast<char>(b);
            t[static_cast<size_t>(b)] =
                b < 0x80 ? std::string(1, c)
                         : platform::fromAnsi(std::string_view(&c, 1), cp).toUtf8().toStdString();
        }
        return t;
    };
    // Function-local statics are built once even when several reading threads arrive together; the
    // others wait until the table is complete.
    static const std::array<std::string, 256> windows = table(platform::CP_WINDOWS_1252);
    static const std::array<std::string, 256> latin = table(platform::CP_LATIN1);
    return codePage == platform::CP_LATIN1 ? latin : windows;
}

// The document's bytes handed to the reader as it asks for them, turned into UTF-8 on the way
// where they are in a single-byte code page; the read's progress told and its cancel heard.
struct XFeed {
    // What is handed over, in turn: the document's bytes, or a part of them between the
    // document's beginning and its end (a part read on a thread of its own).
    std::vector<std::string_view> pieces;
    // The piece being handed over, and in `at` the offset of its next byte. Both count source
    // bytes, also when they are converted on the way.
    size_t piece = 0;
    size_t at = 0;
    int codePage = 0; // 0: UTF-8 as it is
    // Shared by the readers of all parts; null when nobody follows the load.
    TBkXLoadProgress* progress = nullptr;
    // Bytes handed over by every reader of the document, of `total`.
    std::atomic<long long>* consumed = nullptr;
    long long total = 1;
    // Set when the read was ended by Cancel. Without it a cancelled load would look like a
    // document that cannot be read.
    bool cancelled = false;
};

// Where the next byte at or after `from` that is not ASCII stands: most of a document is ASCII,
// looked at eight bytes at a time.
const char* xNextHigh(const char* from, const char* to) {
    // A byte that is not ASCII has its top bit set, and the mask looks at that bit in eight bytes
    // at once. The loop stops at the first word that has one, or with fewer than eight bytes left;
    // the search below then finds the exact byte, or returns `to` when there is none. The copy by
    // memcpy allows any alignment.
    for (; to - from >= 8; from += 8) {
        uint64_t word;
        std::memcpy(&word, from, 8);
        if (word & 0x8080808080808080ull)
            break;
    }
    return std::find_if(from, to, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// An empty function unless a test sets one. xFeedRead calls it at each request for bytes, from
// each reading thread, so what is set must bear calls at the same time.
std::function<void()>& xReadPacing() {
    static std::function<void()> pacing;
    return pacing;
}

std::function<void()>& xDrawPacing() {
    static std::function<void()> pacing;
    return pacing;
}

// Which documents are read in parts at once, and in how many (0: a part for each 4 MB).
struct XPartReading {
    long long fromBytes = 8 << 20;
    int parts = 0;
};
XPartReading& xPartReading() {
    static XPartReading reading;
    return reading;
}

// libxml2's read callback: fills `buffer` with at most `length` bytes and returns their number, 0
// at the end of the document and -1 to break off. It may give less than was asked for; the reader
// then calls again and the feed goes on where it stopped.
int XMLCALL xFeedRead(void* context, char* buffer, int length) {
    auto* feed = static_cast<XFeed*>(context);
    if (xReadPacing())
        xReadPacing()();
    if (feed->progress) {
        // The first 50 of the 1,000 belong to reading the file, the other 950 to the parse. With
        // 500,000 of 1,000,000 bytes handed over: 50 + 500,000 * 950 / 1,000,000 = 525.
        feed->progress->Permille =
            static_cast<int>(50 + (feed->consumed ? feed->consumed->load() : 0) * 950 /
                                      std::max(1ll, feed->total));
        // Looked at on each request, so a cancel takes effect when the reader next wants bytes,
        // not in the middle of a buffer.
        if (feed->progress->Cancel) {
            feed->cancelled = true;
            return -1;
        }
    }
    // A loop, not a single step: an empty piece must be passed over as well, because returning 0
    // for it would tell the reader that the document ends there.
    while (feed->piece < feed->pieces.size() && feed->at == feed->pieces[feed->piece].size()) {
        ++feed->piece;
        feed->at = 0;
    }
    if (feed->piece == feed->pieces.size())
        return 0;
    const std::string_view piece = feed->pieces[feed->piece];
    const char* from = piece.data() + feed->at;
    const char* const end = piece.data() + piece.size();
    int out = 0;
    // UTF-8 is copied as it stands. The end of the buffer may fall inside a character; its other
    // bytes come first in the next call.
    if (feed->codePage == 0) {
        out = static_cast<int>(std::min<ptrdiff_t>(length, end - from));
        std::memcpy(buffer, from, static_cast<size_t>(out));
        from += out;
    } else {
        const std::array<std::string, 256>& table = xUtf8Of(feed->codePage);
        while (from < end && out < length) {
            // The search ends at the room left in the buffer, so the run of ASCII copied next
            // cannot go past it.
            const char* high = xNextHigh(from, std::min(end, from + (length - out)));
            std::memcpy(buffer + out, from, static_cast<size_t>(high - from));
            out += static_cast<int>(high - from);
            from = high;
            if (from == end || out == length)
                break;
            const std::string& utf8 = table[static_cast<unsigned char>(*from)];
            // A converted character goes in whole or waits for the next call: with 3,998 of 4,000
            // bytes filled, the three bytes of a euro sign do not fit and 3,998 is returned.
            // `from` still stands on its source byte.
            if (out + static_cast<int>(utf8.size()) > length)
                break;
            std::memcpy(buffer + out, utf8.data(), utf8.size());
            out += static_cast<int>(utf8.size());
            ++from;
        }
    }
    // Progress counts the source bytes taken, not the UTF-8 bytes given out, because the total is
    // the size of the source. A euro sign in windows-1252 counts as 1 here and as 3 in `out`.
    const size_t taken = static_cast<size_t>(from - (piece.data() + feed->at));
    feed->at += taken;
    if (feed->consumed)
        *feed->consumed += static_cast<long long>(taken);
    return out;
}

// The feed owns no file or memory of its own that would have to be closed; it belongs to the
// caller of the parse.
int XMLCALL xFeedClose(void*) {
    return 0;
}

// Gives the document, which the caller must free, or null when it is not well formed, declares an
// entity, breaks a bound or was cancelled. `exceeded` is written after a parse, with null when no
// bound was broken. A feed passed in lets the caller hand over only some of the bytes and see
// afterwards whether the read was cancelled.
xmlDoc* xParse(const QByteArray& bytes, int options, const char** exceeded = nullptr,
               const XHandlers* handlers = nullptr, XFeed* feeding = nullptr) {
    static std::once_flag loaderInstalled;
    std::call_once(loaderInstalled, [] {
        // Once, before parts of a document are read on several threads.
        xmlInitParser();
        // Fetched before ours is installed; the other way round the refusing loader would find
        // itself here and call itself without end.
        replacedLoader = xmlGetExternalEntityLoader();
        xmlSetExternalEntityLoader(xRefusingLoader);
    });
    // libxml2 takes the length of a document in memory as an int.
    if (bytes.size() > std::numeric_limits<int>::max())
        return nullptr;
    // A loader's parse takes the bytes as the reader asks for them, turned into UTF-8 here
    // where the encoding allows; a tree is built from a copy the library converts.
    XFeed own;
    XFeed& feed = feeding ? *feeding : own;
    // A feed without pieces gets the whole document as one.
    if (feed.pieces.empty())
        feed.pieces.emplace_back(bytes.constData(), static_cast<size_t>(bytes.size()));
    // With -1 the library reads `bytes` itself and the feed is not used: its pieces, progress and
    // cancel have no effect. LoadFromBytes therefore cuts a document into parts only when
    // xReadsEncoding gives 0 or more.
    feed.codePage = handlers ? xReadsEncoding(bytes) : -1;
    xmlParserCtxt* ctxt =
        feed.codePage >= 0
            ? xmlCreateIOParserCtxt(nullptr, nullptr, xFeedRead, xFeedClose, &feed,
                                    XML_CHAR_ENCODING_NONE)
            : xmlCreateMemoryParserCtxt(bytes.constData(), static_cast<int>(bytes.size()));
    if (!ctxt)
        return nullptr;
    XBounds bounds;
    // The handlers that were meant to get the calls are noted before the checking ones replace
    // them below. With a loader, CDATA goes to the same handler as text, so an item's text comes
    // out the same in either form.
    bounds.start = handlers ? handlers->start : ctxt->sax->startElementNs;
    bounds.end = handlers ? handlers->end : ctxt->sax->endElementNs;
    bounds.characters = handlers ? handlers->characters : ctxt->sax->characters;
    bounds.cdata = handlers ? handlers->characters : ctxt->sax->cdataBlock;
    bounds.blanks = handlers ? nullptr : ctxt->sax->ignorableWhitespace;
    bounds.sink = handlers ? handlers->sink : nullptr;
    // The checking handlers call these four without asking whether they are there, so they are
    // installed only when all four are. Only the handler for blanks may be null.
    if (bounds.start && bounds.end && bounds.characters && bounds.cdata) {
        ctxt->sax->startElementNs = xBoundedStart;
        ctxt->sax->endElementNs = xBoundedEnd;
        ctxt->sax->characters = xBoundedCharacters;
        ctxt->sax->cdataBlock = xBoundedCdata;
        ctxt->sax->ignorableWhitespace = xBoundedBlanks;
    }
    // The pointer found here is put back after the parse, so that a parse begun inside another on
    // the same thread leaves the outer one its bounds.
    XBounds* outer = std::exchange(xBounds, &bounds);
    ctxt->sax->warning = xQuiet;
    ctxt->sax->error = xQuiet;
    // The validity messages go through handlers of their own in the context.
    ctxt->vctxt.warning = xQuiet;
    ctxt->vctxt.error = xQuiet;
    ctxt->sax->entityDecl = xRefuseEntity;
    ctxt->sax->unparsedEntityDecl = xRefuseUnparsedEntity;
    // The flag belongs to the thread and keeps its value after a parse; left over from an earlier
    // document it would have this one refused.
    declaredEntity = false;
    // The feed gives out UTF-8 while the declaration may still say windows-1252. If the reader
    // obeyed it, the text would be converted twice and a euro sign would come out as three
    // characters. The huge option lifts the library's own limits, which the bounds above replace.
    xmlCtxtUseOptions(ctxt, options | XML_PARSE_HUGE |
                                (feed.codePage >= 0 ? XML_PARSE_IGNORE_ENC : 0));
    ctxt->_private = &refuseOutsideParts;
    xmlParseDocument(ctxt);
    xBounds = outer;
    // Must come before the context is freed, since what the loader borrowed from the context is
    // freed with it. It runs after a failed parse too.
    if (handlers && handlers->restore)
        handlers->restore(ctxt, handlers->sink);
    // The document is taken out of the context and lives on after it.
    xmlDoc* doc = ctxt->myDoc;
    ctxt->myDoc = nullptr;
    // A stop ordered by a handler is asked for by its own flag and not left to wellFormed to show;
    // otherwise a document cut short could pass for a whole one.
    if (doc && (!ctxt->wellFormed || declaredEntity || bounds.exceeded || feed.cancelled)) {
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
    // Collected in maps that can change and then frozen into shared constant ones, a single map
    // per element name for all its items.
    std::map<std::string, TBkXAttributes> byElement;
    // Only the internal subset is walked; an outside one is not loaded.
    for (xmlNode* n = doc->intSubset ? doc->intSubset->children : nullptr; n; n = n->next) {
        if (n->type != XML_ATTRIBUTE_DECL)
            continue;
        const auto* a = reinterpret_cast<const xmlAttribute*>(n);
        // Attributes declared #REQUIRED or #IMPLIED carry no default. A #FIXED one does, and
        // counts like a plain default.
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

// The value of an attribute as the reader hands it over: a character reference may still stand
// in it ("&#38;" for "&"); the document declares no entities.
bool xAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string xAttributeValue(const xmlChar* begin, const xmlChar* end) {
    const char* b = reinterpret_cast<const char*>(begin);
    const std::string_view raw(b, static_cast<size_t>(end - begin));
    // Most values hold no reference and need only the change of code page.
    if (raw.find('&') == std::string_view::npos)
        return ansiOf(raw.data(), raw.size());
    std::string text;
    for (size_t i = 0; i < raw.size();) {
        // An "&" without a semicolon behind it is copied like any other character.
        const size_t semicolon = raw[i] == '&' ? raw.find(';', i) : std::string_view::npos;
        if (semicolon == std::string_view::npos) {
            text += raw[i++];
            continue;
        }
        const std::string_view name = raw.substr(i + 1, semicolon - i - 1);
        char32_t c = 0;
        bool known = true;
        if (name == "amp")
            c = '&';
        else if (name == "lt")
            c = '<';
        else if (name == "gt")
            c = '>';
        else if (name == "quot")
            c = '"';
        else if (name == "apos")
            c = '\'';
        else if (name.size() > 1 && name[0] == '#') {
            // "#x26" is read as hexadecimal and "#38" as decimal. In "a&#38;b" the name is "#38",
            // the digits give 38, and the text becomes "a&b" with the loop going on behind the
            // semicolon.
            const bool hex = name[1] == 'x';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            uint32_t v = 0;
            const auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), v, hex ? 16 : 10);
            // The digits must be used up completely and the number must lie below 0x110000, the
            // end of Unicode. Anything else leaves the "&" as it stands and the characters behind
            // it follow one by one.
            known = error == std::errc() && end == digits.data() + digits.size() && v < 0x110000;
            c = v;
        } else {
            known = false;
        }
        if (!known) {
            text += raw[i++];
            continue;
        }
        // The text is put together in UTF-8, since a number may mean any character, and changed to
        // the code page once at the end.
        text += QString::fromUcs4(&c, 1).toUtf8().toStdString();
        i = semicolon + 1;
    }
    return ansiOf(text.data(), text.size());
}

// Builds a document's pages as the reader reads it, without a tree: a page's items hold their
// attributes packed, the declared defaults shared, so that a document takes about twice its size
// in memory (a tree and a map per item took some 30 times that).
struct XLoader {
    enum Kind : uint8_t { Other, Page, Item, Header, Title, Orientation };
    // An element the loader has no use for is Other but keeps the page of the element around it.
    struct Open {
        Kind kind;
        int page; // the page of a page or item
    };
    xmlDoc* declarations = nullptr; // the document the type declaration is read into
    // The reader's own table of defaults, borrowed from its context for the parse; xLoaderRestore
    // gives it back.
    xmlHashTablePtr readerDefaults = nullptr;
    std::vector<TBkXPage> pages;
    // One entry for each open element, the innermost last; `collectors` grows and shrinks with it.
    std::vector<Open> open;
    // The header's attributes the document needs, the texts of its title and orientation.
    bool header = false, inHeader = false, title = false, orientation = false;
    std::map<std::string, std::string> headerAttributes;
    std::string titleText, orientationText;
    // Where text goes at the moment, null where nobody wants it. It may point into an item's Text:
    // that stays in place because the next item of the page is added only after this one has
    // ended.
    std::string* collecting = nullptr;
    std::vector<std::string*> collectors;
    // Reused for each item so that its memory grows only a few times; the item gets a copy of the
    // right size.
    TBkXAttributeList scratch;
    // The declared defaults, read once the type declaration is through; the last element's.
    bool defaultsRead = false;
    std::map<std::string, std::shared_ptr<const TBkXAttributes>> defaults;
    const xmlChar* lastName = nullptr;
    std::shared_ptr<const TBkXAttributes> lastDefaults;

    std::shared_ptr<const TBkXAttributes> defaultsOf(const xmlChar* name) {
        // libxml2 keeps each name once in a dictionary for the parse, so equal names have the same
        // address and runs of like elements need no lookup. A different address only costs a
        // search in the map.
        if (name != lastName) {
            lastName = name;
            const auto it = defaults.find(reinterpret_cast<const char*>(name));
            lastDefaults = it == defaults.end() ? nullptr : it->second;
        }
        return lastDefaults;
    }

    void start(const xmlChar* name, int attributes, int defaulted, const xmlChar** values) {
        // The type declaration stands before the root element, so it is complete when the first
        // element starts.
        if (!defaultsRead) {
            defaultsRead = true;
            if (declarations)
                defaults = xDeclaredDefaults(declarations);
        }
        const char* n = reinterpret_cast<const char*>(name);
        const Kind parent = open.empty() ? Other : open.back().kind;
        Open element{Other, open.empty() ? -1 : open.back().page};
        std::string* collector = nullptr;
        if (std::strcmp(n, "Page") == 0) {
            // Pages of a report hold about as many items each: room for as many as the last.
            const size_t room = pages.empty() ? 0 : pages.back().Items.size();
            pages.emplace_back().Items.reserve(room);
            element = {Page, static_cast<int>(pages.size()) - 1};
        } else if (parent == Page) {
            // Any element directly inside a page is an item, whatever it is called. The name only
            // picks the declared defaults; what is drawn follows from the Type attribute.
            TBkXItem& item = pages[static_cast<size_t>(element.page)].Items.emplace_back();
            item.Defaults = defaultsOf(name);
            // The defaulted attributes come last; the shared defaults stand for them. Most
            // values are ASCII without a reference: they go in as they stand.
            scratch.clear();
            // With seven attributes of which two are defaulted, the first five are copied. Each
            // takes five pointers, the name at 0, the value from 3 to 4.
            for (int i = 0; i < attributes - defaulted; ++i) {
                const std::string_view value(reinterpret_cast<const char*>(values[i * 5 + 3]),
                                             static_cast<size_t>(values[i * 5 + 4] - values[i * 5 + 3]));
                if (value.find('&') == std::string_view::npos && xAscii(value))
                    scratch.Add(reinterpret_cast<const char*>(values[i * 5]), value);
                else
                    scratch.Add(reinterpret_cast<const char*>(values[i * 5]),
                                xAttributeValue(values[i * 5 + 3], values[i * 5 + 4]));
            }
            item.Attributes = scratch; // one block of its size
            element.kind = Item;
            collector = &item.Text;
        } else if (!header && std::strcmp(n, "Header") == 0) {
            // Only the first Header counts. Its declared defaults are left out here; LoadFromBytes
            // looks them up when the attribute itself is missing.
            header = inHeader = true;
            for (int i = 0; i < attributes - defaulted; ++i)
                headerAttributes.try_emplace(reinterpret_cast<const char*>(values[i * 5]),
                                             xAttributeValue(values[i * 5 + 3], values[i * 5 + 4]));
            element.kind = Header;
        } else if (inHeader && !title && std::strcmp(n, "Title") == 0) {
            // A Title counts only inside the header, and only the first; an Orientation may stand
            // anywhere in the document.
            title = true;
            element.kind = Title;
            collector = &titleText;
        } else if (!orientation && std::strcmp(n, "Orientation") == 0) {
            orientation = true;
            element.kind = Orientation;
            collector = &orientationText;
        }
        open.push_back(element);
        // An element with no collector of its own hands its text to the one around it: an item
        // holding "ab", a child with "cd" and then "e" ends up with the text "abcde".
        collectors.push_back(collector ? collector : collecting);
        collecting = collectors.back();
    }

    void end() {
        if (open.empty())
            return;
        const Open element = open.back();
        open.pop_back();
        collectors.pop_back();
        // Back to the collector of the enclosing element, so that text after a child goes where
        // the text before it went.
        collecting = collectors.empty() ? nullptr : collectors.back();
        if (element.kind == Header) {
            inHeader = false;
        } else if (element.kind == Page) {
            std::vector<TBkXItem>& items = pages[static_cast<size_t>(element.page)].Items;
            // Up to an eighth of spare room is left as it is, because shrinking copies the items:
            // 100 items in room for 110 stay, in room for 120 they are moved into a block of their
            // size.
            if (items.capacity() > items.size() + items.size() / 8)
                items.shrink_to_fit();
        } else if (element.kind == Item) {
            // An item ends before the next of its page begins: it is its page's last.
            std::string& text = pages[static_cast<size_t>(element.page)].Items.back().Text;
            // The text is converted when the item is complete, not piece by piece, since a
            // conversion needs each character whole.
            if (!xAscii(text))
                text = ansiOf(text.data(), text.size());
            else if (text.capacity() > text.size() + text.size() / 8 + 16)
                text.shrink_to_fit(); // a long text grew in pieces
        }
    }

    void characters(const xmlChar* text, int length) {
        if (collecting && length > 0)
            collecting->append(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
    }
};

void XMLCALL xLoaderStart(void* context, const xmlChar* name, const xmlChar*, const xmlChar*,
                          int, const xmlChar**, int attributes, int defaulted,
                          const xmlChar** values) {
    auto* loader = static_cast<XLoader*>(xBounds->sink);
    auto* ctxt = static_cast<xmlParserCtxtPtr>(context);
    // The context's document holds the type declaration by now; start reads the defaults from it
    // at the first element.
    loader->declarations = ctxt->myDoc;
    // The loader applies the declared defaults itself, shared: the reader need not add them to
    // every element it hands over (the table goes back to it before it is freed).
    if (ctxt->attsDefault && !loader->readerDefaults)
        loader->readerDefaults = std::exchange(ctxt->attsDefault, nullptr);
    loader->start(name, attributes, defaulted, values);
}

void xLoaderRestore(xmlParserCtxtPtr ctxt, void* sink) {
    auto* loader = static_cast<XLoader*>(sink);
    if (loader->readerDefaults && !ctxt->attsDefault)
        ctxt->attsDefault = std::exchange(loader->readerDefaults, nullptr);
}

void XMLCALL xLoaderEnd(void*, const xmlChar*, const xmlChar*, const xmlChar*) {
    static_cast<XLoader*>(xBounds->sink)->end();
}

void XMLCALL xLoaderCharacters(void*, const xmlChar* text, int length) {
    static_cast<XLoader*>(xBounds->sink)->characters(text, length);
}

// A document's part read on a thread of its own, and what came of it.
struct XPartRead {
    XLoader loader;
    // Null when the part could not be read. Otherwise it holds the type declaration, from which
    // the header's defaults are taken later.
    std::unique_ptr<xmlDoc, XmlDocDeleter> doc;
    const char* exceeded = nullptr;
    bool entities = false;
    bool cancelled = false;
};

// The feed is taken by value: each thread moves along its own position, while progress and the
// count of bytes behind it are shared.
void xReadPart(const QByteArray& bytes, int options, XFeed feed, XPartRead& part) {
    const XHandlers handlers{xLoaderStart, xLoaderEnd, xLoaderCharacters, &part.loader,
                             xLoaderRestore};
    part.doc.reset(xParse(bytes, options, &part.exceeded, &handlers, &feed));
    // Must be read on the thread that parsed and before that thread parses again: the flag is
    // thread-local and the next parse clears it.
    part.entities = declaredEntity;
    part.cancelled = feed.cancelled;
}

// Where a large document of the writer's making is cut to be read in parts at once: after the
// root's start tag (each part read after the document's beginning up to there), then at the
// start of a page near each part's share. Empty where it is not cut. A cut that falls where no
// page starts (inside a comment, a nested page) leaves a part that is no document, and the
// whole is read again as one.
std::vector<size_t> xCuts(std::string_view text, int parts) {
    const size_t doctype = text.find("<!DOCTYPE");
    // The name of the root may also stand inside the type declaration. When one comes first, the
    // search starts again at the "]>" that ends it; without a "]>" nothing is found and the
    // document is not cut.
    size_t root = text.find("<BXDocument");
    if (doctype != std::string_view::npos && doctype < root)
        root = text.find("<BXDocument", text.find("]>", doctype));
    const size_t rootEnd = root == std::string_view::npos ? root : text.find('>', root);
    if (rootEnd == std::string_view::npos)
        return {};
    // The first entry is the end of the document's beginning, the others are starts of pages. Part
    // 0 runs from the first byte to the second entry, so there are as many parts as entries.
    std::vector<size_t> cuts{rootEnd + 1};
    for (int i = 1; i < parts; ++i) {
        // With 40 MB and four parts the searches begin at 10, 20 and 30 MB. Starting at least one
        // past the last cut keeps two searches from ending at the same page when a page is longer
        // than a share.
        size_t at = std::max(text.size() / static_cast<size_t>(parts) * static_cast<size_t>(i),
                             cuts.back() + 1);
        for (;; ++at) {
            at = text.find("<Page", at);
            if (at == std::string_view::npos || at + 5 >= text.size())
                break;
            // The character after the name must end it, so that a longer name beginning with
            // "Page" is passed over.
            const char next = text[at + 5];
            if (next == ' ' || next == '>' || next == '\r' || next == '\n' || next == '\t')
                break;
        }
        // No page begins after this share: the document gets fewer parts, and the last cut's part
        // runs to the end.
        if (at == std::string_view::npos || at + 5 >= text.size())
            break;
        cuts.push_back(at);
    }
    if (cuts.size() < 2)
        return {};
    return cuts;
}

char xAsciiLowerOf(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Why a load failed, in the program's code page.
std::string loadText(const char* text) {
    return platform::toAnsi(QCoreApplication::translate("TBkXDocument", text));
}

int xRoundInt(long double v) {
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. Infinity and NaN give 0, since
    // they have no integer value.
    return std::isfinite(v) ? static_cast<int>(std::lround(v)) : 0;
}

// Values far beyond any page are cut, so that a damaged document cannot overflow a coordinate.
long double xReadOr(const TBkXItem& item, const char* name, long double fallback) {
    // The fallback stands in for an attribute that is missing or no number. A default from the
    // type declaration counts as present, so it goes before the fallback.
    long double v = 0;
    if (!item.Has(name) || !BkXReadReal(item.Get(name), v))
        return fallback;
    return std::clamp(v, -1.0e6L, 1.0e6L);
}

// A text item's font: its name, `size` in points, colour (white when none) and bold and italic.
void xItemFont(const TBkXItem& item, long double size, classlib::TFont& font) {
    font.SetName(item.Get("Font"));
    // An item with height 0, or so small that the size rounds to 0, still gets a font of one
    // point.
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

// Names and values lie one after the other in one string, each closed by a zero byte: X=12 becomes
// "X", 0, "12", 0. XML allows no zero character in a text, so the separator cannot occur in a
// value.
void TBkXAttributeList::Add(std::string_view name, std::string_view value) {
    packed_.append(name);
    packed_ += '\0';
    packed_.append(value);
    packed_ += '\0';
    ++count_;
}

// Walks the pairs from the front, and the first of two equal names wins. With X=12 and Y=7 packed,
// the first pair fills the bytes 0 to 4 and the search for Y goes on at byte 5. The view returned
// points into the list and is good only until the list changes or goes away.
std::optional<std::string_view> TBkXAttributeList::Find(std::string_view name) const {
    const std::string_view all(packed_);
    for (size_t at = 0; at < all.size();) {
        const size_t nameEnd = all.find('\0', at);
        const size_t valueEnd = all.find('\0', nameEnd + 1);
        if (all.substr(at, nameEnd - at) == name)
            return all.substr(nameEnd + 1, valueEnd - nameEnd - 1);
        at = valueEnd + 1;
    }
    return std::nullopt;
}

bool TBkXItem::Has(const std::string& name) const {
    return Attributes.Find(name) || (Defaults && Defaults->count(name) != 0);
}

// The item's own value goes before the declared default. A missing attribute gives an empty text,
// as an empty one does; Has tells the two apart.
std::string TBkXItem::Get(const std::string& name) const {
    if (const std::optional<std::string_view> own = Attributes.Find(name))
        return std::string(*own);
    if (Defaults)
        if (auto it = Defaults->find(name); it != Defaults->end())
            return it->second;
    return {};
}

std::string TBkXItem::Kind() const {
    return xLowered(Get("Type"));
}

// The layer as a whole number, a fraction cut off (1.9 is 1), and -1 when there is none to read.
// The range is tested before the cast, because converting a floating value beyond an int's range
// is undefined; the negated test turns NaN away too.
int TBkXItem::Layer() const {
    long double v = 0;
    // A layer beyond an int's range is no layer, as one that is no number.
    if (!BkXReadReal(Get("LY"), v) ||
        !(v > std::numeric_limits<int>::min() - 1.0L && v < std::numeric_limits<int>::max() + 1.0L))
        return -1;
    return static_cast<int>(v);
}

// On failure `value` keeps what it held, so callers look at the result before they use it.
bool BkXReadReal(const std::string& text, long double& value) {
    // Documents written under a locale with a decimal comma hold "12,50": both read alike.
    std::string s = text;
    std::replace(s.begin(), s.end(), ',', '.');
    const std::optional<double> v = platform::readReal(s);
    if (!v)
        return false;
    value = *v;
    return true;
}

classlib::TColor BkXReadColor(const std::string& text) {
    // Too short for six digits: white.
    if (text.size() <= 5)
        return 0xFFFFFF;
    // Only the last six characters count, so a leading "#" does no harm. They stand as red, green,
    // blue, while a TColor has blue in the high byte, so the pairs are turned round: "#FF8000"
    // becomes "0080ff" and the value 0x0080FF.
    const std::string six = xLowered(text.substr(text.size() - 6));
    const std::string bgr = six.substr(4, 2) + six.substr(2, 2) + six.substr(0, 2);
    uint32_t v = 0;
    for (char c : bgr) {
        // The text was lowered above, so a letter's code less 87 is its value: "a" is 97 and gives
        // 10, "f" gives 15.
        const int d = c >= '0' && c <= '9' ? c - '0' : static_cast<unsigned char>(c) - 87;
        v = v * 16 + static_cast<uint32_t>(d);
    }
    return static_cast<classlib::TColor>(v & 0xFFFFFFu);
}

// Digits are 0 to 9 and capital A to F; other characters, such as line breaks between the digits,
// are passed over. "4D 5A" gives the bytes 4D and 5A. A single digit left at the end is dropped.
std::vector<uint8_t> BkXReadHex(const std::string& text) {
    std::vector<uint8_t> out;
    out.reserve(text.size() / 2);
    // The first digit of a pair waiting for its second, -1 when none waits.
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

// An empty result means that there is nothing to show, and the callers leave the picture out.
// Run-length pictures are decoded only where the caller allows it: the HTML export does, drawing
// does not.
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
    // The new document is made as text by the writer's own header code and then loaded like any
    // other, so it must pass the same checks: a width or height of 0, or of 10,000 millimetres and
    // more, makes this return false.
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
    // Blanks are kept here, unlike in LoadFromBytes, so that the line breaks between elements
    // survive when the tree is written out again.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    // The loaded pages hold packed items and no tree, so both documents are parsed again from
    // their sources. Nothing of this document changes before the final load, so `from` may be this
    // document itself.
    std::unique_ptr<xmlDoc, XmlDocDeleter> source(xParse(from.source_, options));
    std::unique_ptr<xmlDoc, XmlDocDeleter> target(xParse(source_, options));
    xmlNode* root = target ? xmlDocGetRootElement(target.get()) : nullptr;
    std::vector<xmlNode*> pages;
    if (source)
        collectElements(xmlDocGetRootElement(source.get()), "Page", pages);
    // The index is checked a second time, against the pages found in the tree, before it is used
    // there.
    if (!root || index >= static_cast<int>(pages.size()))
        return false;
    xmlNode* copy = xmlDocCopyNode(pages[static_cast<size_t>(index)], target.get(), 1);
    if (!copy || !xmlAddChild(root, copy)) {
        // The copy belongs to no tree until xmlAddChild has taken it, so it must be freed here.
        xmlFreeNode(copy);
        return false;
    }
    xmlAddPrevSibling(copy, xmlNewDocText(target.get(), reinterpret_cast<const xmlChar*>("\n")));
    xmlChar* bytes = nullptr;
    int size = 0;
    xmlDocDumpMemory(target.get(), &bytes, &size);
    // A copy of its own, since libxml2's buffer is freed in the next line.
    const QByteArray text(reinterpret_cast<const char*>(bytes), size);
    xmlFree(bytes);
    return LoadFromBytes(text);
}

bool TBkXDocument::RunReport(TCustomBriskRep* report) {
    if (!report)
        return false;
    SetViewedReport(report);
    // A title set before the run stays; only an empty one is filled from the report.
    if (ReportTitle.empty())
        ReportTitle = report->ReportTitle();
    TBkXDocumentFilter writer("");
    writer.CompressImages = true;
    // The progress display follows this document for the run only.
    const bool progress = report->ShowProgress();
    // The report's own setting is noted above and put back on both ways out, also when the export
    // throws.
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
    // Unlike RunReport, this replaces a title that was set before. The first report of the
    // composite becomes the one that gets the viewer's events.
    ReportTitle = composite->ReportTitle();
    return LoadFromBytes(writer.Memory());
}

bool TBkXDocument::SaveReportAsXML(TCustomBriskRep* report, const std::string& fileName) {
    return RunReport(report) && SaveToFile(fileName);
}

// ================================================================= viewer events

TCustomBriskRep* TBkXDocument::ViewedReport() const {
    // Null when no report is set or when the object is not a TCustomBriskRep.
    return dynamic_cast<TCustomBriskRep*>(viewedReport_.data());
}

void TBkXDocument::SetViewedReport(TCustomBriskRep* report) {
    viewedReport_ = report;
}

void TBkXDocument::FireEvent(TPrevEventType type, const std::string& controlName,
                             const std::string& controlText, int recordNumber) {
    // At most one of the two member pointers is set: mouse events carry the control and its
    // record, button events only the document. A type that belongs to neither group goes on to the
    // report's event alone.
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
    // The document's own handlers have run by now; the report's event comes after them and only
    // when one is assigned.
    if (!report || !report->OnPrevXEvent().Assigned())
        return;
    const classlib::TMethod event = report->OnPrevXEvent();
    // The handler is found by its name through Qt's meta-object, so its parameters must be
    // QObject*, int, QString, QString and int. A direct connection runs it within this call, and
    // its effects are there when FireEvent returns.
    QMetaObject::invokeMethod(
        event.Data, event.Code.c_str(), Qt::DirectConnection, Q_ARG(QObject*, this),
        Q_ARG(int, static_cast<int>(type)), Q_ARG(QString, platform::fromAnsi(controlName)),
        Q_ARG(QString, platform::fromAnsi(controlText)), Q_ARG(int, recordNumber));
}

void TBkXDocument::AddHint(const std::string& controlId, const std::string& hint) {
    hints_.emplace_back(controlId, hint);
}

std::string TBkXDocument::GetHint(const std::string& controlId) const {
    // The first hint given for an identifier wins; adding another for the same one does not
    // replace it.
    for (const auto& [id, hint] : hints_)
        if (id == controlId)
            return hint;
    return {};
}

bool TBkXDocument::LoadFromFile(const std::string& fileName, TBkXLoadProgress* progress) {
    std::string why;
    const std::optional<QByteArray> bytes = BkXReadDocumentFile(fileName, why);
    if (!bytes) {
        loaded_ = false;
        cancelled_ = false;
        // The reason comes from the file reader already translated and in the program's code page,
        // so it does not go through loadText.
        loadError_ = why;
        return false;
    }
    if (progress)
        progress->Permille = 50;
    return LoadFromBytes(*bytes, progress);
}

void TBkXDocument::TakeDocument(TBkXDocument& from) {
    // Both counters move on, so a drawing begun on either document before the exchange no longer
    // counts: Draws refuses it and DrawOn ends it without touching the new pages.
    ++reading_;
    ++from.reading_;
    source_ = std::move(from.source_);
    documentTitle_ = std::move(from.documentTitle_);
    pages_ = std::move(from.pages_);
    // `from` is left as a document that is not loaded, and its methods that ask for one return
    // early.
    loaded_ = std::exchange(from.loaded_, false);
    cancelled_ = false;
    loadError_ = std::move(from.loadError_);
    pageWidth_ = from.pageWidth_;
    pageHeight_ = from.pageHeight_;
    paperName_ = from.paperName_;
    landscape_ = from.landscape_;
    // The index and the regions belonged to the old pages. They are dropped, not taken over: the
    // caller runs MakeTextIndex again, and the regions come back as a page is drawn.
    textIndex_.clear();
    controlRegions_.clear();
    bandRegions_.clear();
}

namespace {
// The pages of a large fresh buffer taken in one call: faulted in one by one as a read fills
// them they took a quarter of a large document's open.
void xPrefault(char* data, size_t size) {
#ifdef MADV_POPULATE_WRITE
    const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    // The start is rounded up and the end down to whole memory pages, because only pages wholly
    // inside the buffer may be handed over. With pages of 4,096 bytes, a buffer at 0x1010 of
    // 0x200000 bytes gives the range 0x2000 to 0x201000.
    const uintptr_t from = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + size) & ~(page - 1);
    // Buffers below 1 MB are left alone. The call's result is not looked at: if it fails, the
    // pages come one by one as the read fills them.
    if (size >= (1u << 20) && to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)size;
#endif
}
} // namespace

void SetBkXReadPacingForTesting(std::function<void()> pacing) {
    // The reading threads look at this without a lock, so it is set only while no document is
    // being read.
    xReadPacing() = std::move(pacing);
}

void SetBkXDrawPacingForTesting(std::function<void()> pacing) {
    xDrawPacing() = std::move(pacing);
}

void SetBkXPartReadingForTesting(long long fromBytes, int parts) {
    // `parts` of 0 goes back to a share for each 4 MB; a small `fromBytes` lets a short document
    // be cut as well.
    xPartReading() = {fromBytes, parts};
}

std::optional<QByteArray> BkXReadDocumentFile(const std::string& fileName, std::string& why) {
    // Fills `why` and gives the empty result, so that each failure below is a single return.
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
    // Closes the file on each way out of the function, the early returns included.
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
    // Megabytes are rounded up, so that a file just past a full megabyte does not look smaller
    // than it is: 1,048,577 bytes show as 2 MB.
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
    xPrefault(bytes.data(), static_cast<size_t>(bytes.size()));
    // A large file is read in parts at once: its pages are mostly the system's time to give
    // out, which several readers share.
    qsizetype got = 0;
    if (bytes.size() >= (8 << 20)) {
        // hardware_concurrency may return 0 when it does not know; the clamp makes that one
        // reader.
        const int readers =
            static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
        // The last reader also takes what the division leaves over: 8,388,611 bytes for eight
        // readers are 1,048,576 each, and 1,048,579 for the last.
        const qsizetype share = bytes.size() / readers;
        // Written by several threads at once and hence atomic. Which error remains when several
        // fail does not matter; one is enough to give up.
        std::atomic<int> error{0};
        std::atomic<bool> shorter{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < readers; ++i)
            threads.emplace_back([&, i] {
                const qsizetype from = share * i;
                const qsizetype to = i + 1 == readers ? bytes.size() : from + share;
                for (qsizetype at = from; at < to;) {
                    // pread takes its own offset and leaves the file's position alone, so the
                    // threads can share one descriptor. It may return less than asked, hence the
                    // loop; a call broken off by a signal is made again.
                    const ssize_t n =
                        ::pread(fd, bytes.data() + at, static_cast<size_t>(to - at), at);
                    if (n < 0 && errno == EINTR)
                        continue;
                    if (n <= 0) {
                        if (n < 0)
                            error = errno;
                        else
                            shorter = true;
                        return;
                    }
                    at += n;
                }
            });
        // All threads end before anything else happens: they hold references to the buffer and the
        // flags, and the buffer may still be resized below.
        for (std::thread& t : threads)
            t.join();
        if (error)
            return failed(QCoreApplication::translate("TBkXDocument", "cannot read the file (%1)")
                              .arg(QString::fromStdString(platform::systemErrorText(error))));
        // A file that shrank meanwhile is read again from its start, as any other.
        if (!shorter) {
            // The reads above did not move the file's position. It is set to the end of what was
            // read, so that the loop below looks only for bytes added meanwhile. When the file
            // shrank, position and `got` both stay 0 and the loop reads it from the start.
            if (::lseek(fd, bytes.size(), SEEK_SET) < 0)
                return failed(
                    QCoreApplication::translate("TBkXDocument", "cannot read the file (%1)")
                        .arg(QString::fromStdString(platform::systemErrorText(errno))));
            got = bytes.size();
        }
    }
    // A file that grows while it is read is read to the bound and no further; one that does not
    // is read into its own size (whether it ends there is asked of a small buffer, not by
    // moving the whole file into a larger one).
    for (;;) {
        // The expected size is reached; a small read tells whether the file ends here. Zero bytes
        // end the loop, more are appended and the question is asked again.
        if (got == bytes.size()) {
            char more[4096];
            const ssize_t extra = ::read(fd, more, sizeof more);
            if (extra < 0 && errno == EINTR)
                continue;
            if (extra <= 0) {
                if (extra < 0)
                    return failed(
                        QCoreApplication::translate("TBkXDocument", "cannot read the file (%1)")
                            .arg(QString::fromStdString(platform::systemErrorText(errno))));
                break;
            }
            // The limit was checked against the size at opening; a file that grows must be checked
            // again with each piece.
            if (bytes.size() + extra > BkXDocumentFileLimit)
                return tooLarge(bytes.size() + extra);
            bytes.append(more, extra);
            got = bytes.size();
            continue;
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
    // A file that ended early filled only part of the buffer; the rest was never read and is cut
    // off.
    bytes.truncate(got);
    return bytes;
}

// Replaces the document by the one in `bytes`. The old contents go first, so after a failure there
// is no mix of two documents: loaded_ is false and loadError_ tells why, or cancelled_ is set and
// loadError_ stays empty.
bool TBkXDocument::LoadFromBytes(const QByteArray& bytes, TBkXLoadProgress* progress) {
    // Drawings begun before this point carry the old number and are refused from now on.
    ++reading_;
    loaded_ = false;
    cancelled_ = false;
    loadError_.clear();
    pages_.clear();
    textIndex_.clear();
    controlRegions_.clear();
    bandRegions_.clear();
    // The bytes are kept as they came: SaveToFile writes them, and AddPage and the replacing
    // methods start from them.
    source_ = bytes;
    pageWidth_ = pageHeight_ = 0;
    // Takes an untranslated literal and translates it. The source is dropped too, so that a
    // document that failed is not kept in memory.
    const auto failed = [&](const char* why) {
        loadError_ = loadText(why);
        source_.clear();
        return false;
    };
    // Nothing read from outside the document, no entity at all; the declared attribute defaults
    // are shared by the items instead of copied into each.
    const int options =
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS;
    // A large document is read in parts at once, each part on a thread of its own between the
    // document's beginning and its end; any part that is no document has the whole read again
    // as one, which names the fault.
    const std::string_view text(bytes.constData(), static_cast<size_t>(bytes.size()));
    const XPartReading& reading = xPartReading();
    // One part for each 4 MB, but no more than the processor has threads and at most 8: 40 MB on
    // four threads gives 10, cut to 4. A document in an encoding that the feed cannot convert
    // stays whole, because only the feed can hand over a part.
    const int threads =
        bytes.size() >= reading.fromBytes && xReadsEncoding(bytes) >= 0
            ? reading.parts > 0
                  ? reading.parts
                  : std::clamp(
                        static_cast<int>(bytes.size() >> 22), 1,
                        static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)))
            : 1;
    const std::vector<size_t> cuts = threads > 1 ? xCuts(text, threads) : std::vector<size_t>{};
    std::atomic<long long> consumed{0};
    // At least one entry, also when the document is not cut; the loaders live here until their
    // pages have been merged.
    std::vector<XPartRead> parts(std::max<size_t>(1, cuts.size()));
    const auto feedOf = [&](size_t i) {
        XFeed feed;
        feed.progress = progress;
        feed.consumed = &consumed;
        // Each part after the first hands over the document's beginning once more. The total
        // counts that in, so that the parts' progress does not run past the end.
        feed.total = static_cast<long long>(bytes.size() + (parts.size() - 1) * (cuts[0] + 16));
        static constexpr std::string_view rootEnd = "</BXDocument>";
        // With three cuts, part 0 is everything up to the second cut and a closing tag, part 1 the
        // beginning, the pages between the second and third cut and a closing tag, part 2 the
        // beginning and the rest with the document's own closing tag. Each is thus a complete
        // document to the reader.
        const size_t from = i == 0 ? 0 : cuts[i];
        const size_t to = i + 1 < parts.size() ? cuts[i + 1] : text.size();
        if (i > 0)
            feed.pieces.push_back(text.substr(0, cuts[0]));
        feed.pieces.push_back(text.substr(from, to - from));
        if (i + 1 < parts.size())
            feed.pieces.push_back(rootEnd);
        return feed;
    };
    if (parts.size() > 1) {
        // This thread reads part 0 itself. `parts` must not be resized before the joins, as each
        // thread writes into its own entry.
        std::vector<std::thread> readers;
        for (size_t i = 1; i < parts.size(); ++i)
            readers.emplace_back([&, i] { xReadPart(bytes, options, feedOf(i), parts[i]); });
        xReadPart(bytes, options, feedOf(0), parts[0]);
        for (std::thread& t : readers)
            t.join();
        if (std::any_of(parts.begin(), parts.end(), [](const XPartRead& p) { return !p.doc; }) &&
            std::none_of(parts.begin(), parts.end(),
                         [](const XPartRead& p) { return p.cancelled; })) {
            // Cleared before it is sized again, so that no pages from the failed attempt stay in
            // the loader. A cancel does not come here, since reading again would undo it.
            parts.clear();
            parts.resize(1);
        }
    }
    if (parts.size() == 1) {
        XFeed feed;
        feed.progress = progress;
        feed.consumed = &consumed;
        feed.total = bytes.size();
        xReadPart(bytes, options, std::move(feed), parts[0]);
    }
    if (std::any_of(parts.begin(), parts.end(), [](const XPartRead& p) { return p.cancelled; })) {
        // No error text is set: a cancelled load is told from a failed one by this flag.
        cancelled_ = true;
        source_.clear();
        return false;
    }
    XPartRead& first = parts.front();
    std::unique_ptr<xmlDoc, XmlDocDeleter>& doc = first.doc;
    XLoader& loader = first.loader;
    // Entities are asked for before the bounds, and both before the general text, so that the
    // message names the most exact cause known.
    if (!doc)
        return failed(first.entities ? "the document declares entities"
                      : first.exceeded ? first.exceeded
                                       : "not a readable document");
    // The parts stand in document order, so appending their pages in turn gives the pages their
    // right numbers.
    for (size_t i = 1; i < parts.size(); ++i) {
        XLoader& more = parts[i].loader;
        std::move(more.pages.begin(), more.pages.end(), std::back_inserter(loader.pages));
        // The first header and orientation in the document's order, wherever they stand.
        if (!loader.header && more.header) {
            loader.header = true;
            loader.headerAttributes = std::move(more.headerAttributes);
            loader.title = more.title;
            loader.titleText = std::move(more.titleText);
        }
        if (!loader.orientation && more.orientation) {
            loader.orientation = true;
            loader.orientationText = std::move(more.orientationText);
        }
    }
    if (!loader.header)
        return failed("no header");
    // The loader leaves defaulted attributes out of the header's map, so a size or paper name
    // given only by the type declaration is looked up here.
    const std::shared_ptr<const TBkXAttributes> headerDefaults = [&] {
        const auto defaults = xDeclaredDefaults(doc.get());
        const auto it = defaults.find("Header");
        return it == defaults.end() ? nullptr : it->second;
    }();
    // Fills `value` and returns true for the header's own attribute or, failing that, the declared
    // default. On false `value` keeps its old contents.
    const auto headerAttribute = [&](const char* name, std::string& value) {
        if (const auto it = loader.headerAttributes.find(name);
            it != loader.headerAttributes.end()) {
            value = it->second;
            return true;
        }
        if (!headerDefaults || !headerDefaults->count(name))
            return false;
        value = headerDefaults->at(name);
        return true;
    };
    std::string value;
    long double v = 0;
    if (!headerAttribute("Pagewidth", value) || !BkXReadReal(value, v))
        return failed("page width missing");
    const long double width = v;
    if (!headerAttribute("Pageheight", value) || !BkXReadReal(value, v))
        return failed("page height missing");
    const long double height = v;
    // A page of ten metres or more is no report page; rendering it would exhaust memory.
    if (!(width > 0 && width < 10000 && height > 0 && height < 10000))
        return failed("page size out of range");
    // Set only when both sizes have passed. The negated test above also turns NaN away, for which
    // each comparison is false.
    pageWidth_ = width;
    pageHeight_ = height;
    paperName_ = headerAttribute("PaperName", value) ? value : "Unknown";
    // The loader collects the title and the orientation in UTF-8; they change to the code page
    // here, once they are complete.
    documentTitle_ = ansiOf(loader.titleText.data(), loader.titleText.size());
    // Without an Orientation element the document is upright; with one, anything but "portrait" in
    // either case counts as landscape.
    landscape_ = loader.orientation && xLowered(ansiOf(loader.orientationText.data(),
                                                       loader.orientationText.size())) != "portrait";
    pages_ = std::move(loader.pages);
    if (progress)
        progress->Permille = 1000;
    // Last of all, so that loaded_ is true only when every field above belongs to the new
    // document.
    loaded_ = true;
    return true;
}

bool TBkXDocument::SaveToFile(const std::string& fileName) const {
    if (!loaded_)
        return false;
    // The bytes as they were loaded, not a new writing of the pages.
    writeFile(fileName, std::string_view(source_.constData(), size_t(source_.size())));
    return true;
}

const TBkXPage* TBkXDocument::GetPage(int index) const {
    // Null for an index outside the document. The pointer is good until the next load or
    // TakeDocument.
    return index >= 0 && index < GetPageCount() ? &pages_[static_cast<size_t>(index)] : nullptr;
}

// ================================================================= zoom

int TBkXDocument::PageWidthPixels() const {
    // Millimetres to inches to pixels at 100 percent. At 96 pixels an inch a page 210 mm wide
    // gives 793.7, rounded to 794.
    return xRoundInt(pageWidth_ * classlib::ScreenPixelsPerInch / 25.4L);
}
int TBkXDocument::PageHeightPixels() const {
    return xRoundInt(pageHeight_ * classlib::ScreenPixelsPerInch / 25.4L);
}

void TBkXDocument::SetZoomFactor(int percent) {
    zoom_ = std::clamp(percent, 1, 1000);
}

void TBkXDocument::ZoomToWidth(int pixels) {
    // Uses the resolution of the last drawing. With 96 pixels an inch, 210 mm are 793.7 pixels, so
    // 400 pixels give 50.4 and a zoom of 50. Without a loaded page size the division would be by
    // zero, hence the test.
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
    // The results are still in the document's units times the zoom, not in pixels; callers
    // multiply by mmToPix_. The offsets move positions only and are zoomed with them: X 20 with an
    // offset of -5 at 50 percent gives 7.5.
    const long double z = zoom_ / 100.0L;
    x = (xReadOr(item, "X", 0) + leftOffset_) * z;
    y = (xReadOr(item, "Y", 0) + topOffset_) * z;
    w = xReadOr(item, "Width", 0) * z;
    h = xReadOr(item, "Height", 0) * z;
}

std::unique_ptr<classlib::TBitmap> TBkXDocument::RenderPage(int page) {
    std::unique_ptr<TBkXPageDrawing> drawing = StartPage(page);
    if (!drawing)
        return nullptr;
    // A budget no page uses up, so that the one call to DrawOn finishes the page.
    size_t all = std::numeric_limits<size_t>::max();
    DrawOn(*drawing, all);
    return drawing->TakeBitmap();
}

TBkXPageDrawing::TBkXPageDrawing() = default;
TBkXPageDrawing::~TBkXPageDrawing() = default;

std::unique_ptr<classlib::TBitmap> TBkXPageDrawing::TakeBitmap() {
    // The drawing has no bitmap afterwards, and DrawOn then calls it done without drawing.
    return std::move(bitmap_);
}

long double TBkXPageDrawing::Blank(int w, int h) {
    bitmap_ = std::make_unique<classlib::TBitmap>(w, h, classlib::TPixelFormat::pf24bit);
    classlib::TCanvas& canvas = bitmap_->Canvas();
    // The resolution is asked of the bitmap's own canvas, so that positions fit what is drawn on.
    mmToPix_ = canvas.deviceCaps().logPixelsX / 25.4L;
    canvas.Brush().SetColor(classlib::clWhite);
    canvas.Brush().SetStyle(classlib::TBrushStyle::bsSolid);
    canvas.FillRect(classlib::TRect(0, 0, w, h));
    return mmToPix_;
}

std::unique_ptr<TBkXPageDrawing> TBkXDocument::StartPage(int page) {
    if (!loaded_ || !GetPage(page))
        return nullptr;
    // The regions are those of the page on the screen. DrawOn adds the new page's as it draws, so
    // the old ones must go first.
    controlRegions_.clear();
    bandRegions_.clear();
    leftOffset_ = topOffset_ = 0;
    const int w = std::max(1, xRoundInt(PageWidthPixels() * zoom_ / 100.0L));
    const int h = std::max(1, xRoundInt(PageHeightPixels() * zoom_ / 100.0L));
    // 100 million pixels are some 300 MB at three bytes each. The product is taken as a long long,
    // since two ints of this size could overflow.
    if (static_cast<long long>(w) * h > 100'000'000LL)
        return nullptr;
    std::unique_ptr<TBkXPageDrawing> d(new TBkXPageDrawing);
    // What the picture depends on is noted in the drawing. Draws compares it later to tell whether
    // the picture still fits.
    d->page_ = page;
    d->zoom_ = zoom_;
    d->searchText_ = searchText_;
    d->reading_ = reading_;
    // A new number makes each earlier screen drawing stale; two unfinished ones would both add to
    // the same regions.
    d->screen_ = ++screen_;
    mmToPix_ = d->Blank(w, h);
    return d;
}

std::unique_ptr<TBkXPageDrawing> TBkXDocument::StartThumbnail(int page,
                                                              const classlib::TRect& rect) {
    if (!loaded_ || !GetPage(page) || PageWidthPixels() <= 0)
        return nullptr;
    std::unique_ptr<TBkXPageDrawing> d(new TBkXPageDrawing);
    d->page_ = page;
    d->thumbnail_ = true;
    d->reading_ = reading_;
    // A whole percentage that fills about 80 percent of the rectangle's width: 200 pixels for a
    // page of 794 give 16,000 / 794 = 20, and a picture 158 pixels wide. The document's zoom and
    // regions are not touched.
    d->zoom_ = std::max(1, rect.Width() * 80 / PageWidthPixels());
    const int w = std::max(1, PageWidthPixels() * d->zoom_ / 100);
    const int h = std::max(1, PageHeightPixels() * d->zoom_ / 100);
    d->Blank(w, h);
    return d;
}

bool TBkXDocument::Draws(const TBkXPageDrawing& d, int page) const {
    // True when this is the newest screen drawing and nothing it depends on has changed: the
    // document, the page, the zoom or the text searched for.
    return !d.thumbnail_ && d.page_ == page && d.reading_ == reading_ && d.screen_ == screen_ &&
           d.zoom_ == zoom_ && d.searchText_ == searchText_;
}

// Draws until the page is done (true) or the budget in `items` is used up (false), and then goes
// on from there at the next call. A drawing of an earlier load, or one overtaken by a newer screen
// drawing, is marked done without drawing, because its page number may now mean other items.
bool TBkXDocument::DrawOn(TBkXPageDrawing& d, size_t& items) {
    const TBkXPage* p = d.reading_ == reading_ && (d.thumbnail_ || d.screen_ == screen_)
                            ? GetPage(d.page_)
                            : nullptr;
    if (d.done_ || !p || !d.bitmap_)
        return d.done_ = true;
    // The zoom and resolution of the drawing for its while; a thumbnail leaves the document's
    // as they were, the screen's page keeps its resolution as RenderPage does.
    const int zoom = std::exchange(zoom_, d.zoom_);
    const long double mmToPix = std::exchange(mmToPix_, d.mmToPix_);
    // A print between two calls may have left its margin in the offsets.
    if (!d.thumbnail_)
        leftOffset_ = topOffset_ = 0;
    d.done_ = drawItems(d.bitmap_->Canvas(), *p, d.thumbnail_ ? TTarget::Thumb : TTarget::Screen,
                        d.passes_, items);
    zoom_ = zoom;
    if (d.thumbnail_)
        mmToPix_ = mmToPix;
    return d.done_;
}

bool TBkXDocument::RenderPageToCanvas(classlib::TCanvas& canvas, int page,
                                      long double leftOffsetMm) {
    const TBkXPage* p = loaded_ ? GetPage(page) : nullptr;
    if (!p)
        return false;
    // The page is drawn at 100 percent and at the canvas's own resolution. The screen's zoom and
    // resolution are put back afterwards, so printing or exporting does not change what the viewer
    // shows.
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
    // The size at 100 percent, because RenderPageToCanvas draws at that zoom whatever zoom is set.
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
    // Pages count from 1 here. In a document of 10 pages, 0 and 0 print all of them; 8 and 3 print
    // page 8 alone, since the last page cannot come before the first.
    first = std::clamp(first, 1, GetPageCount());
    last = last <= 0 ? GetPageCount() : std::clamp(last, first, GetPageCount());
    const int ppi = std::max(1, printer.GetDeviceCaps(classlib::LOGPIXELSX));
    // A printer's canvas begins at the edge of the printable area, not of the paper. The margin is
    // turned into millimetres and taken off: 150 pixels at 600 an inch give -6.35 mm.
    const long double leftOffset = -printer.GetDeviceCaps(classlib::PHYSICALOFFSETX) * 25.4L / ppi;
    printer.SetOrientation(landscape_ ? classlib::TPrinterOrientation::poLandscape
                                      : classlib::TPrinterOrientation::poPortrait);
    printer.Title = platform::fromAnsi(ReportTitle);
    printer.BeginDoc();
    try {
        for (int p = first; p <= last; ++p) {
            RenderPageToCanvas(printer.Canvas(), p - 1, leftOffset);
            // Only between pages, so that no empty sheet follows the last one.
            if (p < last)
                printer.NewPage();
        }
    } catch (...) {
        // The job is thrown away instead of ending as a partial one, and the caller still gets the
        // error.
        printer.Abort();
        throw;
    }
    printer.EndDoc();
}

std::unique_ptr<classlib::TBitmap> TBkXDocument::RenderThumbnail(int page,
                                                                 const classlib::TRect& rect) {
    std::unique_ptr<TBkXPageDrawing> drawing = StartThumbnail(page, rect);
    if (!drawing)
        return nullptr;
    size_t all = std::numeric_limits<size_t>::max();
    DrawOn(*drawing, all);
    return drawing->TakeBitmap();
}

void TBkXDocument::renderItems(classlib::TCanvas& canvas, const TBkXPage& page, TTarget target) {
    TBkXPasses passes;
    size_t all = std::numeric_limits<size_t>::max();
    drawItems(canvas, page, target, passes, all);
}

// Layer 2 is drawn first, then 1, then 0, so lower numbers lie on top; items of other layers are
// not drawn. One pass over the page draws layer 2 and notes where the others stand, which saves
// reading each item's layer three times. `passes` holds the place reached, so a later call with a
// fresh budget goes on exactly there.
bool TBkXDocument::drawItems(classlib::TCanvas& canvas, const TBkXPage& page, TTarget target,
                             TBkXPasses& passes, size_t& items) {
    if (passes.Layer == 2) {
        for (; passes.Next < page.Items.size(); ++passes.Next) {
            // Tested before the item is touched: Next still points at it, so it is neither lost
            // nor drawn twice when the call is repeated.
            if (items == 0)
                return false;
            const TBkXItem& item = page.Items[passes.Next];
            const int layer = item.Layer();
            if (layer == 2) {
                drawItem(canvas, item, target);
                --items;
                continue;
            }
            // Layer 1 goes into the first list and layer 0 into the second, in the order the lists
            // are drawn below.
            if (layer == 1 || layer == 0)
                passes.Later[1 - layer].push_back(static_cast<uint32_t>(passes.Next));
            // An item only looked at takes a sixteenth of one drawn.
            if (++passes.Looked % 16 == 0)
                --items;
        }
        passes.Layer = 1;
        passes.Next = 0;
    }
    // Stepping to the next layer also sets Next back to the start of its list. On a repeated call
    // Layer and Next come from `passes`, and the loop enters in the middle.
    for (; passes.Layer >= 0; --passes.Layer, passes.Next = 0) {
        std::vector<uint32_t>& later = passes.Later[1 - passes.Layer];
        for (; passes.Next < later.size(); ++passes.Next) {
            if (items == 0)
                return false;
            --items;
            drawItem(canvas, page.Items[later[passes.Next]], target);
        }
        // Gives the list's memory back as soon as its layer is drawn.
        later = {};
    }
    return true;
}

// Sends the item to the method for its Type; an unknown type is passed over. A band draws nothing,
// it only leaves a region for the mouse.
void TBkXDocument::drawItem(classlib::TCanvas& canvas, const TBkXItem& item, TTarget target) {
    if (xDrawPacing())
        xDrawPacing()();
    const std::string kind = item.Kind();
    if (kind == "text")
        drawText(canvas, item, target);
    else if (kind == "graphic")
        drawGraphic(canvas, item);
    else if (kind == "image")
        drawImage(canvas, item, target);
    else if (kind == "band" && target != TTarget::Thumb)
        addBand(item);
}

void TBkXDocument::drawText(classlib::TCanvas& canvas, const TBkXItem& item, TTarget target) {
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
    // it is turned (a long one took seconds a page), and a character takes a pixel at least,
    // a few more for marks that stack (millions of zero-width characters took seconds too).
    const long double z = zoom_ / 100.0L;
    // The page's diagonal in pixels: no straight line across the page is longer, whichever way the
    // text is turned.
    const long double room =
        std::hypot(pageWidth_ * z * mmToPix_, pageHeight_ * z * mmToPix_) + 1;
    // With a diagonal of 1,000 pixels this is 4,256 bytes. The limit of a million keeps the number
    // small enough for the cast.
    const size_t characters = static_cast<size_t>(std::min<long double>(room, 1e6L)) * 4 + 256;
    std::string_view shown = std::string_view(item.Text).substr(0, characters);
    int width = 0;
    // Measures the first 256 bytes, then 512 and so on, until the whole text is measured or the
    // part is wider than the page. A text of 600 bytes is measured at 256, 512 and 600. The width
    // kept is that of the part drawn.
    for (size_t n = 256;; n *= 2) {
        const std::string_view part = shown.substr(0, n);
        width = canvas.TextWidth(std::string(part));
        if (part.size() == shown.size() || width > room) {
            shown = part;
            break;
        }
    }
    const int height = canvas.TextHeight("M");
    // The search looks at the whole text, also at what is cut off. The frame comes before the
    // text, so the text lies over it.
    if (!searchText_.empty() && BkXTextHolds(item.Text, searchText_, false)) {
        canvas.Pen().SetColor(classlib::clRed);
        canvas.Pen().SetStyle(classlib::TPenStyle::psSolid);
        canvas.Pen().SetWidth(1);
        canvas.Brush().SetStyle(classlib::TBrushStyle::bsClear);
        canvas.Rectangle(px, py, px + width, py + height);
    }
    canvas.SetBkMode(classlib::TRANSPARENT);
    canvas.Brush().SetStyle(classlib::TBrushStyle::bsClear);
    canvas.TextOut(px, py, std::string(shown));
    // The canvas keeps its font for the items that follow; without this they would inherit the
    // rotation.
    font.SetEscapement(0);
    font.SetOrientation(0);
    // Regions are those of the page on the screen; a thumbnail or a print adds none.
    if (target == TTarget::Screen && !item.Get("CID").empty()) {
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
    // The line width follows resolution and zoom but does not fall below one pixel, so thin lines
    // stay visible in a small picture.
    canvas.Pen().SetWidth(std::max(1, xRoundInt(xReadOr(item, "LW", 1) * mmToPix_ * zoom_ / 100)));
    canvas.Pen().SetColor(pen);
    canvas.Pen().SetStyle(classlib::TPenStyle::psSolid);
    canvas.Brush().SetColor(brush);
    canvas.Brush().SetStyle(classlib::TBrushStyle::bsSolid);
    const int x1 = xRoundInt(x * mmToPix_), y1 = xRoundInt(y * mmToPix_);
    // The far edges are rounded from the sum, not from a rounded width, so shapes that touch in
    // the document touch on the canvas: 10.4 plus 10.4 gives 21, rounding each first would give
    // 20.
    const int x2 = xRoundInt((x + w) * mmToPix_), y2 = xRoundInt((y + h) * mmToPix_);
    // SP picks the shape: 0 a rectangle, 1 an ellipse, 2 a line along the top edge, 3 one down the
    // left edge, 7 and 8 the two diagonals. Other numbers draw nothing.
    switch (sp) {
    case 0:
    case 1:
        // A filled shape has no outline and an outlined one no filling, so the pen colour shows
        // only on shapes that are not filled.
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

void TBkXDocument::drawImage(classlib::TCanvas& canvas, const TBkXItem& item, TTarget target) {
    const bool placeholder = target == TTarget::Thumb && !ShowImagesInThumbs;
    long double x = 0, y = 0, w = 0, h = 0;
    geometry(item, x, y, w, h);
    x *= mmToPix_;
    y *= mmToPix_;
    // Drawn without decoding the picture, which keeps thumbnails quick in documents with many
    // images.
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
        // A picture that cannot be read leaves its place empty; the rest of the page is still
        // drawn.
        bitmap.LoadFromBytes(bytes);
    } catch (const std::exception&) {
        return;
    }
    if (bitmap.Empty())
        return;
    const long double dpi = canvas.deviceCaps().logPixelsX;
    const long double own = classlib::ScreenPixelsPerInch;
    // The size comes from the picture's own pixels, not from the item's Width and Height. 200
    // pixels at 50 percent are 100, and on a canvas with twice the screen's resolution they are
    // stretched to 200.
    const long double sw = bitmap.Width() * zoom_ / 100.0L;
    const long double sh = bitmap.Height() * zoom_ / 100.0L;
    // Without zoom and at the screen's resolution the pixels are copied one to one.
    if (dpi != own || zoom_ != 100)
        canvas.StretchDraw(classlib::TRect(static_cast<int>(x), static_cast<int>(y),
                                           static_cast<int>(x + sw * dpi / own),
                                           static_cast<int>(y + sh * dpi / own)),
                           bitmap);
    else
        canvas.Draw(static_cast<int>(x), static_cast<int>(y), bitmap);
    if (target == TTarget::Screen && !item.Get("CID").empty())
        controlRegions_.push_back({xRoundInt(x),
                                   xRoundInt(y),
                                   xRoundInt(sw),
                                   xRoundInt(sh),
                                   xRoundInt(xReadOr(item, "DBR", 0)),
                                   item.Get("CID"),
                                   {}});
}

void TBkXDocument::addBand(const TBkXItem& item) {
    // A band without an identifier could not be named in an event, so it gets no region.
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
    // Searched from the last one back, because items drawn later lie on top. The borders do not
    // count: with X 10 and Width 5 the hits are 11 to 14. On a miss the name is cleared and
    // recordNumber keeps what the caller had.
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
        // A band's region reaches upwards from its Y, unlike a control's: with Y 100 and Height 20
        // the hits are 81 to 99.
        if (it->X < x && x < it->X + it->Width && it->Y - it->Height < y && y < it->Y) {
            bandName = it->ControlName;
            recordNumber = it->RecordNumber;
            return "band";
        }
    }
    bandName.clear();
    return {};
}

// Collects the text items page by page in the order they stand, whatever their layer. FindText
// searches only this index, so it must be made again after each load. The positions are in pixels
// at 100 percent.
void TBkXDocument::MakeTextIndex() {
    textIndex_.clear();
    for (int p = 0; p < GetPageCount(); ++p) {
        for (const TBkXItem& item : pages_[static_cast<size_t>(p)].Items) {
            // The type read in place: no copy of it for each of a document's items.
            std::optional<std::string_view> type = item.Attributes.Find("Type");
            if (!type && item.Defaults)
                if (const auto it = item.Defaults->find("Type"); it != item.Defaults->end())
                    type = it->second;
            // The length is tested first, since std::equal runs over the type's length and would
            // read past a shorter word.
            if (!type || type->size() != 4 ||
                !std::equal(type->begin(), type->end(), "text",
                            [](char a, char b) { return xAsciiLowerOf(a) == b; }))
                continue;
            // The zoom is left out, so the entries stay right when it changes.
            textIndex_.push_back({item.Text, p, xRoundInt(xReadOr(item, "X", 0) * mmToPix_),
                                  xRoundInt(xReadOr(item, "Y", 0) * mmToPix_)});
        }
    }
}

std::vector<const TBkXTextEntry*> TBkXDocument::FindText(const std::string& text,
                                                         bool matchCase) const {
    // The results point into the index and are good until it is made again or the document is
    // replaced.
    std::vector<const TBkXTextEntry*> found;
    if (text.empty())
        return found;
    for (const TBkXTextEntry& e : textIndex_)
        if (BkXTextHolds(e.Text, text, matchCase))
            found.push_back(&e);
    return found;
}

namespace {
char xAsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether a byte below 0x80 always stands for its ASCII character in the code page's text:
// so in single-byte code pages and UTF-8, not where a double-byte character's second byte may
// be one.
bool xAsciiStandsAlone() {
    // In Shift-JIS, for one, the second byte of a character may have the value of a Latin letter,
    // so a search byte by byte could find a letter in the middle of a character. If no byte is a
    // lead byte, that cannot happen.
    for (int b = 0x80; b <= 0xFF; ++b)
        if (platform::isLeadByte(static_cast<unsigned char>(b)))
            return false;
    return true;
}
} // namespace

// Tells whether `wanted` occurs in `text`. `at` gets the place as an offset in bytes and is
// written only on a hit. An empty `wanted` is never found.
bool BkXTextHolds(std::string_view text, std::string_view wanted, bool matchCase, size_t* at) {
    if (wanted.empty())
        return false;
    size_t found = std::string_view::npos;
    if (matchCase) {
        found = text.find(wanted);
    } else if (std::all_of(wanted.begin(), wanted.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; }) &&
               xAsciiStandsAlone()) {
        // ASCII letters match in either case byte by byte: no text need be converted.
        const auto it =
            std::search(text.begin(), text.end(), wanted.begin(), wanted.end(),
                        [](char a, char b) { return xAsciiLower(a) == xAsciiLower(b); });
        if (it != text.end())
            found = static_cast<size_t>(it - text.begin());
    } else {
        // Letters outside ASCII match in either case only as Unicode. The place found counts
        // UTF-16 units, so the text before it is converted back and its length in bytes is the
        // offset.
        const QString t = platform::fromAnsi(text);
        const qsizetype i = t.indexOf(platform::fromAnsi(wanted), 0, Qt::CaseInsensitive);
        if (i >= 0)
            found = platform::toAnsi(t.left(i)).size();
    }
    if (found == std::string_view::npos)
        return false;
    if (at)
        *at = found;
    return true;
}

QString BkXExcerpt(std::string_view text, std::string_view wanted, bool matchCase, int room) {
    size_t at = 0;
    // When the words are not found the excerpt shows the beginning of the text.
    if (!BkXTextHolds(text, wanted, matchCase, &at))
        at = 0;
    // A third of the room goes before the words, the rest behind them. With a room of 60 and a
    // word of 5 bytes found at 100, the excerpt runs from 80 to 145.
    const size_t before = static_cast<size_t>(std::max(0, room / 3));
    size_t from = at > before ? at - before : 0;
    size_t to = std::min(text.size(), at + wanted.size() + static_cast<size_t>(room) - before);
    // Cut between characters: a UTF-8 sequence or a double-byte character stays whole.
    const bool utf8 = platform::activeCodePage() == platform::CP_UTF8;
    // Bytes of the form 10xxxxxx continue a UTF-8 character. The start moves back to the
    // character's first byte, the end moves on past its last.
    while (utf8 && from > 0 && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80)
        --from;
    while (utf8 && to < text.size() && (static_cast<unsigned char>(text[to]) & 0xC0) == 0x80)
        ++to;
    // In a double-byte code page a byte alone does not show whether it is a first or a second one,
    // so the characters are counted from the beginning of the text. If one lies across the start
    // of the excerpt, the start moves back to it.
    if (!utf8 && !xAsciiStandsAlone())
        for (size_t i = 0; i < from;) {
            const size_t next = i + (platform::isLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1);
            if (next > from)
                from = i;
            i = next;
        }
    QString excerpt = platform::fromAnsi(text.substr(from, to - from));
    // Line breaks and tabs become spaces, so the excerpt stays on one line.
    for (QChar& c : excerpt)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    if (from > 0)
        excerpt.prepend(QStringLiteral("..."));
    if (to < text.size())
        excerpt.append(QStringLiteral("..."));
    return excerpt;
}

} // namespace report

namespace report {

// ================================================================= conversions

namespace {
std::string xHtmlColor(const std::string& attribute) {
    // Read and written again instead of copied, so a missing or too short colour comes out as
    // white.
    return BkXColorText(BkXReadColor(attribute));
}

// Each character is replaced on its own, so a text that already holds "&lt;" becomes "&amp;lt;"
// and the browser shows it as it was written.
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

// A horizontal line as an hr element inside a placed DIV; `size` is its thickness.
std::string xRule(int left, int top, int width, int size, const std::string& color) {
    return "<DIV style=\"position:absolute;left:" + std::to_string(left) +
           "px;top:" + std::to_string(top) + "px;height:" + std::to_string(size) +
           "px;\"><hr width=\"" + std::to_string(width) + "\" size=\"" + std::to_string(size) +
           "\" color=\"" + color + "\"></div>\r\n";
}
} // namespace

// Returns the page as text but writes the pictures as JPEG files into `pictureDir` on the way.
// `linkDir` is only put before their names in the links. The pages become one long HTML page below
// each other, and a document that is not loaded gives an empty text.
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
        // Each page begins where the one before ends. The offset is rounded from the full product,
        // so rounding errors do not add up from page to page.
        const int offset = xRoundInt(p * mmToPix_ * pageHeight_);
        // A browser paints placed elements in the order they stand, so the layers are written from
        // 3 down to 0 and the lowest lies on top.
        for (int layer = 3; layer >= 0; --layer) {
            for (const TBkXItem& item : pages_[static_cast<size_t>(p)].Items) {
                if (item.Layer() != layer)
                    continue;
                long double x = 0, y = 0, w = 0, h = 0;
                geometry(item, x, y, w, h);
                const std::string kind = item.Kind();
                if (kind == "text") {
                    const long double size = xReadOr(item, "Height", 12) * zoom_ / 100.0L;
                    const std::string sizeText = platform::fixedText(static_cast<double>(size), 1);
                    std::string font = item.Get("Font");
                    // Takes the spaces off both ends. A name of nothing but spaces becomes empty
                    // in the first step, and the second then erases nothing.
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
                    // Ten pixels above the item's own position: the DIVs for upright lines add the
                    // ten again, the rules for level lines and the filled block are placed from
                    // here.
                    const int top = xRoundInt(y * mmToPix_) + offset - 10;
                    const int width = xRoundInt(w * mmToPix_);
                    const int height = xRoundInt(h * mmToPix_);
                    // The thickness is cut to whole pixels and is at least 1: LW 0.1 gives 0.8 and
                    // so 1, LW 0.35 gives 2.8 and so 2.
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
                            // An outline is made of two upright blocks and two rules. The right
                            // block starts its own thickness further in, so that it ends at the
                            // item's width.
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
                    // Ellipses and diagonals are left out of the HTML page.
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
                    // XS and YS divide the size: 200 pixels with an XS of 2 become 100. A factor
                    // of zero or less is passed over, so there is no division by zero.
                    const long double xs = xReadOr(item, "XS", 1);
                    const long double ys = xReadOr(item, "YS", 1);
                    const long double sw = bitmap.Width() * zoom_ / 100.0L;
                    const long double sh = bitmap.Height() * zoom_ / 100.0L;
                    const int jw = std::max(1, xRoundInt(xs > 0 ? sw / xs : sw));
                    const int jh = std::max(1, xRoundInt(ys > 0 ? sh / ys : sh));
                    // Tested before the bitmap is made: with an XS of 0.001 a picture of 200
                    // pixels would become 200,000 wide.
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
                        // A picture that cannot be encoded or written is left out, link and all,
                        // and the page goes on without it.
                        continue;
                    }
                    // Counted only after the file is written, so the names run on without gaps and
                    // no link points to a missing file.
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
    // The pictures go into the folder of the HTML file and are linked by name alone, so the folder
    // can be moved as a whole. The file's name is the title of last resort.
    const std::string html = SaveAsHTMLStream(info.absolutePath().toStdString(), {},
                                              platform::toAnsi(info.completeBaseName()));
    writeFile(fileName, html);
}

std::string TBkXDocument::SaveAsPDFStream() {
    if (!loaded_)
        return {};
    const int zoom = zoom_;
    // At 100 percent geometry gives plain millimetres and the font size in points, which the PDF
    // writer takes as they are. The viewer's zoom is put back at the end.
    zoom_ = 100;
    TBkPDFDocumentFilter writer("");
    writer.SetMillimetres(true);
    writer.Start(xRoundInt(pageWidth_), xRoundInt(pageHeight_), nullptr);
    for (const TBkXPage& page : pages_) {
        writer.NewPage();
        for (int layer = 3; layer >= 0; --layer) {
            for (const TBkXItem& item : page.Items) {
                // Only texts go into the PDF file, layer by layer from 3 down to 0 so that lower
                // layers lie on top.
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
    // The document is finished before its bytes are fetched below.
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
            // The inner block ends the canvas before the metafile is added to the list.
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
    // The standard type declaration as text. The replacing methods put it before the changed root
    // element, so their tokens are not looked for in the declaration.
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
    // Writes the root element alone, without the XML declaration and the type declaration before
    // it.
    xmlNodeDump(buffer, doc.get(), root, 0, 0);
    std::string markup = ansiOf(xmlBufferContent(buffer));
    xmlBufferFree(buffer);
    return markup;
}

// Works on the markup, not on single texts, so a token is also replaced inside attributes and
// tags, and the replacement must already be escaped for XML. If the result cannot be read, this
// returns false and the document is no longer loaded.
bool TBkXDocument::ReplaceToken(const std::string& token, const std::string& replacement) {
    if (!loaded_)
        return false;
    std::string markup = rootMarkup();
    // An empty token would be found at each position without end, so it is passed over. The search
    // goes on behind the replacement: a replacement that contains the token, such as "##" for "#",
    // is not replaced again.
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
    // Notes where the pages begin, as many as were loaded at most. The length of the markup is
    // added as a last entry, so that each page runs from its offset to the next one.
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
    // What stands before the first page keeps its tokens. Without pages the only offset is the
    // length, and the whole markup goes through unchanged.
    std::string text = prologue() + markup.substr(0, offsets[0]);
    for (size_t k = 0; k + 1 < offsets.size(); ++k) {
        std::string part = markup.substr(offsets[k], offsets[k + 1] - offsets[k]);
        // Pages count from 1. The page token goes first, then the count token, which is the same
        // number for all pages.
        replaceAll(part, pageToken, std::to_string(k + 1));
        replaceAll(part, countToken, count);
        text += part;
    }
    return LoadFromBytes(QByteArray::fromStdString(text));
}

} // namespace report
