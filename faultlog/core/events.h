#pragma once
// The events of the library: the program's handlers for an exception being reported (notify,
// handled notify), for the steps of the handling (action, error), and for the requests of data
// (password, custom data, attached files, web fields, custom button). Handlers are registered
// in holders (the library's component form) or set as one plain procedure per event. Firing an
// event first runs the handlers of the module in which the exception arose, through that
// module's exports, then this module's holders (last registered first), then its procedure.
#include "faultlog/core/library_errors.h"

#include <functional>
#include <string>
#include <vector>

namespace faultlog {

struct TMishapExceptionRecord;

enum TMishapActionType : uint8_t {
    atShowingExceptionInfo = 0,
    atShowedExceptionInfo = 1,
    atSavingLogFile = 2,
    atSavedLogFile = 3,
    atSendingEmail = 4,
    atSentEmail = 5,
    atWebSending = 6,
    atWebSent = 7,
    atTerminating = 8,
};

using TStringList = std::vector<std::string>;

struct TMishapLogHolder {
    std::function<void(TMishapExceptionRecord&, bool& handled)> OnExceptionNotify;
    std::function<void(TMishapExceptionRecord&, bool& handled)> OnHandledExceptionNotify;
    std::function<void(TMishapExceptionRecord&, TMishapActionType, bool& execute)>
        OnExceptionActionNotify;
    std::function<void(TMishapExceptionRecord&, TMishapLogErrorCode, bool& retry)>
        OnExceptionErrorNotify;
    std::function<void(std::string& password)> OnPasswordRequest;
    std::function<void(TMishapExceptionRecord&, TStringList& lines)> OnCustomDataRequest;
    std::function<void(TMishapExceptionRecord&, TStringList& files)> OnAttachedFilesRequest;
    std::function<void(TMishapExceptionRecord&, TStringList& fields)> OnCustomWebFieldsRequest;
    std::function<void(TMishapExceptionRecord&, bool& closeDialog)> OnCustomButtonClickNotify;
};

void RegisterMishapLogHolder(TMishapLogHolder* holder);
void UnregisterMishapLogHolder(TMishapLogHolder* holder);

// The plain procedure of each event; null unless the program sets it.
struct TMishapLogProcedures {
    void (*ExceptionNotify)(TMishapExceptionRecord&, bool& handled) = nullptr;
    void (*HandledExceptionNotify)(TMishapExceptionRecord&, bool& handled) = nullptr;
    void (*ExceptionActionNotify)(TMishapExceptionRecord&, TMishapActionType, bool& execute) =
        nullptr;
    void (*ExceptionErrorNotify)(TMishapExceptionRecord&, TMishapLogErrorCode, bool& retry) =
        nullptr;
    void (*PasswordRequest)(std::string& password) = nullptr;
    void (*CustomDataRequest)(TMishapExceptionRecord&, TStringList& lines) = nullptr;
    void (*AttachedFilesRequest)(TMishapExceptionRecord&, TStringList& files) = nullptr;
    void (*CustomWebFieldsRequest)(TMishapExceptionRecord&, TStringList& fields) = nullptr;
    void (*CustomButtonClickNotify)(TMishapExceptionRecord&, bool& closeDialog) = nullptr;
};
TMishapLogProcedures& MishapLogProcedures();

// The module's request lists: each is cleared before its event.
TStringList& CustomDataList();
TStringList& AttachedFilesList();
TStringList& WebFieldsList();

// Firing, on the current exception record (nothing without one, except the password request).
void FireExceptionNotify(bool& handled);
void FireHandledExceptionNotify(bool& handled);
void FireActionNotify(TMishapActionType action, bool& execute);
void FireErrorNotify(TMishapLogErrorCode error, bool& retry);
// The module whose debug data is protected is asked first, then this module's handlers.
// `maxLength` cuts what they give back.
void FirePasswordRequest(uintptr_t module, std::string& password, size_t maxLength = 255);
void FireCustomDataRequest();
void FireAttachedFilesRequest();
void FireCustomWebFieldsRequest();
void FireCustomButtonClick(bool& closeDialog);

// The receiving side of another module's call: runs this module's own handlers with `record`
// installed as the current record (and this module's options in it), then puts the previous
// record back and publishes the options so that their changes reach the caller.
class TExportedEventScope {
public:
    explicit TExportedEventScope(const TMishapExceptionRecord& record);
    ~TExportedEventScope();
    TExportedEventScope(const TExportedEventScope&) = delete;
    TExportedEventScope& operator=(const TExportedEventScope&) = delete;
    TMishapExceptionRecord& Record();

private:
    struct TState;
    TState* state_;
};

// This module's own handlers only (holders, then the procedure), for the exports.
void RunOwnExceptionNotify(TMishapExceptionRecord& record, bool& handled, bool handledNotify);
void RunOwnActionNotify(TMishapExceptionRecord& record, TMishapActionType action, bool& execute);
void RunOwnErrorNotify(TMishapExceptionRecord& record, TMishapLogErrorCode error, bool& retry);
void RunOwnPasswordRequest(std::string& password);
void RunOwnCustomDataRequest(TMishapExceptionRecord& record, TStringList& lines);
void RunOwnAttachedFilesRequest(TMishapExceptionRecord& record, TStringList& files);
void RunOwnCustomWebFieldsRequest(TMishapExceptionRecord& record, TStringList& fields);
void RunOwnCustomButtonClick(TMishapExceptionRecord& record, bool& closeDialog);

} // namespace faultlog
