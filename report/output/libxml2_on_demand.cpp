// The XML reader, opened when the first XML report document is read or written. Kept out of the
// batch build with the headers it checks its prototypes against.
#include "platform/on_demand_library.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlstring.h>

namespace {

// constinit has the object set up before dynamic initialisation starts, so a start-up routine
// elsewhere that already calls one of these functions finds it ready.
constinit platform::TOnDemandLibrary xmlLibrary("libxml2.so.2");

// The library's release routine is a variable the program may set; what the library holds in it
// releases the blocks the library gave out.
void XMLCALL releaseThroughLibrary(void* block) {
    // The library's xmlFree is a variable, so the symbol looked up is the address of a function
    // pointer, hence the extra dereference. The lookup runs once, on the first release; the
    // pointer behind it is read again each time, so a later change of the library's release
    // routine is followed.
    static xmlFreeFunc* const release = static_cast<xmlFreeFunc*>(xmlLibrary.Required("xmlFree"));
    (*release)(block);
}

} // namespace

extern "C" {
// The C name lets callers built against the libxml2 headers link to this variable; hidden
// visibility keeps it out of the dynamic symbols, where it could take the place of the library's
// own xmlFree.
__attribute__((visibility("hidden"))) xmlFreeFunc xmlFree = releaseThroughLibrary;
}

// Callers must go on with the returned node: a text node added next to another text is merged into
// it and released, leaving the passed pointer dangling.
KX_ON_DEMAND_DEFINITION xmlNodePtr xmlAddChild(xmlNodePtr parent, xmlNodePtr node) {
    return KX_ON_DEMAND_CALL(xmlLibrary, xmlAddChild)(parent, node);
}

KX_ON_DEMAND_DEFINITION xmlNodePtr xmlAddPrevSibling(xmlNodePtr node, xmlNodePtr sibling) {
    return KX_ON_DEMAND_CALL(xmlLibrary, xmlAddPrevSibling)(node, sibling);
}

// The text still belongs to the buffer: it must be copied before xmlBufferFree or a further dump
// into the same buffer.
KX_ON_DEMAND_DEFINITION const xmlChar* xmlBufferContent(const xmlBuffer* buffer) {
    return KX_ON_DEMAND_CALL(xmlLibrary, xmlBufferContent)(buffer);
}

KX_ON_DEMAND_DEFINITION xmlBufferPtr xmlBufferCreate() {
    return KX_ON_DEMAND_CALL(xmlLibrary, xmlBufferCreate)();
}

KX_ON_DEMAND_DEFINITION void xmlBufferFree(xmlBufferPtr buffer) {
    KX_ON_DEMAND_CALL(xmlLibrary, xmlBufferFree)(buffer);
}

// The context pointer is handed to both callbacks, so what it points to must live until the input
// has been closed.
KX_ON_DEMAND_DEFINITION xmlParserCtxtPtr xmlCreateIOParserCtxt(xmlSAXHandlerPtr sax, void* userData,
                                                               xmlInputReadCallback read,
                                                               xmlInputCloseCallback close,
                                                               void* context,
                                                               xmlCharEncoding encoding) {
    return KX_ON_DEMAND_CALL(xmlLibrary, xmlCreateIOParserCtxt)(sax, userData, read, close,
                                                                context, encoding);
}

KX_ON_DEMAND_DEFINITION xmlParserCtxtPtr xmlCreateMemoryParserCtxt(const char* buffer, int size) {
    return KX_ON_DEMAND_CALL(xmlLibrary, xmlCreateMemoryParserCtxt)(buffer, size);
}

KX_ON_DEMAND_DEFINITION int xmlCtxtUseOptions(xmlParserCtxtPtr context, int options) {
    return KX_ON_DEMAND_CALL(xmlLibrary, xmlCtxtUseOptions)(context, options);
}

// The copy belongs to the given document but is not linked into its tree; until it is added there,
// the caller has to release it.
KX_ON_DEMAND_DEFINITION xmlNodePtr xmlDocCopyNode(xmlNodePtr node, xmlDocPtr document,
                                                  int recursive) {
    return KX_ON_DEMAND_CALL(xmlLibrary, xmlDocCopyNode)(node, document, recursive);
}

// The library allocates the text; the caller releases it with xmlFree.
KX_ON_DEMAND_DEFINITION void xmlDocDumpMemory(xmlDocPtr document, xmlChar** text, int* size) {
    KX_ON_DEMAND_CALL(xmlLibrary, xmlDocDumpMemory)(document, text, size);
}

KX_ON_DEMAND_DEFINITION xmlNodePtr xmlDocGetRootElement(const xmlDoc* document) {
    return KX_ON_DEMAND_CALL(xmlLibrary, xmlDocGetRootElement)(document);
}

// Releases the whole tree, so node pointers taken from xmlDocGetRootElement end with it.
KX_ON_DEMAND_DEFINITION void xmlFreeDoc(xmlDocPtr document) {
    KX_ON_DEMAND_CALL(xmlLibrary, xmlFreeDoc)(document);
}

// Releases the children too but does not unlink the node; one still in a tree must be unlinked
// first.
KX_ON_DEMAND_DEFINITION void xmlFreeNode(xmlNodePtr node) {
    KX_ON_DEMAND_CALL(xmlLibrary, xmlFreeNode)(node);
}

// The parsed document outlives the context and needs its own xmlFreeDoc.
KX_ON_DEMAND_DEFINITION void xmlFreeParserCtxt(xmlParserCtxtPtr context) {
    KX_ON_DEMAND_CALL(xmlLibrary, xmlFreeParserCtxt)(context);
}

KX_ON_DEMAND_DEFINITION xmlExternalEntityLoader xmlGetExternalEntityLoader() {
    return KX_ON_DEMAND_CALL(xmlLibrary, xmlGetExternalEntityLoader)();
}

// Null means the attribute is absent, an empty string that it is present without text; a non-null
// result is released with xmlFree.
KX_ON_DEMAND_DEFINITION xmlChar* xmlGetProp(const xmlNode* node, const xmlChar* name) {
    return KX_ON_DEMAND_CALL(xmlLibrary, xmlGetProp)(node, name);
}

KX_ON_DEMAND_DEFINITION void xmlInitParser() {
    KX_ON_DEMAND_CALL(xmlLibrary, xmlInitParser)();
}

KX_ON_DEMAND_DEFINITION xmlNodePtr xmlNewDocText(const xmlDoc* document, const xmlChar* content) {
    return KX_ON_DEMAND_CALL(xmlLibrary, xmlNewDocText)(document, content);
}

KX_ON_DEMAND_DEFINITION int xmlNodeDump(xmlBufferPtr buffer, xmlDocPtr document, xmlNodePtr node,
                                        int level, int format) {
    return KX_ON_DEMAND_CALL(xmlLibrary, xmlNodeDump)(buffer, document, node, level, format);
}

KX_ON_DEMAND_DEFINITION xmlChar* xmlNodeGetContent(const xmlNode* node) {
    return KX_ON_DEMAND_CALL(xmlLibrary, xmlNodeGetContent)(node);
}

KX_ON_DEMAND_DEFINITION xmlChar* xmlNodeListGetString(xmlDocPtr document, const xmlNode* list,
                                                      int inLine) {
    return KX_ON_DEMAND_CALL(xmlLibrary, xmlNodeListGetString)(document, list, inLine);
}

KX_ON_DEMAND_DEFINITION int xmlParseDocument(xmlParserCtxtPtr context) {
    return KX_ON_DEMAND_CALL(xmlLibrary, xmlParseDocument)(context);
}

// The loader holds for the whole process, so a temporary change has to save the one from
// xmlGetExternalEntityLoader and set it again afterwards.
KX_ON_DEMAND_DEFINITION void xmlSetExternalEntityLoader(xmlExternalEntityLoader loader) {
    KX_ON_DEMAND_CALL(xmlLibrary, xmlSetExternalEntityLoader)(loader);
}

KX_ON_DEMAND_DEFINITION void xmlStopParser(xmlParserCtxtPtr context) {
    KX_ON_DEMAND_CALL(xmlLibrary, xmlStopParser)(context);
}

KX_ON_DEMAND_DEFINITION int xmlStrcmp(const xmlChar* first, const xmlChar* second) {
    return KX_ON_DEMAND_CALL(xmlLibrary, xmlStrcmp)(first, second);
}
