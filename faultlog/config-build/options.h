#pragma once
// The options of one module in the older build: a smaller record than the core's, 71 texts, two
// paired filter lists, and its own options stream (layout word 454), read in the layout of every
// version before it.
#include "faultlog/core/byte_stream.h"
#include "faultlog/core/options.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace faultlog_config {

// The layout word of this build's module data and options stream.
inline constexpr uint16_t MishapLogCurrentVersion = 454;

inline constexpr size_t kMessageTypeCount = 71;
extern const std::array<const char*, kMessageTypeCount> kDefaultMessageTexts;

enum TMessageType : int {
    mtInformationMsgCaption = 0,
    mtQuestionMsgCaption = 1,
    mtDialog_Caption = 2,
    mtDialog_ErrorMsgCaption = 3,
    mtDialog_GeneralCaption = 4,
    mtDialog_CallStackCaption = 6,
    mtDialog_ModulesCaption = 8,
    mtDialog_CPUCaption = 10,
    mtDialog_OKButtonCaption = 12,
    mtDialog_TerminateButtonCaption = 13,
    mtDialog_RestartButtonCaption = 14,
    mtDialog_DetailsButtonCaption = 15,
    mtSMTPDialog_Caption = 53,
    mtSMTPDialog_Message = 54,
    mtSMTPDialog_Resolving = 55,
    mtSMTPDialog_Connecting = 56,
    mtSMTPDialog_Connected = 57,
    mtSMTPDialog_Sending = 58,
    mtReproduceDialog_Caption = 59,
    mtCPU_MemoryDump = 70,
};

enum TTerminateBtnOperation : uint8_t { tbTerminate = 0, tbRestart = 1 };
enum TForegroundType : uint8_t { ftGeneral = 0, ftCallStack = 1, ftModules = 2, ftCPU = 3 };
// LogOptions bits.
enum : uint8_t { loNoDuplicateErrors = 0x01, loAppendReproduceText = 0x02 };
enum TLoadType : uint8_t { ltLoadModuleOptions, ltLoadDefaultOptions };
enum TModuleType : uint8_t { mtUnknown, mtProgram, mtPackage, mtLibrary };

// TShowOption values: bit i shows value i.
enum TShowOption : int {
    AppStartDate,
    AppName,
    AppVersionNumber,
    AppParameters,
    ExcDate,
    ExcAddress,
    ExcModule,
    ExcType,
    ExcMessage,
    ActCtlsFormClass,
    ActCtlsFormText,
    ActCtlsControlClass,
    ActCtlsControlText,
    CmpName,
    CmpUser,
    CmpTotalMemory,
    CmpFreeMemory,
    CmpTotalDisk,
    CmpFreeDisk,
    OSType,
    OSBuildN,
    OSUpdate,
    OSLanguage
};

using TCustomizedTexts = std::array<std::string, kMessageTypeCount>;

#define MH_OLD_OPTION_SETTER(Type, Name)                                                           \
    void Set##Name(const Type& value) {                                                            \
        Name = value;                                                                              \
        SaveToSharedData();                                                                        \
    }

class TMishapModuleOptions {
public:
    TMishapModuleOptions(const std::string& moduleName, bool sharedData);
    virtual ~TMishapModuleOptions();
    TMishapModuleOptions(const TMishapModuleOptions&) = delete;
    TMishapModuleOptions& operator=(const TMishapModuleOptions&) = delete;

    // Fields, in declared order.
    bool SharedData = false;
    int32_t UpdateCount = 0;
    std::string SMTPFrom;
    std::string SMTPHost;
    std::string SMTPUserID;
    std::string SMTPPassword;
    uint16_t SMTPPort = 25;
    uint8_t TerminateBtnOperation = tbRestart;
    bool FreezeActivate = false;
    int32_t FreezeTimeout = 60; // seconds
    std::string FreezeMessage;
    bool MishapLogLook = true;
    std::string ModuleName;
    uint32_t ShowOptions = 0xFFFFFFFF;
    // The filters: a class name and the message shown for it, paired by index.
    std::vector<std::string> ExceptionClassName;
    std::vector<std::string> ExceptionMessage;
    TCustomizedTexts CustomizedTexts;
    bool ActivateLog = true;
    bool ActivateHandle = true;
    bool ShowExceptionDialog = true;
    bool AppendLogs = false;
    bool AttachScreenshot = false;
    bool SMTPShowDialog = true;
    bool ShowTerminateBtn = true;
    bool SaveLogFile = true;
    bool SendEntireLog = false;
    uint8_t LogOptions = 0;
    uint8_t ForegroundTab = ftGeneral;
    int32_t ErrorsNumberToSave = 32;
    int32_t ErrorsNumberToShowTerminateBtn = 3;
    std::string OutputPath;
    std::string EMailAddresses;
    std::string EMailSubject;
    std::string EMailMessage;
    uint8_t EMailSendOptions = faultlog::esoNoSend;
    bool Active = true;

    // Virtual operations, in slot order.
    virtual void StoreSharedData() {}
    virtual void SetActive(bool value);
    virtual void SetFreezeActivate(bool value);
    // Copies the filters, the texts and every option (not Active or ModuleName). A nil source
    // raises the class library's conversion error.
    virtual void Assign(const TMishapModuleOptions* source);
    virtual void SetToDefaultOptions();
    virtual void SaveToStream(faultlog::TByteWriter& stream) const;
    // Reads the layout of `version`; false (and the defaults back) when the stream is cut short.
    virtual bool LoadFromStream(faultlog::TByteReader& stream, uint16_t version);

    std::vector<uint8_t> StreamBytes() const;

    void DisableSharedDataWrite() { ++UpdateCount; }
    void EnableSharedDataWrite() { --UpdateCount; }
    void SaveToSharedData();

    // The text of that id as stored (this build expands no variables); empty for an unknown id.
    std::string GetCustomizedTexts(int id) const;
    void SetCustomizedTexts(int id, const std::string& text);

    // The filter index whose class the exception's class or an ancestor bears, or -1.
    int IndexOfFilter(const faultlog::TObjectRef& exception) const;

    void SetErrorsNumberToSave(int32_t value);
    MH_OLD_OPTION_SETTER(std::string, SMTPFrom)
    MH_OLD_OPTION_SETTER(std::string, SMTPHost)
    MH_OLD_OPTION_SETTER(std::string, SMTPUserID)
    MH_OLD_OPTION_SETTER(std::string, SMTPPassword)
    MH_OLD_OPTION_SETTER(uint16_t, SMTPPort)
    MH_OLD_OPTION_SETTER(uint8_t, TerminateBtnOperation)
    MH_OLD_OPTION_SETTER(int32_t, FreezeTimeout)
    MH_OLD_OPTION_SETTER(std::string, FreezeMessage)
    MH_OLD_OPTION_SETTER(bool, MishapLogLook)
    MH_OLD_OPTION_SETTER(std::string, ModuleName)
    MH_OLD_OPTION_SETTER(uint32_t, ShowOptions)
    MH_OLD_OPTION_SETTER(std::vector<std::string>, ExceptionClassName)
    MH_OLD_OPTION_SETTER(std::vector<std::string>, ExceptionMessage)
    MH_OLD_OPTION_SETTER(bool, ActivateLog)
    MH_OLD_OPTION_SETTER(bool, ActivateHandle)
    MH_OLD_OPTION_SETTER(bool, ShowExceptionDialog)
    MH_OLD_OPTION_SETTER(bool, AppendLogs)
    MH_OLD_OPTION_SETTER(bool, AttachScreenshot)
    MH_OLD_OPTION_SETTER(bool, SMTPShowDialog)
    MH_OLD_OPTION_SETTER(bool, ShowTerminateBtn)
    MH_OLD_OPTION_SETTER(bool, SaveLogFile)
    MH_OLD_OPTION_SETTER(bool, SendEntireLog)
    MH_OLD_OPTION_SETTER(uint8_t, LogOptions)
    MH_OLD_OPTION_SETTER(uint8_t, ForegroundTab)
    MH_OLD_OPTION_SETTER(int32_t, ErrorsNumberToShowTerminateBtn)
    MH_OLD_OPTION_SETTER(std::string, OutputPath)
    MH_OLD_OPTION_SETTER(std::string, EMailAddresses)
    MH_OLD_OPTION_SETTER(std::string, EMailSubject)
    MH_OLD_OPTION_SETTER(std::string, EMailMessage)
    MH_OLD_OPTION_SETTER(uint8_t, EMailSendOptions)

    bool ShowOption(int bit) const { return bit >= 0 && bit < 32 && (ShowOptions >> bit & 1); }

private:
    bool readStream(faultlog::TByteReader& r, uint16_t v);
};

#undef MH_OLD_OPTION_SETTER

// Whether a stream of `version` carries text `id`.
bool OldLayoutHasText(uint16_t version, int id);

} // namespace faultlog_config
