// The fault demonstration as a CGI program: behind a web server on loopback its failure answers
// the request with the error page and status 500, and the page it wrote before is kept for the
// report, whether the program writes it itself or through the C++ run time's file buffer.
#include "faultlog/core/web_pages.h"
#include "hook_support.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <regex>

namespace web_page_test {

using namespace faultlog;

namespace {

const QString demo = QString(KX_BINARY_DIR) + "/tests/faultdemo/kx_faultdemo";
const QString peerScript =
    QString(KX_SOURCE_DIR) + "/faultlog/editor-build/tests/hooks/cgi_peer.py";
const char failure[] = "The request &lt;42&gt; failed &amp; stopped";

size_t keep(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// Status and body of a GET.
std::pair<long, std::string> get(const std::string& url) {
    std::string body;
    long status = 0;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keep);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    if (curl_easy_perform(curl) == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    return {status, body};
}

QProcessEnvironment demoEnvironment(const QTemporaryDir& dir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KX_FAULTDEMO_OUTPUT", dir.path());
    env.insert("TMPDIR", dir.path());
    env.remove("REQUEST_METHOD");
    return env;
}

} // namespace

TEST(WebPage, FailedRequestAnswersWithTheErrorPage) {
    QTemporaryDir dir;
    QProcess peer;
    peer.setProcessEnvironment(demoEnvironment(dir));
    peer.start("/usr/bin/python3", {peerScript, demo, "cgi"});
    ASSERT_TRUE(peer.waitForReadyRead(15000)) << peer.readAllStandardError().toStdString();
    const int port = peer.readLine().trimmed().toInt();
    const auto [status, body] = get("http://127.0.0.1:" + std::to_string(port) + "/run?a=1");
    peer.terminate();
    peer.waitForFinished(5000);

    EXPECT_EQ(status, 500);
    EXPECT_NE(body.find(failure), std::string::npos) << body;
    EXPECT_NE(body.find(kWebPageOkButton), std::string::npos);
    EXPECT_TRUE(std::regex_search(body, std::regex("<!-- MishapLog ID: [0-9A-F]{8} -->")));
    // The report is logged as well.
    EXPECT_NE(hook_tests::ReadText(dir.path().toStdString() + "/kx_faultdemo.mhf")
                  .find("The request <42> failed & stopped"),
              std::string::npos);
}

TEST(WebPage, ProgramsOwnPageIsKeptForTheReport) {
    const std::string page = "Content-Type: text/html\r\n\r\n<html>half a page";
    for (const char* stream : {"0", "1"}) {
        QTemporaryDir dir;
        QProcessEnvironment env = demoEnvironment(dir);
        env.insert("REQUEST_METHOD", "GET");
        env.insert("KX_FAULTDEMO_PAGE", QString::fromStdString(page));
        env.insert("KX_FAULTDEMO_PAGE_STREAM", stream);
        env.insert("KX_FAULTDEMO_SEND", "1");
        QProcess run;
        run.setProcessEnvironment(env);
        run.start(demo, {"cgi"});
        ASSERT_TRUE(run.waitForFinished(30000));
        const std::string out = run.readAllStandardOutput().toStdString();
        ASSERT_EQ(out.substr(0, page.size()), page) << stream;
        EXPECT_EQ(out.substr(page.size(), 19), "Status: 500 Error\r\n");
        EXPECT_EQ(hook_tests::ReadText(dir.path().toStdString() + "/LastHTMLPage.html"), page)
            << stream;
    }
}

TEST(WebPage, ConsoleProgramWithoutRequestWritesTheReport) {
    QTemporaryDir dir;
    QProcess run;
    run.setProcessEnvironment(demoEnvironment(dir));
    run.start(demo, {"cgi"});
    ASSERT_TRUE(run.waitForFinished(30000));
    const std::string out = run.readAllStandardOutput().toStdString();
    EXPECT_NE(out.find("The request <42> failed & stopped"), std::string::npos) << out;
    EXPECT_EQ(out.find("Status:"), std::string::npos);
    EXPECT_EQ(out.find("MishapLog ID"), std::string::npos);
}

} // namespace web_page_test
