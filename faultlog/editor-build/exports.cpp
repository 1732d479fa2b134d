// The exported functions through which the copies of the library in one process call each
// other: found by name with dlsym.
#include "faultlog/core/dispatch.h"
#include "faultlog/core/event_exports.h"
#include "faultlog/core/events.h"
#include "faultlog/core/raise_data.h"
#include "faultlog/core/threads_list.h"
#include "platform/os_exceptions.h"
#include "platform/thread_capture.h"

#include <cstring>
#include <mutex>
#include <typeinfo>

using namespace faultlog;

namespace {

// A null text becomes an empty string, because a std::string must not be built from null. The
// result is a copy, so nothing refers to the other module's memory afterwards.
std::string listText(const TListAccess* list, int index) {
    const char* text = list->Get(list->List, index);
    return text ? text : "";
}

// Reads the caller's list through its own Count and Get functions and never touches its container.
// The target is emptied first, so a null list leaves no entries of an earlier request behind.
void copyList(const TListAccess* from, TStringList& to) {
    to.clear();
    if (!from)
        return;
    const int count = from->Count(from->List);
    for (int i = 0; i < count; ++i)
        to.push_back(listText(from, i));
}

// Writes up to maxLength characters and then a zero, so the buffer needs maxLength + 1 bytes. With
// maxLength 4, "secret" becomes "secr" and the zero goes to index 4.
void copyPassword(const std::string& password, char* buffer, int maxLength) {
    const size_t n = std::min<size_t>(password.size(), static_cast<size_t>(std::max(maxLength, 0)));
    std::memcpy(buffer, password.data(), n);
    buffer[n] = 0;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void
MishapLog_ExceptionNotifyEvent(const TMishapExceptionRecord* record, bool* handled) {
    if (!record || !handled)
        return;
    // The scope is built from the caller's record and lasts until the return; the handler gets the
    // scope's record, not the caller's pointer. The other events with a record follow the same
    // pattern.
    TExportedEventScope scope(*record);
    RunOwnExceptionNotify(scope.Record(), *handled, false);
}

__attribute__((visibility("default"))) void
MishapLog_HandledExceptionNotifyEvent(const TMishapExceptionRecord* record, bool* handled) {
    if (!record || !handled)
        return;
    TExportedEventScope scope(*record);
    // The last argument is what sets this apart from MishapLog_ExceptionNotifyEvent: true marks an
    // exception the program has handled.
    RunOwnExceptionNotify(scope.Record(), *handled, true);
}

__attribute__((visibility("default"))) void
MishapLog_ExceptionActionNotifyEvent(const TMishapExceptionRecord* record, uint8_t action,
                                     bool* execute) {
    if (!record || !execute)
        return;
    TExportedEventScope scope(*record);
    // The action crosses the module border as a plain byte and becomes the enumeration again here.
    RunOwnActionNotify(scope.Record(), static_cast<TMishapActionType>(action), *execute);
}

__attribute__((visibility("default"))) void
MishapLog_ExceptionErrorNotifyEvent(const TMishapExceptionRecord* record, uint8_t error,
                                    bool* retry) {
    if (!record || !retry)
        return;
    TExportedEventScope scope(*record);
    RunOwnErrorNotify(scope.Record(), static_cast<TMishapLogErrorCode>(error), *retry);
}

__attribute__((visibility("default"))) void MishapLog_PasswordRequestEvent(char* password,
                                                                           int maxLength) {
    if (!password || maxLength < 0)
        return;
    // Capped one below the buffer size so that copyPassword has room for its closing zero.
    maxLength = std::min(maxLength, kPasswordBufferSize - 1);
    // The buffer carries text both ways: its present content goes to the handler and the answer is
    // written over it. strnlen stops at maxLength, so a buffer without a zero is not read past
    // that point.
    std::string text(password, strnlen(password, static_cast<size_t>(maxLength)));
    RunOwnPasswordRequest(text);
    copyPassword(text, password, maxLength);
}

__attribute__((visibility("default"))) void
MishapLog_PasswordRequestEventEx(const TMishapExceptionRecord* record, char* password,
                                 int maxLength) {
    if (!record)
        return;
    // The scope must be open before the plain request runs, because that one takes no record of
    // its own. A null password is turned away there.
    TExportedEventScope scope(*record);
    MishapLog_PasswordRequestEvent(password, maxLength);
}

__attribute__((visibility("default"))) void
MishapLog_CustomDataRequestEventEx(const TMishapExceptionRecord* record, const TListAccess* list) {
    if (!record)
        return;
    TExportedEventScope scope(*record);
    // This module's own list is filled from the caller's first, so the handler sees the entries
    // gathered so far.
    copyList(list, CustomDataList());
    RunOwnCustomDataRequest(scope.Record(), CustomDataList());
}

__attribute__((visibility("default"))) void
MishapLog_AttachedFilesRequestEvent(const TMishapExceptionRecord* record, const TListAccess* list) {
    if (!record)
        return;
    TExportedEventScope scope(*record);
    // Same order as for the custom data: copy the caller's entries, then run the handler on this
    // module's list.
    copyList(list, AttachedFilesList());
    RunOwnAttachedFilesRequest(scope.Record(), AttachedFilesList());
}

__attribute__((visibility("default"))) void
MishapLog_CustomWebFieldsRequestEvent(const TMishapExceptionRecord* record,
                                      const TListAccess* list) {
    if (!record)
        return;
    TExportedEventScope scope(*record);
    // The web fields are copied before the handler runs, like the two lists above.
    copyList(list, WebFieldsList());
    RunOwnCustomWebFieldsRequest(scope.Record(), WebFieldsList());
}

__attribute__((visibility("default"))) void
MishapLog_CustomButtonClickEvent(const TMishapExceptionRecord* record, bool* closeDialog) {
    if (!record || !closeDialog)
        return;
    TExportedEventScope scope(*record);
    RunOwnCustomButtonClick(scope.Record(), *closeDialog);
}

// A raise in another module, recorded here without a notification.
__attribute__((visibility("default"))) void
MishapLog_CallGeneralRaise(const void* object, const std::type_info* type, uintptr_t address,
                           uintptr_t stackPosition) {
    TRaiseRecord r;
    r.Object = object;
    r.Type = type;
    r.Address = address;
    r.ThreadId = platform::CurrentThreadId();
    ThreadRaiseData().RaisePosition = stackPosition;
    // NoteRaise is called only while the library is installed. Otherwise the record keeps the
    // Serial it was made with, but still becomes the thread's current raise.
    if (IsMishapLogInstalled())
        r.Serial = NoteRaise(r);
    ThreadRaiseData().Current = r;
}

// The exception object of an operating-system fault.
__attribute__((visibility("default"))) bool
MishapLog_CallExceptObject(const platform::TSignalFault* fault, std::exception_ptr* object) {
    // On a null argument the result is false and *object is left alone.
    if (!fault || !object)
        return false;
    *object = platform::MakeSignalException(*fault);
    return true;
}

__attribute__((visibility("default"))) void MishapLog_CallCreateThread(const TThreadEntry* entry) {
    if (!entry || !IsMishapLogInstalled() || !ThreadsListActive())
        return;
    // Purge runs before this function takes the lock; only the Add is done under it.
    auto& list = ThreadsList();
    list.Purge();
    std::unique_lock lock(list.Lock);
    list.Add(*entry);
}

__attribute__((visibility("default"))) void MishapLog_CallResumeThread(pthread_t handle,
                                                                       const TThreadEntry* entry) {
    // Also skipped while this thread is handling an exception.
    if (!entry || !IsMishapLogInstalled() || !ThreadsListActive() || ThreadRaiseData().Handling)
        return;
    auto& list = ThreadsList();
    std::unique_lock lock(list.Lock);
    // A handle that is not in the list is ignored: this call updates an entry and never adds one.
    const int i = list.FindByHandle(handle);
    if (i < 0)
        return;
    list.Items(static_cast<size_t>(i)) = *entry;
    // Set after the assignment, which would otherwise overwrite it with the caller's value.
    // Publish comes last, when the entry is complete, and still under the lock.
    list.Items(static_cast<size_t>(i)).Started = true;
    list.Publish();
}

// Takes no handle, so it has to be called on the thread that is ending.
__attribute__((visibility("default"))) void MishapLog_CallExitThread() {
    if (IsMishapLogInstalled() && ThreadsListActive())
        ThreadExiting();
}

__attribute__((visibility("default"))) bool MishapLog_LastLanguageException() {
    return ThreadRaiseData().Current.Language;
}

__attribute__((visibility("default"))) bool ExceptionManager(const void* exception,
                                                             uintptr_t address, uint8_t kind,
                                                             uintptr_t module) {
    // `exception` points to a std::exception_ptr, not to the exception object. Null returns true
    // with nothing done.
    if (!exception)
        return true;
    // The qualified name leads to the library's function and not back to this export of the same
    // name.
    return faultlog::ExceptionManager(*static_cast<const std::exception_ptr*>(exception), address,
                                      kind, module);
}

} // extern "C"
