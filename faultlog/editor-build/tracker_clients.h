#pragma once
// The bug-tracker clients: each plays a person using the tracker's web pages. It logs in,
// searches for a bug that describes the same error (by the report's identifier), and files a
// new bug with the report archive or raises the repetition counter in the found bug's title.
// The pages are read with a few form readers; the forms go back with the values found.
#include "faultlog/editor-build/http_connection.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace faultlog {

// Outcomes of a client.
enum : uint8_t {
    toFiled = 0,
    toBugClosed = 1,
    toLoginFailed = 3,
    toSelectFailed = 4,
    toSearchFailed = 5,
    toInsertFailed = 6,
    toModifyFailed = 7,
};

// Form readers; names compare ignoring case. Nothing found gives no value.
std::optional<std::string> InputValue(const std::string& page, const std::string& name);
std::optional<std::string> TextAreaValue(const std::string& page, const std::string& name);
// The selected option's value (empty when none is selected) of the named select.
std::optional<std::string> SelectedValue(const std::string& page, const std::string& selectName);
std::optional<std::string> OptionValueByCaption(const std::string& page,
                                                const std::string& selectName,
                                                const std::string& caption);
// In lower case: the text after the n-th `marker` up to a blank, quote, "&", "<", ">" or "\".
std::string TextAfter(const std::string& page, const std::string& marker, int n);

struct TTrackerBug {
    std::string Version;
    std::string ExceptionClass;
    std::string Message;
    std::string BugIdentifier;
    std::string ServerAddress;
    std::string ProxyAddress;
    std::string Login;
    std::string Password;
    std::string Project;
    std::string Category;
    std::string Assignee;
    std::string AttachmentFile;
    // The handlers' fields, then "FogBugzTrialID", "MH_OSType", "MH_OSBuild", "MH_ReproduceText".
    std::vector<std::string> Fields;
};

using TConnectionClass = std::function<std::unique_ptr<THTTPConnectionBase>(
    const std::string& address, const std::string& proxyAddress)>;

class THTTPSendReport {
public:
    THTTPSendReport();
    virtual ~THTTPSendReport() = default;
    virtual uint8_t PostBug(const TTrackerBug& bug, THTTPResponse& response) = 0;

    TConnectionClass ConnectionClass;
};

class THTTPMantisSendReport : public THTTPSendReport {
public:
    uint8_t PostBug(const TTrackerBug& bug, THTTPResponse& response) override;
};
class THTTPBugzillaSendReport : public THTTPSendReport {
public:
    uint8_t PostBug(const TTrackerBug& bug, THTTPResponse& response) override;
};
class THTTPFogBugzSendReport : public THTTPSendReport {
public:
    uint8_t PostBug(const TTrackerBug& bug, THTTPResponse& response) override;
};

// The client of the upload kind (4 Bugzilla, 5 FogBugz, 6 Mantis); exceptions pass.
uint8_t SendTrackerReport(const TConnectionClass& connectionClass, uint8_t kind,
                          const TTrackerBug& bug, THTTPResponse& response);

constexpr int kSummaryCounterLimit = 9999;

} // namespace faultlog
