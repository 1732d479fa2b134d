#pragma once
// How the copies of the library in one process call each other: the C signatures of the
// exported functions, found by name with dlsym in the other module.
#include <cstdint>

namespace faultlog {

struct TMishapExceptionRecord;

// A list handed to another module: read through its own accessors.
struct TListAccess {
    void* List;
    int (*Count)(void* list);
    const char* (*Get)(void* list, int index);
};

constexpr int kPasswordBufferSize = 256;

using TNotifyEventExport = void (*)(const TMishapExceptionRecord* record, bool* flag);
using TActionEventExport = void (*)(const TMishapExceptionRecord* record, uint8_t action,
                                    bool* execute);
using TErrorEventExport = void (*)(const TMishapExceptionRecord* record, uint8_t error,
                                   bool* retry);
using TPasswordExport = void (*)(char* password, int maxLength);
using TPasswordExExport = void (*)(const TMishapExceptionRecord* record, char* password,
                                   int maxLength);
using TListEventExport = void (*)(const TMishapExceptionRecord* record, const TListAccess* list);
// ExceptionManager of another module: the exception is handed over as a pointer to a
// std::exception_ptr.
using TExceptionManagerExport = bool (*)(const void* exception, uintptr_t address, uint8_t kind,
                                         uintptr_t module);
using TLastLanguageExceptionExport = bool (*)();

} // namespace faultlog
