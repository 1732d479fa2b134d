/*
 * Gives a module's options their defaults, copies them between objects, matches exceptions against
 * filters and works out where the log file goes. A change made through the setters here or the
 * filter list ends in SaveToSharedData, which publishes only for the running module and only while
 * writes are not suspended. SetToDefaultOptions and Assign suspend writes, change many fields and
 * publish once at the end. For the log, OutputLogFile chooses a name and OutputFile turns it into
 * a place that can be written where possible.
 */
#include "faultlog/core/options.h"

#include "classlib/format/errors.h"
#include "faultlog/core/paths.h"
#include "platform/process_info.h"
#include "platform/program_folder.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace faultlog {

uintptr_t RunningModuleHandle() {
    return platform::ownModuleBase();
}

// A name without a slash also matches the file part of a path: "libdemo.so" finds
// "/opt/app/libdemo.so", while "app/libdemo.so" would have to equal the whole path. The first
// match in the loader's order wins, and 0 means not loaded.
uintptr_t ModuleHandleOf(const std::string& moduleName) {
    if (moduleName.empty())
        return 0;
    const bool bareName = moduleName.find('/') == std::string::npos;
    for (const auto& m : platform::loadedModules()) {
        if (m.Path == moduleName || (bareName && ExtractFileName(m.Path) == moduleName))
            return m.Base;
    }
    return 0;
}

// ---- filters

void TMishapExceptionsFilters::Add(TMishapExceptionFilter filter) {
    items_.push_back(std::move(filter));
    owner_->SaveToSharedData();
}

void TMishapExceptionsFilters::Delete(size_t index) {
    if (index < items_.size())
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    // Publishes even when the index was out of range and nothing was erased.
    owner_->SaveToSharedData();
}

void TMishapExceptionsFilters::Clear() {
    items_.clear();
    owner_->SaveToSharedData();
}

// Assigning a list to itself has to stop here, since clearing the target would empty the source
// before it is copied.
void TMishapExceptionsFilters::Assign(const TMishapExceptionsFilters& source) {
    if (&source == this)
        return;
    items_.clear();
    for (const auto& f : source.items_)
        Add(f);
    // Add publishes after each filter, but with an empty source it never runs, and the cleared
    // list would otherwise stay unpublished.
    if (source.items_.empty())
        owner_->SaveToSharedData();
}

// The first active filter that fits wins, so the order of the list is the order of priority.
// Returns -1 when none fits.
int TMishapExceptionsFilters::IndexOfMatch(const TObjectRef& exception, bool handled) const {
    for (size_t i = 0; i < items_.size(); ++i) {
        const auto& f = items_[i];
        if (!f.Active)
            continue;
        // Scope 1 takes handled exceptions only and scope 2 unhandled ones only; any other value
        // takes both.
        if ((f.ScopeKind == 1 && !handled) || (f.ScopeKind == 2 && handled))
            continue;
        if (IsAParentStr(exception, f.ExceptionClassName))
            return static_cast<int>(i);
    }
    return -1;
}

// ---- options

TMishapModuleOptions::TMishapModuleOptions(const std::string& moduleName)
    : ModuleName(moduleName), ModuleHandle(ModuleHandleOf(moduleName)) {
    // ModuleHandle is already set at this point, so constructing options under the running
    // module's name publishes the defaults at once. An empty name gives handle 0, and such an
    // object publishes nothing.
    SetToDefaultOptions();
}

TMishapModuleOptions::~TMishapModuleOptions() {
    ++UpdateCount; // nothing is shared any more
}

void TMishapModuleOptions::SetActive(bool value) {
    Active = value;
    SaveToSharedData();
}

void TMishapModuleOptions::SetFreezeActivate(bool value) {
    FreezeActivate = value;
    SaveToSharedData();
}

void TMishapModuleOptions::SetErrorsNumberToSave(int32_t value) {
    // Zero is stored as 1; negative values pass unchanged.
    ErrorsNumberToSave = value == 0 ? 1 : value;
    SaveToSharedData();
}

void TMishapModuleOptions::SaveToSharedData() {
    // Handle 0 means the module was not found among the loaded ones, so it must not match.
    // Suspensions are counted, and an inner resume does not publish while an outer one still
    // holds.
    if (UpdateCount <= 0 && ModuleHandle != 0 && ModuleHandle == RunningModuleHandle())
        StoreSharedData();
}

std::string TMishapModuleOptions::GetCustomizedTexts(int id) const {
    if (id < 0 || id >= static_cast<int>(kCustomizedTextCount))
        return {};
    // Variables are expanded on each read, and the stored text keeps them. Assign copies the
    // stored text for this reason, so a copy still expands them when it is used.
    return ExpandVariables(CustomizedTexts[static_cast<size_t>(id)]);
}

void TMishapModuleOptions::SetCustomizedTexts(int id, const std::string& text) {
    if (id < 0 || id >= static_cast<int>(kCustomizedTextCount))
        return;
    CustomizedTexts[static_cast<size_t>(id)] = text;
    SaveToSharedData();
}

void TMishapModuleOptions::SetToDefaultOptions() {
    // Clearing the filter list below calls SaveToSharedData on this object. Without the suspension
    // it would publish a set that is only half reset.
    DisableSharedDataWrite();
    SMTPFrom = kDefaultSMTPFrom;
    SMTPHost.clear();
    SMTPUserID.clear();
    SMTPPassword.clear();
    SMTPPort = 25;
    ProxyAddress.clear();
    ProxyLogin.clear();
    ProxyLoginPassword.clear();
    ProxyServerPort = 8080;
    TrackerLogin.clear();
    TrackerLoginPassword.clear();
    TrackerAssignee.clear();
    TrackerProjectName.clear();
    TrackerCategoryName.clear();
    TrackerTrialCode.clear();
    ArchivePassword.clear();
    AuxText1.clear();
    AuxText2.clear();
    AuxText3.clear();
    BuildFlags = 1;
    TerminateBtnOperation = 2;
    FreezeActivate = false;
    FreezeTimeout = 60;
    ShowOptions.fill(0xFF);
    DialogStyle = 2;
    ExceptionFilterList.Clear();
    for (size_t i = 0; i < kCustomizedTextCount; ++i)
        CustomizedTexts[i] = kDefaultTexts[i];
    TextsLanguage = "English";
    ActivateLog = false;
    ActivateHandle = true;
    AppendLogs = false;
    SaveLogFile = true;
    LogOptions = 0x30;
    SendFlags = 0x0051;
    ForegroundTab = 0;
    ErrorsNumberToSave = 32;
    ErrorsNumberToShowTerminateBtn = 3;
    OutputPath.clear();
    EMailAddresses.clear();
    EMailSubject.clear();
    EMailMessage.clear();
    EMailSendOptions = esoNoSend;
    WebUploadKind = 0;
    ExtraAttachments.clear();
    DialogFlags = 0x018F;
    DialogAutoCloseSeconds = 0;
    SupportPageAddress.clear();
    WebPageTemplate = kDefaultWebPageTemplate;
    CrashLimitAction = 2;
    CrashLimitCount = 10;
    CrashLimitMinutes = 1;
    CallStackFlags = 0x0F;
    BehaviourFlags = 0x0058;
    LeakFlags = 0x1E;
    WebServerAddress.clear();
    WebServerPort = 0;
    WebLoginPassword.clear();
    WebLogin.clear();
    ReproduceText.clear();
    // Writes must be resumed before the save, which does nothing while they are suspended. If a
    // caller holds its own suspension, the defaults stay unpublished until it saves.
    EnableSharedDataWrite();
    SaveToSharedData();
}

// ModuleName and ModuleHandle are not copied, so the target keeps its identity and publishes, or
// does not, according to its own module. A null source throws before anything is changed.
void TMishapModuleOptions::Assign(const TMishapModuleOptions* source) {
    if (!source)
        throw classlib::EConvertError("Impossible to assign nil as TMishapModuleOptions.");
    if (source == this)
        return;
    const auto& s = *source;
    // Setters such as SetFreezeActivate each publish, so writes are suspended for the whole copy.
    // The bracket's destructor resumes them on return and also when a setter throws; otherwise the
    // object would stay silent for good.
    DisableSharedDataWrite();
    struct Bracket {
        TMishapModuleOptions* o;
        ~Bracket() {
            o->EnableSharedDataWrite();
            o->SaveToSharedData();
        }
    } bracket{this};
    ExceptionFilterList.Assign(s.ExceptionFilterList);
    for (size_t i = 0; i < kCustomizedTextCount; ++i)
        SetCustomizedTexts(static_cast<int>(i), s.CustomizedTexts[i]);
    SetTextsLanguage(s.TextsLanguage);
    SetActivateLog(s.ActivateLog);
    SetSaveLogFile(s.SaveLogFile);
    SetFreezeActivate(s.FreezeActivate);
    SetFreezeTimeout(s.FreezeTimeout);
    SetSMTPFrom(s.SMTPFrom);
    SetSMTPHost(s.SMTPHost);
    SetSMTPPort(s.SMTPPort);
    SetSMTPUserID(s.SMTPUserID);
    SetSMTPPassword(s.SMTPPassword);
    SetForegroundTab(s.ForegroundTab);
    SetActivateHandle(s.ActivateHandle);
    SetAppendLogs(s.AppendLogs);
    SetTerminateBtnOperation(s.TerminateBtnOperation);
    SetLogOptions(s.LogOptions);
    SetErrorsNumberToSave(s.ErrorsNumberToSave);
    SetErrorsNumberToShowTerminateBtn(s.ErrorsNumberToShowTerminateBtn);
    SetOutputPath(s.OutputPath);
    SetEMailAddresses(s.EMailAddresses);
    SetEMailSubject(s.EMailSubject);
    SetEMailMessage(s.EMailMessage);
    SetEMailSendOptions(s.EMailSendOptions);
    SetShowOptions(s.ShowOptions);
    SetWebUploadKind(s.WebUploadKind);
    SetWebServerAddress(s.WebServerAddress);
    SetWebLogin(s.WebLogin);
    SetWebLoginPassword(s.WebLoginPassword);
    SetWebServerPort(s.WebServerPort);
    SetSendFlags(s.SendFlags);
    SetExtraAttachments(s.ExtraAttachments);
    SetDialogFlags(s.DialogFlags);
    SetDialogAutoCloseSeconds(s.DialogAutoCloseSeconds);
    SetSupportPageAddress(s.SupportPageAddress);
    SetWebPageTemplate(s.WebPageTemplate);
    SetCallStackFlags(s.CallStackFlags);
    SetBehaviourFlags(s.BehaviourFlags);
    SetCrashLimitAction(s.CrashLimitAction);
    SetCrashLimitCount(s.CrashLimitCount);
    SetCrashLimitMinutes(s.CrashLimitMinutes);
    SetProxyAddress(s.ProxyAddress);
    SetProxyLogin(s.ProxyLogin);
    SetProxyLoginPassword(s.ProxyLoginPassword);
    SetProxyServerPort(s.ProxyServerPort);
    SetTrackerLogin(s.TrackerLogin);
    SetTrackerLoginPassword(s.TrackerLoginPassword);
    SetTrackerAssignee(s.TrackerAssignee);
    SetTrackerProjectName(s.TrackerProjectName);
    SetTrackerCategoryName(s.TrackerCategoryName);
    SetTrackerTrialCode(s.TrackerTrialCode);
    SetArchivePassword(s.ArchivePassword);
    SetAuxText1(s.AuxText1);
    SetAuxText2(s.AuxText2);
    SetAuxText3(s.AuxText3);
    SetBuildFlags(s.BuildFlags);
    SetDialogStyle(s.DialogStyle);
    // These two fields are assigned directly, and the save in the bracket's destructor publishes
    // them with the rest.
    LeakFlags = s.LeakFlags;
    ReproduceText = s.ReproduceText;
}

namespace {
bool isRunningProgram(const std::string& moduleFile) {
    if (moduleFile.empty())
        return false;
    std::error_code error;
    // Resolves links and dot parts, so a program named through a symbolic link still counts as the
    // running one. The weak form accepts a path whose last parts no longer exist. An error counts
    // as not the program.
    const auto module = std::filesystem::weakly_canonical(moduleFile, error);
    return !error && module == std::filesystem::path(platform::executablePath());
}
} // namespace

std::string TMishapModuleOptions::OutputFile(const std::string& fileName) const {
    std::string result;
    // OutputPath has two readings. Ending in .mhf, in any case of letters, it is the log file
    // itself and fileName is ignored. Otherwise it is a folder: "/var/log/app" with
    // "/opt/app/demo.mhf" gives "/var/log/app/demo.mhf". When empty, the folder of fileName is
    // used.
    std::string ext = ExtractFileExt(OutputPath);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (ext == ".mhf") {
        result = OutputPath;
    } else {
        const std::string folder =
            OutputPath.empty() ? ExtractFilePath(fileName) : IncludeTrailingSlash(OutputPath);
        result = folder + ExtractFileName(fileName);
    }
    ForceFolders(ExtractFilePath(result));
    // Programs share the library's folder: each keeps its log (and the archives kept beside it)
    // in a folder named after it.
    const std::string writable = WritablePath(result, true, false);
    if (!writable.empty())
        return writable;
    // Nowhere to write: the place the file would have gone, the user's folder where the
    // program's own is the installation's.
    const std::string expanded = ExpandVariables(result);
    if (platform::insideInstallation(expanded))
        return MishapLogFolder() + "/" + ProgramName() + "/" + ExtractFileName(expanded);
    // Reached only after no writable place was found, so the caller must expect that opening this
    // path can fail.
    return expanded;
}

// An empty fileName asks for the default log, named after ModuleName. A given name skips the
// choice of folder below and only has its extension changed.
std::string TMishapModuleOptions::OutputLogFile(const std::string& fileName) const {
    // Named after the program, not after the kernel's mark of its file removed meanwhile.
    std::string name =
        fileName.empty() ? platform::withoutDeletedMark(RemoveVshost(ModuleName)) : fileName;
    // Only the program's own log may lie beside its module. Another module's folder is the
    // system's (a library folder, which root may write): its log goes to the user's folder.
    if (fileName.empty() && OutputPath.empty() && !isRunningProgram(ModuleName))
        name = MishapLogFolder() + "/" + ProgramName() + "/" + ExtractFileName(name);
    // The extension is replaced, not added: "/opt/app/demo.bin" becomes "/opt/app/demo.mhf" before
    // OutputFile picks the folder.
    std::string path = OutputFile(ChangeFileExt(name, ".mhf"));
    if (LogOptions & loAddComputerNameToLogFile) {
        // At most 15 characters of the computer name are used, and characters unfit for a file
        // name become underscores; a slash would otherwise start a new folder.
        std::string computer = ComputerName().substr(0, 15);
        for (char& c : computer)
            if (std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos)
                c = '_';
        const std::string ext = ExtractFileExt(path);
        // The name goes between stem and extension: "/tmp/demo.mhf" on "build:01" gives
        // "/tmp/demo_build_01.mhf". This also applies when OutputPath names the file itself.
        path = path.substr(0, path.size() - ext.size()) + "_" + computer + ext;
    }
    return path;
}

} // namespace faultlog
