/*
 * Holds the older build's options: their defaults, copying, and the binary stream that carries
 * them in module data. Writing uses a single layout, while reading takes a version number and
 * skips or converts the fields that differ in older layouts. Changes end in SaveToSharedData,
 * which stores them only for an object that shares its data and has no update bracket open. The
 * bulk operations open such a bracket, change many fields, close it and then save, so that
 * half-changed options are not stored.
 */
#include "faultlog/config-build/options.h"

#include "classlib/format/errors.h"
#include "faultlog/config-build/trace_log.h"

namespace faultlog_config {
namespace {
// The sender of SMTP mail until the options name one.
constexpr char kOldDefaultSMTPFrom[] = "mishaplog@localhost";
constexpr char kDefaultFreezeMessage[] = "The application seems to be frozen.";

// For ids that form no range.
bool inOldTextList(int id, std::initializer_list<int> ids) {
    for (int i : ids)
        if (i == id)
            return true;
    return false;
}
// A coded string that must be whole: a count running past the end is a cut stream.
bool readWholeCodedString(faultlog::TByteReader& r, std::string& text) {
    // The count is read from a copy of the reader, so `r` still stands at the start of the string
    // for ReadCodedString. A count of 50 with 10 bytes left fails here; counts of zero or below
    // are left to ReadCodedString.
    faultlog::TByteReader probe = r;
    int32_t count = 0;
    if (!probe.I32(count) || (count > 0 && static_cast<size_t>(count) > probe.Left()))
        return false;
    return faultlog::ReadCodedString(r, text);
}
} // namespace

// The position is the text's id, shared with CustomizedTexts, the stream and OldLayoutHasText. An
// entry put in the middle would shift all later ids and break the reading of existing data. Equal
// texts such as "&OK" keep separate ids because each can be customized on its own.
const std::array<const char*, kMessageTypeCount> kDefaultMessageTexts = {
    "Information.",
    "Question.",
    "Error.",
    "An error has occurred during program execution.\r\nPlease read the following information "
    "for further details.",
    "General",
    "General Information",
    "Call Stack",
    "Call Stack Information",
    "Modules",
    "Modules Information",
    "CPU",
    "CPU Information",
    "&OK",
    "&Terminate",
    "&Restart",
    "&Details",
    "&Send this error via Email",
    "&Attach a Screenshot image",
    "&Copy to Clipboard",
    "Application",
    "Start Date",
    "Name/Description",
    "Version Number",
    "Parameters",
    "Exception",
    "Date",
    "Address",
    "Module",
    "Type",
    "Message",
    "Active Controls",
    "Form Class",
    "Form Text",
    "Control Class",
    "Control Text",
    "Computer",
    "Name",
    "User",
    "Total Memory",
    "Free Memory",
    "Total Disk",
    "Free Disk",
    "Operating System",
    "Type",
    "Build #",
    "Update",
    "Language",
    "Address",
    "Module",
    "Unit",
    "Class",
    "Procedure/Method",
    "Line",
    "SMTP.",
    "Message",
    "Resolving MX record...",
    "Connecting with SMTP server...",
    "Connected with SMTP server.",
    "Sending message...",
    "Request",
    "Please describe the steps to reproduce the error:",
    "&OK",
    "Handle",
    "Name",
    "Description",
    "Version",
    "Size",
    "Path",
    "Registers",
    "Stack",
    "Memory Dump",
};

// Tells which texts a stream of version `v` holds; readStream reads exactly those, so one wrong
// answer would shift all that follows. Text 15 exists from 420 on, text 14 only above 420, and the
// ids named in the last test from 450 on. For id 14, version 420 gives false and 421 gives true.
bool OldLayoutHasText(uint16_t v, int id) {
    if (id < 0 || id >= static_cast<int>(kMessageTypeCount))
        return false;
    if (id == 15 && v < 420)
        return false;
    if (id == 14 && v <= 420)
        return false;
    if (v < 450 && ((id >= 8 && id <= 11) || (id >= 16 && id <= 18) ||
                    inOldTextList(id, {23, 37, 45, 47, 48}) || id > 52))
        return false;
    return true;
}

// SharedData must be set before the defaults are, since SetToDefaultOptions ends by saving and
// looks at it.
TMishapModuleOptions::TMishapModuleOptions(const std::string& moduleName, bool sharedData)
    : SharedData(sharedData), ModuleName(moduleName) {
    InternalLog("TMishapModuleOptions.Create", {moduleName, sharedData});
    SetToDefaultOptions();
}

TMishapModuleOptions::~TMishapModuleOptions() {
    InternalLog("TMishapModuleOptions.Destroy", {ModuleName});
}

void TMishapModuleOptions::SetActive(bool value) {
    Active = value;
    SaveToSharedData();
}

void TMishapModuleOptions::SetFreezeActivate(bool value) {
    FreezeActivate = value;
    SaveToSharedData();
}

// Zero is raised to 1; other values, negative ones included, are stored as given.
void TMishapModuleOptions::SetErrorsNumberToSave(int32_t value) {
    ErrorsNumberToSave = value == 0 ? 1 : value;
    SaveToSharedData();
}

// The one gate to StoreSharedData in this code. While UpdateCount is above zero nothing is stored,
// so whoever holds the writes back must call this again after releasing them.
void TMishapModuleOptions::SaveToSharedData() {
    if (UpdateCount <= 0 && SharedData)
        StoreSharedData();
}

std::string TMishapModuleOptions::GetCustomizedTexts(int id) const {
    if (id < 0 || id >= static_cast<int>(kMessageTypeCount))
        return {};
    return CustomizedTexts[static_cast<size_t>(id)];
}

// An id out of range is ignored, with no error and no save; GetCustomizedTexts answers an empty
// text for it.
void TMishapModuleOptions::SetCustomizedTexts(int id, const std::string& text) {
    if (id < 0 || id >= static_cast<int>(kMessageTypeCount))
        return;
    CustomizedTexts[static_cast<size_t>(id)] = text;
    SaveToSharedData();
}

// The first entry that IsAParentStr accepts wins, so the order of the list decides between several
// matches. With no match the result is -1, which callers must test before using it as an index.
int TMishapModuleOptions::IndexOfFilter(const faultlog::TObjectRef& exception) const {
    for (size_t i = 0; i < ExceptionClassName.size(); ++i)
        if (faultlog::IsAParentStr(exception, ExceptionClassName[i]))
            return static_cast<int>(i);
    return -1;
}

// Also the way back from a failed load, so an option added to the class needs its default here, or
// a value from a cut stream would survive.
void TMishapModuleOptions::SetToDefaultOptions() {
    DisableSharedDataWrite();
    SMTPFrom = kOldDefaultSMTPFrom;
    SMTPHost.clear();
    SMTPUserID.clear();
    SMTPPassword.clear();
    SMTPPort = 25;
    TerminateBtnOperation = tbRestart;
    FreezeActivate = false;
    FreezeTimeout = 60;
    FreezeMessage = kDefaultFreezeMessage;
    MishapLogLook = true;
    ShowOptions = 0xFFFFFFFF;
    ExceptionClassName.clear();
    ExceptionMessage.clear();
    for (size_t i = 0; i < kMessageTypeCount; ++i)
        CustomizedTexts[i] = kDefaultMessageTexts[i];
    ActivateLog = true;
    ActivateHandle = true;
    ShowExceptionDialog = true;
    AppendLogs = false;
    AttachScreenshot = false;
    SMTPShowDialog = true;
    ShowTerminateBtn = true;
    SaveLogFile = true;
    SendEntireLog = false;
    LogOptions = 0;
    ForegroundTab = ftGeneral;
    ErrorsNumberToSave = 32;
    ErrorsNumberToShowTerminateBtn = 3;
    OutputPath.clear();
    EMailAddresses.clear();
    EMailSubject.clear();
    EMailMessage.clear();
    EMailSendOptions = faultlog::esoNoSend;
    Active = true;
    // Writing is enabled before the save; in the other order the save would be held back and the
    // defaults not stored.
    EnableSharedDataWrite();
    SaveToSharedData();
}

// Copies through the setters with shared writes held back. ModuleName, SharedData and Active are
// not taken over from the source. A null source throws, and assigning an object to itself changes
// nothing.
void TMishapModuleOptions::Assign(const TMishapModuleOptions* source) {
    if (!source)
        throw classlib::EConvertError("Impossible to assign nil as TMishapModuleOptions.");
    InternalLog("TMishapModuleOptions.Assign", {TLogArg::Object("TMishapModuleOptions")});
    if (source == this)
        return;
    const TMishapModuleOptions& s = *source;
    DisableSharedDataWrite();
    // The destructor ends the bracket even when copying a string throws; otherwise later changes
    // to this object would stay unsaved.
    struct Bracket {
        TMishapModuleOptions* o;
        ~Bracket() {
            o->EnableSharedDataWrite();
            o->SaveToSharedData();
        }
    } bracket{this};
    SetExceptionClassName(s.ExceptionClassName);
    SetExceptionMessage(s.ExceptionMessage);
    for (size_t i = 0; i < kMessageTypeCount; ++i)
        SetCustomizedTexts(static_cast<int>(i), s.CustomizedTexts[i]);
    SetSMTPFrom(s.SMTPFrom);
    SetSMTPHost(s.SMTPHost);
    SetSMTPUserID(s.SMTPUserID);
    SetSMTPPassword(s.SMTPPassword);
    SetSMTPPort(s.SMTPPort);
    SetTerminateBtnOperation(s.TerminateBtnOperation);
    SetFreezeActivate(s.FreezeActivate);
    SetFreezeTimeout(s.FreezeTimeout);
    SetFreezeMessage(s.FreezeMessage);
    SetMishapLogLook(s.MishapLogLook);
    SetShowOptions(s.ShowOptions);
    SetActivateLog(s.ActivateLog);
    SetActivateHandle(s.ActivateHandle);
    SetShowExceptionDialog(s.ShowExceptionDialog);
    SetAppendLogs(s.AppendLogs);
    SetAttachScreenshot(s.AttachScreenshot);
    SetSMTPShowDialog(s.SMTPShowDialog);
    SetShowTerminateBtn(s.ShowTerminateBtn);
    SetSaveLogFile(s.SaveLogFile);
    SetSendEntireLog(s.SendEntireLog);
    SetLogOptions(s.LogOptions);
    SetForegroundTab(s.ForegroundTab);
    SetErrorsNumberToSave(s.ErrorsNumberToSave);
    SetErrorsNumberToShowTerminateBtn(s.ErrorsNumberToShowTerminateBtn);
    SetOutputPath(s.OutputPath);
    SetEMailAddresses(s.EMailAddresses);
    SetEMailSubject(s.EMailSubject);
    SetEMailMessage(s.EMailMessage);
    SetEMailSendOptions(s.EMailSendOptions);
}

// Writes the layout that readStream expects from version 450 on, field by field in the same order.
// No version is written here: it belongs to the header around the stream, so a reader must get it
// from there.
void TMishapModuleOptions::SaveToStream(faultlog::TByteWriter& w) const {
    InternalLog("TMishapModuleOptions.SaveToStream");
    auto s = [&w](const std::string& text) { faultlog::WriteCodedString(w, text); };
    for (uint8_t b : {uint8_t(ActivateLog), uint8_t(ActivateHandle), LogOptions,
                      uint8_t(ShowExceptionDialog), uint8_t(AppendLogs), uint8_t(SendEntireLog),
                      uint8_t(AttachScreenshot), uint8_t(SMTPShowDialog), uint8_t(SaveLogFile),
                      ForegroundTab, uint8_t(MishapLogLook), uint8_t(FreezeActivate)})
        w.U8(b);
    w.I32(FreezeTimeout);
    s(FreezeMessage);
    s(SMTPFrom);
    s(SMTPHost);
    w.U16(SMTPPort);
    s(SMTPUserID);
    s(SMTPPassword);
    w.U8(TerminateBtnOperation);
    w.U8(ShowTerminateBtn);
    w.I32(ErrorsNumberToSave);
    w.I32(ErrorsNumberToShowTerminateBtn);
    s(EMailAddresses);
    s(EMailSubject);
    w.U8(EMailSendOptions);
    w.U32(ShowOptions);
    s(OutputPath);
    // The two lists are written as pairs even when their lengths differ: three names and two
    // messages give three pairs, the last with an empty message.
    const size_t count = std::max(ExceptionClassName.size(), ExceptionMessage.size());
    w.U32(static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; ++i) {
        s(i < ExceptionClassName.size() ? ExceptionClassName[i] : std::string());
        s(i < ExceptionMessage.size() ? ExceptionMessage[i] : std::string());
    }
    s(EMailMessage);
    for (const std::string& text : CustomizedTexts)
        s(text);
}

std::vector<uint8_t> TMishapModuleOptions::StreamBytes() const {
    faultlog::TByteWriter w;
    SaveToStream(w);
    return w.Take();
}

// The fields are written while the stream is being read, so a stream cut halfway leaves a mixture;
// the defaults then replace all of it, and earlier settings are not restored. On success `stream`
// stands just behind the options, where ParseOldModuleData goes on with the debug data.
bool TMishapModuleOptions::LoadFromStream(faultlog::TByteReader& stream, uint16_t version) {
    InternalLog("TMishapModuleOptions.LoadFromStream", {static_cast<int>(version)}, 2);
    DisableSharedDataWrite();
    const bool complete = readStream(stream, version);
    if (!complete)
        SetToDefaultOptions();
    EnableSharedDataWrite();
    SaveToSharedData();
    InternalLog("TMishapModuleOptions.LoadFromStream=", {complete}, -2);
    return complete;
}

// Each read names what it needs; a stream that ends early is not taken.
bool TMishapModuleOptions::readStream(faultlog::TByteReader& r, uint16_t v) {
    // These helpers return false when a read fails. In the || chains below the operands run left
    // to right and stop at the first failure, so their order is the stream's order and must not be
    // changed. Fields that a version lacks keep the value they had before the call.
    auto b = [&r](bool& value) { return r.Bool(value); };
    auto u8 = [&r](uint8_t& value) { return r.U8(value); };
    auto s = [&r](std::string& text) { return readWholeCodedString(r, text); };
    if (!b(ActivateLog) || !b(ActivateHandle) || !u8(LogOptions) || !b(ShowExceptionDialog) ||
        !b(AppendLogs))
        return false;
    // Before 450 the stored flag has the opposite meaning: a stored true becomes false here.
    if (v < 450)
        ShowExceptionDialog = !ShowExceptionDialog;
    if (v >= 450 && (!b(SendEntireLog) || !b(AttachScreenshot) || !b(SMTPShowDialog)))
        return false;
    if (v > 400 && (!b(SaveLogFile) || !u8(ForegroundTab)))
        return false;
    if (v > 402 && !b(MishapLogLook))
        return false;
    if (v >= 420) {
        if (!b(FreezeActivate) || !r.I32(FreezeTimeout) || !s(FreezeMessage))
            return false;
        // Versions 420 and 421 hold the timeout in units a thousand times smaller: 60000 becomes
        // 60, the same as the default.
        if (v < 422)
            FreezeTimeout /= 1000;
        if (v >= 450 && !s(SMTPFrom))
            return false;
        if (!s(SMTPHost))
            return false;
    }
    if (v >= 450 && !r.U16(SMTPPort))
        return false;
    if (v > 420 && (!s(SMTPUserID) || !s(SMTPPassword) || !u8(TerminateBtnOperation)))
        return false;
    if (!b(ShowTerminateBtn) || !r.I32(ErrorsNumberToSave) ||
        !r.I32(ErrorsNumberToShowTerminateBtn) || !s(EMailAddresses) || !s(EMailSubject) ||
        !u8(EMailSendOptions))
        return false;
    // Older values only tell sending from not sending here; the way of sending follows from the
    // host, an empty one meaning the mail program and any other the SMTP client.
    if (v < 450 && EMailSendOptions != faultlog::esoNoSend)
        EMailSendOptions = SMTPHost.empty() ? faultlog::esoEmailClient : faultlog::esoSMTPClient;
    // Layouts before 450 have one more byte at this place; its value is dropped, but it must be
    // passed to reach OutputPath.
    if (!r.U32(ShowOptions) || (v < 450 && !r.Skip(1)) || !s(OutputPath))
        return false;
    ExceptionClassName.clear();
    ExceptionMessage.clear();
    uint32_t count = 0;
    // Each pair takes at least 8 bytes, a 4-byte count for each of its two strings. With 80 bytes
    // left at most 10 pairs can follow, so a larger count is refused before the loop starts.
    if (!r.U32(count) || count > r.Left() / 8)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        std::string name, message;
        if (!s(name) || !s(message))
            return false;
        ExceptionClassName.push_back(std::move(name));
        ExceptionMessage.push_back(std::move(message));
    }
    if (!s(EMailMessage))
        return false;
    // Texts the version does not hold are passed over without reading, and so keep what they had,
    // in a new object the default text.
    for (int id = 0; id < static_cast<int>(kMessageTypeCount); ++id)
        if (OldLayoutHasText(v, id) && !s(CustomizedTexts[static_cast<size_t>(id)]))
            return false;
    return true;
}

} // namespace faultlog_config
