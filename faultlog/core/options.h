#pragma once
// The exception-handling options of one module: what happens when an exception reaches the
// library (log, dialog, sending, termination), how the report looks, where files go, the
// settings of every sending channel, the exception filters and the 158 customizable texts.
// The module data carries them as the options stream, which is read here in the layout of every
// older version as well.
#include "faultlog/core/byte_stream.h"
#include "faultlog/core/class_tests.h"
#include "faultlog/core/default_texts.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace faultlog {

class TMishapModuleOptions;

// Text ids of the customizable texts that the core itself reads.
enum TTextId : int {
    txtInformation = 0,
    txtQuestion = 1,
    txtError = 2,
    txtMemoryLeak = 105,
    txtMultiFree = 154,
    txtMemoryOverrun = 155,
    txtFrozen = 156,
};

enum TEmailSendOptions : uint8_t {
    esoNoSend = 0,
    esoEmailClient = 1,
    esoSMTPClient = 2,
    esoSMTPServer = 3
};

// LogOptions bits.
enum : uint8_t {
    loNoDuplicateErrors = 0x01,
    loAppendReproduceText = 0x02,
    loDeleteLogAtVersionChange = 0x04,
    loAddComputerNameToLogFile = 0x08,
    loSaveModulesAndProcesses = 0x10,
    loSaveAssemblerAndCPU = 0x20,
};

// SendFlags bits.
enum : uint16_t {
    sndShowProgress = 0x0001,
    sndShowOutcome = 0x0002,
    sndSendEntireLog = 0x0004,
    sndSendXmlLogCopy = 0x0008,
    sndSendScreenshot = 0x0010,
    sndScreenshotActiveWindowOnly = 0x0020,
    sndSendLastHtmlPage = 0x0040,
    sndSendInThread = 0x0080,
    sndAddDateInFileName = 0x0100,
    sndAddComputerNameInFileName = 0x0200,
};

// An exception filter: a packed record of 13 bytes in the options stream.
struct TMishapExceptionFilter {
    bool Active = true;
    std::string ExceptionClassName;
    std::string ExceptionMessage;
    uint8_t ScopeKind = 0;   // 0 every exception, 1 handled ones only, 2 unhandled ones only
    uint8_t DialogKind = 0;  // 0 none, 1 the options' DialogStyle, 2 box, 3 classic, 4 detailed
    uint8_t HandlerKind = 0; // 2 is the library's full handling
    uint8_t ActionKind = 0;

    bool operator==(const TMishapExceptionFilter&) const = default;
};

class TMishapExceptionsFilters {
public:
    explicit TMishapExceptionsFilters(TMishapModuleOptions* owner) : owner_(owner) {}
    TMishapExceptionsFilters(const TMishapExceptionsFilters&) = delete;
    TMishapExceptionsFilters& operator=(const TMishapExceptionsFilters&) = delete;

    // Each change ends with the owner's SaveToSharedData.
    void Add(TMishapExceptionFilter filter);
    void Delete(size_t index);
    void Clear();
    // Clears this list and appends a copy of every filter of `source`.
    void Assign(const TMishapExceptionsFilters& source);

    size_t Count() const { return items_.size(); }
    const TMishapExceptionFilter& Items(size_t index) const { return items_.at(index); }

    // Index of the first active filter that takes the exception, or -1. `handled` is whether the
    // program caught it; the scope test uses it.
    int IndexOfMatch(const TObjectRef& exception, bool handled) const;

private:
    TMishapModuleOptions* owner_;
    std::vector<TMishapExceptionFilter> items_;
};

using TCustomizedTexts = std::array<std::string, kCustomizedTextCount>;
using TShowOptions = std::array<uint8_t, 6>;

#define MH_OPTION_SETTER(Type, Name)                                                               \
    void Set##Name(const Type& value) {                                                            \
        Name = value;                                                                              \
        SaveToSharedData();                                                                        \
    }

class TMishapModuleOptions {
public:
    // The options of the module file `moduleName`, at their defaults. The module handle is that
    // of the loaded module of that name (0 when none is loaded or the name is empty).
    explicit TMishapModuleOptions(const std::string& moduleName);
    virtual ~TMishapModuleOptions();
    TMishapModuleOptions(const TMishapModuleOptions&) = delete;
    TMishapModuleOptions& operator=(const TMishapModuleOptions&) = delete;

    // Fields, in declared order.
    int32_t UpdateCount = 0;
    std::string SMTPFrom;
    std::string SMTPHost;
    std::string SMTPUserID;
    std::string SMTPPassword;
    uint16_t SMTPPort = 25;
    std::string ProxyAddress;
    std::string ProxyLogin;
    std::string ProxyLoginPassword;
    uint16_t ProxyServerPort = 8080;
    std::string TrackerLogin;
    std::string TrackerLoginPassword;
    std::string TrackerAssignee;
    std::string TrackerProjectName;
    std::string TrackerCategoryName;
    std::string TrackerTrialCode;
    std::string ArchivePassword;
    std::string AuxText1, AuxText2, AuxText3;
    uint8_t BuildFlags = 1;
    uint8_t TerminateBtnOperation = 2; // 0 none, 1 terminate, 2 restart
    bool FreezeActivate = false;
    int32_t FreezeTimeout = 60; // seconds
    std::string ModuleName;
    uintptr_t ModuleHandle = 0; // load base of the module
    TShowOptions ShowOptions{};
    uint8_t DialogStyle = 2; // 0 none, 1 message box, 2 classic, 3 detailed
    TMishapExceptionsFilters ExceptionFilterList{this};
    TCustomizedTexts CustomizedTexts;
    std::string TextsLanguage;
    bool ActivateLog = false;
    bool ActivateHandle = true;
    bool AppendLogs = false;
    bool SaveLogFile = true;
    uint8_t LogOptions = 0x30;
    uint16_t SendFlags = 0x0051;
    uint8_t ForegroundTab = 0;
    int32_t ErrorsNumberToSave = 32;
    int32_t ErrorsNumberToShowTerminateBtn = 3;
    std::string OutputPath;
    std::string EMailAddresses;
    std::string EMailSubject;
    std::string EMailMessage;
    uint8_t EMailSendOptions = esoNoSend;
    uint8_t WebUploadKind = 0; // 0 none, 1 HTTP, 2 HTTPS, 3 FTP, 4 Bugzilla, 5 FogBugz, 6 Mantis
    std::string ExtraAttachments;
    uint16_t DialogFlags = 0x018F;
    int32_t DialogAutoCloseSeconds = 0;
    std::string SupportPageAddress;
    std::string WebPageTemplate;
    uint8_t CrashLimitAction = 2; // 0 off, 1 terminate, 2 restart
    int32_t CrashLimitCount = 10;
    int32_t CrashLimitMinutes = 1;
    uint8_t CallStackFlags = 0x0F;
    uint16_t BehaviourFlags = 0x0058;
    uint8_t LeakFlags = 0x1E;
    std::string WebServerAddress;
    int32_t WebServerPort = 0;
    std::string WebLoginPassword;
    std::string WebLogin;
    std::string ReproduceText;
    bool Active = true;

    // Virtual operations, in slot order.
    virtual void SetActive(bool value);
    virtual void SetFreezeActivate(bool value);
    // Copies every option but Active, ModuleName and ModuleHandle. A nil source raises the class
    // library's conversion error; assigning an object to itself does nothing.
    virtual void Assign(const TMishapModuleOptions* source);
    virtual void SetToDefaultOptions();
    // Always the current layout.
    virtual void SaveToStream(TByteWriter& stream) const;
    // Raises the class library's stream error when the file cannot be written.
    virtual void SaveToFile(const std::string& fileName) const;
    // Reads the layout of LastMishapVersion.
    virtual void LoadFromStream(TByteReader& stream);
    // Raises the class library's stream error when the file cannot be read.
    virtual void LoadFromFile(const std::string& fileName);
    virtual void StoreSharedData() {}
    virtual void LoadSharedData() {}

    // Reads the layout of `version` (and sets LastMishapVersion to it).
    void LoadFromStream(TByteReader& stream, uint16_t version);
    std::vector<uint8_t> StreamBytes() const;

    void DisableSharedDataWrite() { ++UpdateCount; }
    void EnableSharedDataWrite() { --UpdateCount; }
    // Publishes the options of the running module when no bulk change is under way.
    void SaveToSharedData();

    // The text of that id with its variables expanded; empty for an unknown id.
    std::string GetCustomizedTexts(int id) const;
    void SetCustomizedTexts(int id, const std::string& text);

    // Where a file of the library goes: OutputPath when it names a ".mhf" file, else the file
    // part of `fileName` in OutputPath (or in the folder of `fileName`). The folder is created;
    // a place that cannot be written moves into the library's per-user folder.
    std::string OutputFile(const std::string& fileName) const;
    // The log file: `fileName` (else the module's name without ".vshost") with the extension
    // ".mhf", through OutputFile; with LogOptions 0x08 the computer name is added to the name.
    std::string OutputLogFile(const std::string& fileName) const;

    void SetErrorsNumberToSave(int32_t value);

    MH_OPTION_SETTER(std::string, SMTPFrom)
    MH_OPTION_SETTER(std::string, SMTPHost)
    MH_OPTION_SETTER(std::string, SMTPUserID)
    MH_OPTION_SETTER(std::string, SMTPPassword)
    MH_OPTION_SETTER(uint16_t, SMTPPort)
    MH_OPTION_SETTER(std::string, ProxyAddress)
    MH_OPTION_SETTER(std::string, ProxyLogin)
    MH_OPTION_SETTER(std::string, ProxyLoginPassword)
    MH_OPTION_SETTER(uint16_t, ProxyServerPort)
    MH_OPTION_SETTER(std::string, TrackerLogin)
    MH_OPTION_SETTER(std::string, TrackerLoginPassword)
    MH_OPTION_SETTER(std::string, TrackerAssignee)
    MH_OPTION_SETTER(std::string, TrackerProjectName)
    MH_OPTION_SETTER(std::string, TrackerCategoryName)
    MH_OPTION_SETTER(std::string, TrackerTrialCode)
    MH_OPTION_SETTER(std::string, ArchivePassword)
    MH_OPTION_SETTER(std::string, AuxText1)
    MH_OPTION_SETTER(std::string, AuxText2)
    MH_OPTION_SETTER(std::string, AuxText3)
    MH_OPTION_SETTER(uint8_t, BuildFlags)
    MH_OPTION_SETTER(uint8_t, TerminateBtnOperation)
    MH_OPTION_SETTER(int32_t, FreezeTimeout)
    MH_OPTION_SETTER(TShowOptions, ShowOptions)
    MH_OPTION_SETTER(uint8_t, DialogStyle)
    MH_OPTION_SETTER(std::string, TextsLanguage)
    MH_OPTION_SETTER(bool, ActivateLog)
    MH_OPTION_SETTER(bool, ActivateHandle)
    MH_OPTION_SETTER(bool, AppendLogs)
    MH_OPTION_SETTER(bool, SaveLogFile)
    MH_OPTION_SETTER(uint8_t, LogOptions)
    MH_OPTION_SETTER(uint16_t, SendFlags)
    MH_OPTION_SETTER(uint8_t, ForegroundTab)
    MH_OPTION_SETTER(int32_t, ErrorsNumberToShowTerminateBtn)
    MH_OPTION_SETTER(std::string, OutputPath)
    MH_OPTION_SETTER(std::string, EMailAddresses)
    MH_OPTION_SETTER(std::string, EMailSubject)
    MH_OPTION_SETTER(std::string, EMailMessage)
    MH_OPTION_SETTER(uint8_t, EMailSendOptions)
    MH_OPTION_SETTER(uint8_t, WebUploadKind)
    MH_OPTION_SETTER(std::string, ExtraAttachments)
    MH_OPTION_SETTER(uint16_t, DialogFlags)
    MH_OPTION_SETTER(int32_t, DialogAutoCloseSeconds)
    MH_OPTION_SETTER(std::string, SupportPageAddress)
    MH_OPTION_SETTER(std::string, WebPageTemplate)
    MH_OPTION_SETTER(uint8_t, CrashLimitAction)
    MH_OPTION_SETTER(int32_t, CrashLimitCount)
    MH_OPTION_SETTER(int32_t, CrashLimitMinutes)
    MH_OPTION_SETTER(uint8_t, CallStackFlags)
    MH_OPTION_SETTER(uint16_t, BehaviourFlags)
    MH_OPTION_SETTER(std::string, WebServerAddress)
    MH_OPTION_SETTER(int32_t, WebServerPort)
    MH_OPTION_SETTER(std::string, WebLoginPassword)
    MH_OPTION_SETTER(std::string, WebLogin)

    bool ShowOption(int bit) const {
        return bit >= 0 && bit < 48 && (ShowOptions[bit / 8] >> (bit % 8) & 1);
    }
};

#undef MH_OPTION_SETTER

// The placeholder sender of SMTP mail.
inline constexpr char kDefaultSMTPFrom[] = "mishaplog@localhost";

// The handle of the module that runs this code: the module whose options it publishes.
uintptr_t RunningModuleHandle();
// The handle of the loaded module of that file name (full path, or file name alone); 0 if none.
uintptr_t ModuleHandleOf(const std::string& moduleName);

// The strings of the options stream: a uint32 count, then the bytes XOR 0x62. A text longer
// than one character whose first CR LF ends it loses that CR LF.
void WriteCodedString(TByteWriter& stream, const std::string& text);
// A count of 0 or less gives the empty string, a count beyond the end what is left. At the end
// of the data the first form gives the empty string, the second leaves `text` and says false.
std::string ReadCodedString(TByteReader& stream);
bool ReadCodedString(TByteReader& stream, std::string& text);

// The ShowOptions conversions of older layouts: runs of set bits inserted into the bit text.
TShowOptions ConvertShowOptionsRuleA(const TShowOptions& old);
TShowOptions ConvertShowOptionsRuleB(const TShowOptions& old);

// Whether a layout of `version` carries text `id`, and how many texts it carries.
bool LayoutHasText(uint16_t version, int id);
int LayoutTextCount(uint16_t version);

} // namespace faultlog
