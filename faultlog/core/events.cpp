/*
 * Delivers the library's events to the handlers that want them, across module borders where
 * needed. A firing function picks the current record, calls the matching export of the module
 * where the exception arose, and then runs this module's holders and procedure on the same
 * arguments. In the opposite direction, a scope object installs a copy of the caller's record for
 * the current thread while this module's handlers run. That installed record takes precedence over
 * the dispatch's own and also stops the event from being forwarded again. Data requests collect
 * their answers in lists that live as long as the process.
 */
#include "faultlog/core/events.h"

#include "faultlog/core/dispatch.h"
#include "faultlog/core/event_exports.h"
#include "faultlog/core/modules_list.h"
#include "faultlog/core/options.h"
#include "platform/process_info.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace faultlog {
namespace {

// Guards the list of pointers, not the holders themselves, which stay the property of whoever
// registered them.
std::mutex holdersLock;
std::vector<TMishapLogHolder*>& holders() {
    static std::vector<TMishapLogHolder*> list;
    return list;
}

// Returns a copy, so handlers run without the lock and may register or unregister holders
// themselves. A holder therefore has to stay alive until firings that already copied its pointer
// are over.
std::vector<TMishapLogHolder*> holdersLastFirst() {
    std::lock_guard lock(holdersLock);
    return {holders().rbegin(), holders().rend()};
}

// The current record swapped out while an exported event runs.
thread_local TMishapExceptionRecord* installedRecord = nullptr;

TMishapExceptionRecord* currentRecord() {
    return installedRecord ? installedRecord : CurrentExceptionRecord();
}

// The export of that name of the module in which the exception arose, when that module is not
// this one and carries the library in a compatible version.
void* otherModuleExport(const TMishapExceptionRecord& record, const char* name) {
    // Without this test, two modules could pass the same event back and forth without end.
    if (installedRecord)
        return nullptr; // running for another module already
    const auto module =
        platform::moduleOfAddress(reinterpret_cast<const void*>(record.ExceptionAddress));
    if (!module)
        return nullptr;
    return RoutineOfModule(module->Base, name);
}

// The other module reaches the list through these functions, so it need not know the layout of a
// vector built in this module.
int listCount(void* list) {
    return static_cast<int>(static_cast<TStringList*>(list)->size());
}
const char* listGet(void* list, int index) {
    // An index out of range gives an empty string, not null. The sign is tested before the cast,
    // which would turn -1 into a huge index. The returned pointer holds until the list or that
    // string changes.
    auto* l = static_cast<TStringList*>(list);
    return index >= 0 && index < static_cast<int>(l->size()) ? (*l)[static_cast<size_t>(index)].c_str()
                                                           : "";
}

// Arguments are passed on as lvalues and not forwarded, because the same objects go to handler
// after handler: a flag changed by one is seen by the next, and the last one to write it decides.
// With holders A and B registered in that order, B runs first, then A, then the plain procedure.
// Empty handlers are skipped.
template <class Member, class Procedure, class... Args>
void runOwn(Member member, Procedure procedure, Args&&... args) {
    for (TMishapLogHolder* h : holdersLastFirst())
        if (h->*member)
            (h->*member)(args...);
    if (procedure)
        procedure(args...);
}

// Without a record the function returns before clearing, so the list keeps what an earlier request
// left in it. The access structure lives on the stack and is valid for the length of the call
// only.
void fireList(const char* exportName, TStringList& list,
              void (*own)(TMishapExceptionRecord&, TStringList&)) {
    TMishapExceptionRecord* record = currentRecord();
    if (!record)
        return;
    list.clear();
    if (auto* routine = reinterpret_cast<TListEventExport>(otherModuleExport(*record, exportName))) {
        TListAccess access{&list, listCount, listGet};
        routine(record, &access);
    }
    own(*record, list);
}

} // namespace

// Null and repeated registrations are ignored; a holder listed twice would have its handlers run
// twice per event.
void RegisterMishapLogHolder(TMishapLogHolder* holder) {
    std::lock_guard lock(holdersLock);
    if (holder && std::find(holders().begin(), holders().end(), holder) == holders().end())
        holders().push_back(holder);
}

void UnregisterMishapLogHolder(TMishapLogHolder* holder) {
    std::lock_guard lock(holdersLock);
    std::erase(holders(), holder);
}

// Created on first use, so the initialisers of other files' globals can already set procedures.
TMishapLogProcedures& MishapLogProcedures() {
    static TMishapLogProcedures procedures;
    return procedures;
}

TStringList& CustomDataList() {
    static TStringList list;
    return list;
}
TStringList& AttachedFilesList() {
    static TStringList list;
    return list;
}
TStringList& WebFieldsList() {
    static TStringList list;
    return list;
}

// ---- This module's own handlers

void RunOwnExceptionNotify(TMishapExceptionRecord& record, bool& handled, bool handledNotify) {
    if (handledNotify)
        runOwn(&TMishapLogHolder::OnHandledExceptionNotify,
               MishapLogProcedures().HandledExceptionNotify, record, handled);
    else
        runOwn(&TMishapLogHolder::OnExceptionNotify, MishapLogProcedures().ExceptionNotify, record,
               handled);
}

void RunOwnActionNotify(TMishapExceptionRecord& record, TMishapActionType action, bool& execute) {
    runOwn(&TMishapLogHolder::OnExceptionActionNotify, MishapLogProcedures().ExceptionActionNotify,
           record, action, execute);
}

void RunOwnErrorNotify(TMishapExceptionRecord& record, TMishapLogErrorCode error, bool& retry) {
    runOwn(&TMishapLogHolder::OnExceptionErrorNotify, MishapLogProcedures().ExceptionErrorNotify,
           record, error, retry);
}

void RunOwnPasswordRequest(std::string& password) {
    runOwn(&TMishapLogHolder::OnPasswordRequest, MishapLogProcedures().PasswordRequest, password);
}

void RunOwnCustomDataRequest(TMishapExceptionRecord& record, TStringList& lines) {
    runOwn(&TMishapLogHolder::OnCustomDataRequest, MishapLogProcedures().CustomDataRequest, record,
           lines);
}

void RunOwnAttachedFilesRequest(TMishapExceptionRecord& record, TStringList& files) {
    runOwn(&TMishapLogHolder::OnAttachedFilesRequest, MishapLogProcedures().AttachedFilesRequest,
           record, files);
}

void RunOwnCustomWebFieldsRequest(TMishapExceptionRecord& record, TStringList& fields) {
    runOwn(&TMishapLogHolder::OnCustomWebFieldsRequest,
           MishapLogProcedures().CustomWebFieldsRequest, record, fields);
}

void RunOwnCustomButtonClick(TMishapExceptionRecord& record, bool& closeDialog) {
    runOwn(&TMishapLogHolder::OnCustomButtonClickNotify,
           MishapLogProcedures().CustomButtonClickNotify, record, closeDialog);
}

// ---- Firing

void FireExceptionNotify(bool& handled) {
    TMishapExceptionRecord* record = currentRecord();
    if (!record)
        return;
    if (auto* routine = reinterpret_cast<TNotifyEventExport>(
            otherModuleExport(*record, "MishapLog_ExceptionNotifyEvent")))
        routine(record, &handled);
    // Own handlers see what the other module's routine put into the flag and can still change it.
    RunOwnExceptionNotify(*record, handled, false);
}

void FireHandledExceptionNotify(bool& handled) {
    TMishapExceptionRecord* record = currentRecord();
    if (!record)
        return;
    if (auto* routine = reinterpret_cast<TNotifyEventExport>(
            otherModuleExport(*record, "MishapLog_HandledExceptionNotifyEvent")))
        routine(record, &handled);
    RunOwnExceptionNotify(*record, handled, true);
}

void FireActionNotify(TMishapActionType action, bool& execute) {
    TMishapExceptionRecord* record = currentRecord();
    if (!record)
        return;
    if (auto* routine = reinterpret_cast<TActionEventExport>(
            otherModuleExport(*record, "MishapLog_ExceptionActionNotifyEvent")))
        routine(record, action, &execute);
    RunOwnActionNotify(*record, action, execute);
}

void FireErrorNotify(TMishapLogErrorCode error, bool& retry) {
    TMishapExceptionRecord* record = currentRecord();
    if (!record)
        return;
    if (auto* routine = reinterpret_cast<TErrorEventExport>(
            otherModuleExport(*record, "MishapLog_ExceptionErrorNotifyEvent")))
        routine(record, error, &retry);
    RunOwnErrorNotify(*record, error, retry);
}

// One byte of the 256-byte exchange buffer is kept for the terminator, so a request for 1000
// characters is cut to 255.
void FirePasswordRequest(uintptr_t module, std::string& password, size_t maxLength) {
    maxLength = std::min<size_t>(maxLength, kPasswordBufferSize - 1);
    // The incoming password has to be cut before the copy below, which takes its full size into
    // the fixed buffer.
    if (password.size() > maxLength)
        password.resize(maxLength);
    TMishapExceptionRecord* record = currentRecord();
    // The variant with a record is preferred but needs one. Without a record the plain variant is
    // used if exported; when neither fits, the password goes on to this module's handlers
    // unchanged.
    auto* withRecord = reinterpret_cast<TPasswordExExport>(
        RoutineOfModule(module, "MishapLog_PasswordRequestEventEx"));
    auto* plain = reinterpret_cast<TPasswordExport>(
        RoutineOfModule(module, "MishapLog_PasswordRequestEvent"));
    if ((withRecord && record) || plain) {
        // Zero filling terminates the copied password, whatever its length.
        char buffer[kPasswordBufferSize] = {};
        std::memcpy(buffer, password.data(), password.size());
        if (withRecord && record)
            withRecord(record, buffer, static_cast<int>(maxLength));
        else
            plain(buffer, static_cast<int>(maxLength));
        // The bounded length covers a routine that fills all maxLength characters and writes no
        // terminator.
        password.assign(buffer, strnlen(buffer, maxLength));
    }
    // These handlers get the string itself and may make it any length, hence the second cut after
    // them.
    RunOwnPasswordRequest(password);
    if (password.size() > maxLength)
        password.resize(maxLength);
}

void FireCustomDataRequest() {
    fireList("MishapLog_CustomDataRequestEventEx", CustomDataList(), RunOwnCustomDataRequest);
}

void FireAttachedFilesRequest() {
    fireList("MishapLog_AttachedFilesRequestEvent", AttachedFilesList(),
             RunOwnAttachedFilesRequest);
}

void FireCustomWebFieldsRequest() {
    fireList("MishapLog_CustomWebFieldsRequestEvent", WebFieldsList(),
             RunOwnCustomWebFieldsRequest);
}

void FireCustomButtonClick(bool& closeDialog) {
    TMishapExceptionRecord* record = currentRecord();
    if (!record)
        return;
    if (auto* routine = reinterpret_cast<TNotifyEventExport>(
            otherModuleExport(*record, "MishapLog_CustomButtonClickEvent")))
        routine(record, &closeDialog);
    RunOwnCustomButtonClick(*record, closeDialog);
}

// ---- The receiving side

struct TExportedEventScope::TState {
    // Record is this module's own copy, and Previous is what was installed before, which lets
    // scopes nest.
    TMishapExceptionRecord Record;
    TMishapExceptionRecord* Previous = nullptr;
};

// The initialiser saves the installed record before the body replaces it. Since that pointer is
// thread-local, a scope must end on the thread that began it, and nested scopes in reverse order.
TExportedEventScope::TExportedEventScope(const TMishapExceptionRecord& record)
    : state_(new TState{record, installedRecord}) {
    // This module's options for the same module, when it keeps them.
    TMishapModuleOptionsEx* own = nullptr;
    // The caller's options are replaced by this module's own only when both carry the same module
    // handle. Otherwise the copy gets null, so handlers must be ready for a record without
    // ModuleOptions.
    if (IsMishapLogInstalled() && record.ModuleOptions) {
        TMishapModuleOptionsEx* current = CurrentMishapLogOptions();
        if (current->ModuleHandle == record.ModuleOptions->ModuleHandle)
            own = current;
    }
    state_->Record.ModuleOptions = own;
    installedRecord = &state_->Record;
}

// Options are published here because the handlers have finished changing them by now; with null
// options there is nothing to publish.
TExportedEventScope::~TExportedEventScope() {
    if (state_->Record.ModuleOptions)
        state_->Record.ModuleOptions->StoreSharedData();
    installedRecord = state_->Previous;
    delete state_;
}

// Changes go to the scope's copy, not to the caller's record, and the reference ends with the
// scope.
TMishapExceptionRecord& TExportedEventScope::Record() {
    return state_->Record;
}

} // namespace faultlog
