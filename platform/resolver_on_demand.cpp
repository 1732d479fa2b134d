// The resolver library's reply parser, opened at the first name-server question. Kept out of the
// batch build: the resolver's headers define short macros (ADD, DELETE, NOERROR...).
#include "platform/on_demand_library.h"

#include <arpa/nameser.h>

namespace {
constinit platform::TOnDemandLibrary resolverLibrary("libresolv.so.2");
}

KX_ON_DEMAND_DEFINITION unsigned int ns_get16(const unsigned char* source) noexcept {
    return KX_ON_DEMAND_CALL(resolverLibrary, ns_get16)(source);
}

KX_ON_DEMAND_DEFINITION int ns_initparse(const unsigned char* message, int length,
                                         ns_msg* handle) noexcept {
    return KX_ON_DEMAND_CALL(resolverLibrary, ns_initparse)(message, length, handle);
}

KX_ON_DEMAND_DEFINITION int ns_parserr(ns_msg* handle, ns_sect section, int index,
                                       ns_rr* record) noexcept {
    return KX_ON_DEMAND_CALL(resolverLibrary, ns_parserr)(handle, section, index, record);
}
