// The HTTP library is opened when a report is first sent, not when the program starts: loading
// it and the thirty libraries it needs costs every start of a program that carries this library,
// and most starts send nothing. These are the calls this build makes; each opens the library on
// its first use and fails as an uninitialised library would when it cannot be opened. Kept out
// of the batch build: the header's type checks must not turn these definitions into macros.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include "platform/on_demand_library.h"

#include <cstdarg>
#include <mutex>

namespace {

struct CurlCalls {
    CURLcode (*globalInit)(long) = nullptr;
    CURL* (*easyInit)() = nullptr;
    void (*easyCleanup)(CURL*) = nullptr;
    void (*easyReset)(CURL*) = nullptr;
    CURLcode (*easyPerform)(CURL*) = nullptr;
    CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
    const char* (*easyStrerror)(CURLcode) = nullptr;
    curl_slist* (*slistAppend)(curl_slist*, const char*) = nullptr;
    void (*slistFreeAll)(curl_slist*) = nullptr;
    CURLM* (*multiInit)() = nullptr;
    CURLMcode (*multiAddHandle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*multiRemoveHandle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*multiPerform)(CURLM*, int*) = nullptr;
    CURLMcode (*multiPoll)(CURLM*, curl_waitfd*, unsigned, int, int*) = nullptr;
    CURLMsg* (*multiInfoRead)(CURLM*, int*) = nullptr;
    CURLMcode (*multiCleanup)(CURLM*) = nullptr;
    bool ready = false;
};

constinit platform::TOnDemandLibrary curlLibrary("libcurl.so.4");

template <class F> bool bind(const char* name, F& to) {
    to = reinterpret_cast<F>(curlLibrary.Symbol(name));
    return to != nullptr;
}

const CurlCalls& curl() {
    static CurlCalls calls;
    static std::once_flag bound;
    std::call_once(bound, [] {
        calls.ready = bind("curl_global_init", calls.globalInit) &&
                      bind("curl_easy_init", calls.easyInit) &&
                      bind("curl_easy_cleanup", calls.easyCleanup) &&
                      bind("curl_easy_reset", calls.easyReset) &&
                      bind("curl_easy_perform", calls.easyPerform) &&
                      bind("curl_easy_setopt", calls.easySetopt) &&
                      bind("curl_easy_getinfo", calls.easyGetinfo) &&
                      bind("curl_easy_strerror", calls.easyStrerror) &&
                      bind("curl_slist_append", calls.slistAppend) &&
                      bind("curl_slist_free_all", calls.slistFreeAll) &&
                      bind("curl_multi_init", calls.multiInit) &&
                      bind("curl_multi_add_handle", calls.multiAddHandle) &&
                      bind("curl_multi_remove_handle", calls.multiRemoveHandle) &&
                      bind("curl_multi_perform", calls.multiPerform) &&
                      bind("curl_multi_poll", calls.multiPoll) &&
                      bind("curl_multi_info_read", calls.multiInfoRead) &&
                      bind("curl_multi_cleanup", calls.multiCleanup);
    });
    return calls;
}

} // namespace

KX_ON_DEMAND_DEFINITION CURLcode curl_global_init(long flags) {
    return curl().ready ? curl().globalInit(flags) : CURLE_FAILED_INIT;
}

KX_ON_DEMAND_DEFINITION CURL* curl_easy_init() {
    return curl().ready ? curl().easyInit() : nullptr;
}

KX_ON_DEMAND_DEFINITION void curl_easy_cleanup(CURL* handle) {
    if (handle && curl().ready)
        curl().easyCleanup(handle);
}

KX_ON_DEMAND_DEFINITION void curl_easy_reset(CURL* handle) {
    if (handle && curl().ready)
        curl().easyReset(handle);
}

KX_ON_DEMAND_DEFINITION CURLcode curl_easy_perform(CURL* handle) {
    return curl().ready ? curl().easyPerform(handle) : CURLE_FAILED_INIT;
}

// The library's prototypes end their named parameters with an enumeration, which clang warns
// about at va_start (an argument of a narrower type would be promoted); these enumerations hold
// their values in an int-sized type, so the arguments after them are found where va_start looks.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif
static_assert(sizeof(CURLoption) == sizeof(int) && sizeof(CURLINFO) == sizeof(int));

// The argument is read by the option's type, as the library itself reads it.
KX_ON_DEMAND_DEFINITION CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    if (!curl().ready)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = curl().easySetopt(handle, option, va_arg(args, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        result = curl().easySetopt(handle, option, va_arg(args, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        result = curl().easySetopt(handle, option, va_arg(args, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        result = curl().easySetopt(handle, option, va_arg(args, curl_off_t));
    else
        result = curl().easySetopt(handle, option, va_arg(args, void*));
    va_end(args);
    return result;
}

// Every query writes through a pointer.
KX_ON_DEMAND_DEFINITION CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    if (!curl().ready)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    const CURLcode result = curl().easyGetinfo(handle, info, va_arg(args, void*));
    va_end(args);
    return result;
}

#if defined(__clang__)
#pragma clang diagnostic pop
#endif

KX_ON_DEMAND_DEFINITION const char* curl_easy_strerror(CURLcode code) {
    return curl().ready ? curl().easyStrerror(code) : "The HTTP library (libcurl) is not installed";
}

KX_ON_DEMAND_DEFINITION curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    return curl().ready ? curl().slistAppend(list, text) : nullptr;
}

KX_ON_DEMAND_DEFINITION void curl_slist_free_all(curl_slist* list) {
    if (list && curl().ready)
        curl().slistFreeAll(list);
}

KX_ON_DEMAND_DEFINITION CURLM* curl_multi_init() {
    return curl().ready ? curl().multiInit() : nullptr;
}

KX_ON_DEMAND_DEFINITION CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle) {
    return curl().ready ? curl().multiAddHandle(multi, handle) : CURLM_BAD_HANDLE;
}

KX_ON_DEMAND_DEFINITION CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle) {
    return curl().ready ? curl().multiRemoveHandle(multi, handle) : CURLM_BAD_HANDLE;
}

KX_ON_DEMAND_DEFINITION CURLMcode curl_multi_perform(CURLM* multi, int* running) {
    return curl().ready ? curl().multiPerform(multi, running) : CURLM_BAD_HANDLE;
}

KX_ON_DEMAND_DEFINITION CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd* extra,
                                                  unsigned extraCount, int milliseconds,
                                                  int* count) {
    return curl().ready ? curl().multiPoll(multi, extra, extraCount, milliseconds, count)
                        : CURLM_BAD_HANDLE;
}

KX_ON_DEMAND_DEFINITION CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
    return curl().ready ? curl().multiInfoRead(multi, left) : nullptr;
}

KX_ON_DEMAND_DEFINITION CURLMcode curl_multi_cleanup(CURLM* multi) {
    return curl().ready ? curl().multiCleanup(multi) : CURLM_BAD_HANDLE;
}
