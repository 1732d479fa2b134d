// Bug-tracker pages as the tracker clients read them while they log in, search and file or
// update a bug: a server on loopback answers the client's requests in turn with the input's
// pages (parted by zero bytes; a page that starts with "=>" sends the client on to the rest of
// its line). The first byte picks the tracker. Each page is then read by every form reader.
#include "fuzz_target.h"

#include "faultlog/editor-build/tests/http_peer.h"
#include "faultlog/editor-build/tracker_clients.h"

#include <mutex>
#include <string>
#include <vector>

namespace tracker_pages_fuzz {
namespace {
using namespace faultlog;
using http_peer::THttpPeer;

std::mutex pagesLock;
std::vector<std::string> pages;
size_t served = 0;

std::string nextAnswer() {
    std::lock_guard lock(pagesLock);
    const std::string page = served < pages.size() ? pages[served++] : std::string();
    if (page.starts_with("=>"))
        return THttpPeer::Answer("302 Found", "", "Location: " + page.substr(2) + "\r\n");
    return THttpPeer::Answer("200 OK", page);
}

THttpPeer& peer() {
    static THttpPeer* p =
        new THttpPeer([](const http_peer::TRequest&, int) { return nextAnswer(); });
    return *p;
}

void run(kxfuzz::Input input) {
    kxfuzz::Splitter s(input);
    const uint8_t kind = static_cast<uint8_t>(4 + s.Byte() % 3);
    const std::string rest = kxfuzz::ToString(s.Rest());
    std::vector<std::string> parts;
    for (size_t at = 0;;) {
        const size_t end = rest.find('\0', at);
        parts.push_back(rest.substr(at, end == std::string::npos ? end : end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    {
        std::lock_guard lock(pagesLock);
        pages = parts;
        served = 0;
    }
    TTrackerBug bug;
    bug.Version = "1.2.3.4";
    bug.ExceptionClass = "EDemo";
    bug.Message = "Z\xFCrich-Ost";
    bug.BugIdentifier = "1A2B";
    bug.ServerAddress = "http://127.0.0.1:" + std::to_string(peer().Port()) + "/tracker/";
    bug.Login = "ann";
    bug.Password = "pw";
    bug.Project = "Kanterix";
    bug.Category = "General";
    bug.Fields = {"Custom=1", "MH_ReproduceText=Click twice"};
    THTTPResponse response;
    try {
        SendTrackerReport(nullptr, kind, bug, response);
    } catch (const std::exception&) {
    }
    for (const std::string& page : parts) {
        InputValue(page, "bug_report_token");
        TextAreaValue(page, "description");
        SelectedValue(page, "severity");
        OptionValueByCaption(page, "project_id", "Kanterix");
        TextAfter(page, "bug_id=", 2);
    }
}

kxfuzz::Bytes pagesOf(uint8_t kind, const std::vector<std::string>& list) {
    kxfuzz::Bytes out{kind};
    for (size_t i = 0; i < list.size(); ++i) {
        if (i)
            out.push_back(0);
        out.insert(out.end(), list[i].begin(), list[i].end());
    }
    return out;
}

kxfuzz::Seeds seeds() {
    const std::string form =
        "<form><input type=\"hidden\" name=\"m_id\" value=\"0\"/><input name=\"project_id\" "
        "value=\"3\"><input name=\"file\" type=\"file\"/><input name = \"summary\" "
        "value = '[v1.2.3.4 - 7]: EDemo (1A2B)'/><select name=\"project_id\"><option "
        "value=\"3\" selected=\"selected\">Kanterix &amp; tools</option></select><select "
        "name=\"severity\"><option value=\"50\" selected>minor</option></select><textarea "
        "name=\"description\" rows=3> Z&#252;rich &lt;Ost&gt; </textarea>"
        "<input name=\"bug_report_token\" value=\"abc\"></form>";
    // Mantis: logged in, on the project, a search that finds nothing, the report form, filed.
    const std::vector<std::string> mantisNew{"=>my_view_page.php",
                                             "<a href=\"bug_report_page.php\">Report</a>",
                                             "=>view_all_bug_page.php",
                                             "<input name=\"reset_query_button\" value=\"Reset\">",
                                             form,
                                             "=>bug_report.php",
                                             "<a href=\"view.php?id=12\">12</a>"};
    // Mantis: the search finds the bug, whose count is raised.
    const std::vector<std::string> mantisFound{
        "=>my_view_page.php",
        "<a href=\"bug_report_page.php\">Report</a>",
        "=>view_all_bug_page.php",
        "<input name=\"reset_query_button\"><a href=\"bug_update_page.php?bug_id=0042\">x</a>",
        form + "<input name=\"severity\" value=\"50\">",
        "<a href=\"view.php?id=42\">"};
    // Bugzilla: logged in, nothing found, the entry form, filed, the attachment.
    const std::vector<std::string> bugzilla{
        "<a href=\"relogin.cgi\">", "<a href=\"query.cgi?x\">none</a>",
        "<form action=\"post_bug.cgi\">" + form + "components[0] = \"General\";",
        "<a href=\"show_bug.cgi?id=5\"><input name=\"id\" value=\"5\">", "attachment.cgi"};
    // FogBugz: logged in, a search that finds the bug, its edit page.
    const std::vector<std::string> fogBugz{
        "pre=preLogOff", "searchFor=<a href=\"default.asp?pg=pgEditBug&ixBug=9\">",
        "<input name=\"OK\"><input name=\"sTitle\" value=\"[v1 - 3]: EDemo (1A2B)\">"
        "sActionToken=xyz\"" +
            form,
        "command=resolve"};
    return {{"mantis-new", pagesOf(2, mantisNew)},
            {"mantis-found", pagesOf(2, mantisFound)},
            {"bugzilla-new", pagesOf(0, bugzilla)},
            {"fogbugz-found", pagesOf(1, fogBugz)}};
}

const kxfuzz::Registration registration("tracker_pages", run, seeds);
} // namespace
} // namespace tracker_pages_fuzz
