// The upload channels of the send dispatch against loopback peers: what reaches the server
// (names, login, port from the options), what the send dialog is told, and the library error
// a failure leaves.
#include "faultlog/core/library_errors.h"
#include "faultlog/core/options.h"
#include "faultlog/editor-build/http_connection.h"
#include "faultlog/editor-build/tests/http_peer.h"
#include "faultlog/editor-build/web_upload.h"

#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>

namespace web_upload_test {

using namespace faultlog;
using http_peer::THttpPeer;
using http_peer::TRequest;

// Code -1 stands for the missing library, and its fixed sentence replaces the text passed in. With
// other codes the text goes in brackets, which are left out when there is none.
TEST(WebUploadTest, ErrorTexts) {
    EXPECT_EQ(UploadErrorText("HTTP", 404, "Not Found"), "HTTP error code: 404 (Not Found)");
    EXPECT_EQ(UploadErrorText("FTP", -1, "ignored"),
              "FTP error code: -1 - Cannot find the \"wininet.dll\" library.");
    EXPECT_EQ(UploadErrorText("HTTPS", 12029, ""), "HTTPS error code: 12029");
}

TEST(WebUploadTest, HttpChannelSendsTheArchiveAndReports) {
    QTemporaryDir dir;
    const std::string archive = dir.path().toStdString() + "/BugReport.zip";
    std::ofstream(archive, std::ios::binary) << "PK-archive";
    // One peer serves both outcomes: a request line holding "/fail" gets a 403, the rest a 200.
    THttpPeer peer([](const TRequest& r, int) {
        return r.Line.find("/fail") != std::string::npos ? THttpPeer::Answer("403 Forbidden", "")
                                                         : THttpPeer::Answer("200 OK", "");
    });
    TMishapModuleOptions o("");
    o.WebUploadKind = 1;
    // The address's port, user and password give way to the options' own.
    o.WebServerAddress = "http://x:y@127.0.0.1/cgi/upload.php?a=1";
    o.WebServerPort = peer.Port();
    o.WebLogin = "ann";
    o.WebLoginPassword = "pw";
    std::vector<std::string> log;
    TWebSendContext context;
    context.AttachmentName = [](const std::string&) { return std::string("BugReport__PC.zip"); };
    context.ShowSendStatus = [&](int id) { log.push_back("text " + std::to_string(id)); };
    context.SetSendProgress = [&](int p) { log.push_back("at " + std::to_string(p)); };
    context.CloseSendDialog = [&] { log.push_back("close"); };
    // The last error is shared state that outlives a call, so it is cleared first for the eeNone
    // check to speak of this send.
    ClearLastMishapLogError();
    // The second file does not exist, and the upload must still succeed without it.
    ASSERT_TRUE(SendByUpload(o, {archive, dir.path().toStdString() + "/missing.png"}, context))
        << GetLastMishapLogErrorMsg();
    EXPECT_EQ(GetLastMishapLogErrorCode(), eeNone);
    const TRequest r = peer.Requests().at(0);
    EXPECT_EQ(r.Line, "POST /cgi/upload.php?a=1 HTTP/1.1");
    // Basic authentication carries the base64 form of "ann:pw", the options' login, not the "x:y"
    // in the address.
    EXPECT_EQ(r.Header("Authorization"), "Basic YW5uOnB3");
    // The file name comes from the AttachmentName hook, not from the path on disk.
    EXPECT_NE(r.Body.find("name=\"mh_upload_file_0\"; filename=\"BugReport__PC.zip\";\r\n"
                          "Content-Type: application/octet-stream\r\n\r\nPK-archive\r\n"),
              std::string::npos);
    EXPECT_EQ(r.Body.find("mh_upload_file_1"), std::string::npos);
    // The whole sequence is compared, so an extra, missing or reordered call to the hooks fails.
    const std::vector<std::string> expected{"at 0",     "text 114", "text 115",
                                            "text 116", "at 100",   "close"};
    EXPECT_EQ(log, expected);

    o.WebUploadKind = 2; // HTTPS to a plain server fails
    // An empty context has no hooks set, so the sending must work without them.
    EXPECT_FALSE(SendByUpload(o, {archive}, {}));
    EXPECT_EQ(GetLastMishapLogErrorCode(), eeWebHTTPSError);
    // rfind with position 0 tests for a prefix; the number after it is left open.
    EXPECT_EQ(GetLastMishapLogErrorMsg().rfind("HTTPS error code: ", 0), 0u);

    // Without a port in the options the address's own is taken.
    o.WebUploadKind = 1;
    o.WebServerAddress = "http://127.0.0.1:" + std::to_string(peer.Port()) + "/cgi/up.php";
    o.WebServerPort = 0;
    ASSERT_TRUE(SendByUpload(o, {archive}, {})) << GetLastMishapLogErrorMsg();
    EXPECT_EQ(peer.Requests().back().Line, "POST /cgi/up.php HTTP/1.1");

    o.WebServerPort = peer.Port();
    o.WebServerAddress = "http://127.0.0.1/fail";
    EXPECT_FALSE(SendByUpload(o, {archive}, {}));
    // Nothing cleared the HTTPS error in between, so this also shows that a new failure replaces
    // the old one.
    EXPECT_EQ(GetLastMishapLogErrorCode(), eeWebHTTPError);
    EXPECT_EQ(GetLastMishapLogErrorMsg(), "HTTP error code: 403 (Forbidden)");

    SetWinInetMissing(true);
    o.WebUploadKind = 3;
    EXPECT_FALSE(SendByUpload(o, {archive}, {}));
    // Set back right after the send, since the switch is global; the error it caused stays stored
    // for the checks below.
    SetWinInetMissing(false);
    EXPECT_EQ(GetLastMishapLogErrorCode(), eeWebFTPError);
    EXPECT_EQ(GetLastMishapLogErrorMsg(),
              "FTP error code: -1 - Cannot find the \"wininet.dll\" library.");
    // Leaves no error behind for tests that run later.
    ClearLastMishapLogError();
}

} // namespace web_upload_test
