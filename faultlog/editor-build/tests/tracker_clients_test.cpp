// The tracker clients: the form readers on pages of every shape, and each client against a
// canned tracker on loopback that serves its pages and records what is posted.
#include "faultlog/editor-build/tests/http_peer.h"
#include "faultlog/editor-build/tracker_clients.h"

#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace tracker_clients_test {

using namespace faultlog;
using http_peer::THttpPeer;
using http_peer::TRequest;

// Absence and emptiness are kept apart here: std::nullopt means that no element or caption
// matched, while a select that exists with no option marked selected gives an empty string.
// TextAfter has no such split and gives an empty string when the asked occurrence does not exist.
TEST(TrackerForms, ReadersFindTheValues) {
    // The tags mix upper and lower case, unquoted, single-quoted and double-quoted attributes, and
    // blanks around the equals sign, so a reader that handles one style alone misses values.
    const std::string page =
        "<form><input type=hidden value=\"first\" name=\"token\">"
        "<INPUT name = \"token\" value = 'a b&amp;c'/>"
        "<input name=\"empty\" value=\"\"><input name=\"empty\" value=\"later\">"
        "<textarea name=\"description\" rows=3> Some &lt;text&gt; </textarea>"
        "<select name=\"severity\"><option value=\"10\">feature</option>"
        "<option value=\"50\" selected=\"selected\">minor</option></select>"
        "<select name=\"project_id\"><option value=\"1\">Other</option>"
        "<option value=\"7\">Kanterix &amp; tools</option><option value=\"9\">Lexmill</option>"
        "</select><select name=\"none\"><option value=\"1\">a</option></select>"
        "<a href=\"bug_update_page.php?bug_id=0042&x=1\">x</a>"
        "<a href=\"BUG_UPDATE_PAGE.PHP?bug_id=77\">y</a></form>";
    // A value before the name gives nothing: the second tag of that name gives it.
    EXPECT_EQ(InputValue(page, "token"), "a b&c");
    EXPECT_EQ(InputValue(page, "TOKEN"), "a b&c");
    // An empty value does not end the search: the first input of this name has value="" and the
    // reader goes on to the second, which gives "later".
    EXPECT_EQ(InputValue(page, "empty"), "later");
    EXPECT_EQ(InputValue(page, "missing"), std::nullopt);
    // The text comes back trimmed and with its entities decoded: " Some &lt;text&gt; " becomes
    // "Some <text>".
    EXPECT_EQ(TextAreaValue(page, "description"), "Some <text>");
    EXPECT_EQ(SelectedValue(page, "severity"), "50");
    EXPECT_EQ(SelectedValue(page, "none"), "");
    EXPECT_EQ(SelectedValue(page, "missing"), std::nullopt);
    // The option's value is returned, not its position: Lexmill is the third option and gives "9".
    EXPECT_EQ(OptionValueByCaption(page, "project_id", "Lexmill"), "9");
    EXPECT_EQ(OptionValueByCaption(page, "project_id", "Nothing"), std::nullopt);
    // The last argument counts occurrences from 1, and the match ignores case, so the upper-case
    // link is number 2. The text ends at the ampersand in the first link and at the closing quote
    // in the second. It stays text, which keeps the leading zeros of "0042".
    EXPECT_EQ(TextAfter(page, "bug_update_page.php?bug_id=", 1), "0042");
    EXPECT_EQ(TextAfter(page, "bug_update_page.php?bug_id=", 2), "77");
    EXPECT_EQ(TextAfter(page, "bug_update_page.php?bug_id=", 3), "");
}

TEST(TrackerForms, CutPagesStayWithinBounds) {
    // The cuts fall at different points: inside a quoted name, right after an equals sign, inside
    // an option tag, before a closing textarea tag, and with a quote closed by the wrong sign. The
    // last page holds a character number too large for 32 bits, where an unchecked conversion
    // could throw.
    for (const std::string page :
         {"<input name=\"a", "<input name=\"a\" value=", "<select name=x><option value=1 selected",
          "<textarea name=t>never closed", "<input name='x' value=\"y'>",
          "&#99999999999;<input "}) {
        // The results are dropped because what a cut page yields is left open; the rule is that no
        // reader throws. A position past the end handed to std::string::substr, for example, would
        // raise std::out_of_range.
        EXPECT_NO_THROW({
            InputValue(page, "a");
            TextAreaValue(page, "t");
            SelectedValue(page, "x");
            OptionValueByCaption(page, "x", "1");
            TextAfter(page, "name=", 1);
        }) << page;
    }
    // A tag that lacks its closing bracket still gives its value when the attributes themselves
    // are complete.
    EXPECT_EQ(InputValue("<input name=\"a\" value=\"b\"", "a"), "b");
}

// A page of the largest size a reply may hold, nearly all of it blanks inside one tag or
// entities in one option's caption: the readers go through it once and find the values. The
// sanitizers' build, unoptimised, reads a page of 1 MB: the same single pass (a pass for each
// blank took 10 s for 256 KB), at a size it reads in about a second.
TEST(TrackerForms, TheLargestPagesAreReadWhole) {
#if defined(KX_ASAN)
    const size_t largest = size_t{1} << 20;
#else
    const size_t largest = size_t{16} << 20;
#endif
    // The 64 characters held back leave room for the 29 of the tag around the blanks, so the page
    // stays under the limit.
    const std::string blanks(largest - 64, ' ');
    EXPECT_EQ(InputValue("<input name=\"token\"" + blanks + "value=\"b\">", "token"), "b");
    std::string entities;
    entities.reserve(largest);
    // Two characters go in per round, so the loop stops at largest - 128. The markup and the
    // caption add 60 more, which keeps the page under the limit.
    while (entities.size() < largest - 128)
        entities += "& ";
    // The asked caption is just the tail of the option's text here, so a match must not require
    // the whole text to be equal.
    EXPECT_EQ(OptionValueByCaption("<select name=\"p\"><option value=\"9\">" + entities +
                                       "Lexmill</option></select>",
                                   "p", "Lexmill"),
              "9");
}

namespace {

// The target is a bare script name, so the client has to resolve it against the address it asked.
// The request that follows is looked up in the same map of answers, which therefore needs an entry
// for the target too.
std::string moved(const std::string& to) {
    return THttpPeer::Answer("302 Found", "", "Location: " + to + "\r\n");
}
std::string page(const std::string& body) {
    return THttpPeer::Answer("200 OK", "<html>" + body + "</html>");
}

// A canned tracker: the answer of each script (the path's last part, without the query).
class TCannedTracker {
public:
    // The handler captures this and reads answers_ at each request, so the object must stay where
    // it was built while the peer is running.
    explicit TCannedTracker(std::map<std::string, std::string> answers)
        : answers_(std::move(answers)), peer_([this](const TRequest& r, int) {
              // Takes the script out of the request line: "GET /tracker/view.php?id=12 HTTP/1.1"
              // gives "/tracker/view.php?id=12" between the blanks, then "/tracker/view.php", then
              // "view.php". The query goes before the last slash is sought, so a slash inside the
              // query cannot mislead it. Without a query, find gives npos and substr keeps the
              // whole path.
              const size_t start = r.Line.find(' ') + 1;
              std::string path = r.Line.substr(start, r.Line.find(' ', start) - start);
              path = path.substr(0, path.find('?'));
              path = path.substr(path.rfind('/') + 1);
              // The method plays no part, so a GET and a POST of one script get the same answer. A
              // script that the test did not list gets a 404.
              const auto it = answers_.find(path);
              return it == answers_.end() ? THttpPeer::Answer("404 Not Found", "") : it->second;
          }) {}
    // As the sending builds it from the address and the port of the options.
    std::string Address() const {
        std::string address = "http://127.0.0.1/tracker/";
        // BuildURL changes address in place, adding the port the peer listens on.
        BuildURL(address, "", "", peer_.Port());
        return address;
    }
    std::vector<TRequest> Requests() const { return peer_.Requests(); }
    // The request whose line holds `what`.
    const TRequest* Find(const std::vector<TRequest>& all, const std::string& what) const {
        // The first match in the order of the vector wins. The pointer refers into the caller's
        // vector, so the tests keep the copy from Requests() in a local variable for as long as
        // they use the result.
        for (const TRequest& r : all)
            if (r.Line.find(what) != std::string::npos)
                return &r;
        return nullptr;
    }

private:
    // Must stay declared before peer_: members are built in this order and destroyed in reverse,
    // so the map exists for as long as the peer can call the handler.
    std::map<std::string, std::string> answers_;
    THttpPeer peer_;
};

TTrackerBug demoBug(const std::string& address, const std::string& file) {
    TTrackerBug b;
    b.Version = "1.2.3.4";
    b.ExceptionClass = "EDemo";
    b.Message = "It broke";
    b.BugIdentifier = "1A2B";
    b.ServerAddress = address;
    b.Login = "ann";
    b.Password = "pw";
    b.Project = "Kanterix";
    b.Category = "General";
    b.AttachmentFile = file;
    // The order matters: the FogBugz test replaces entry 1, the trial code, by its index.
    b.Fields = {"Custom=1", "FogBugzTrialID=", "MH_OSType=Linux", "MH_OSBuild=6.1",
                "MH_ReproduceText=Click twice"};
    return b;
}

// The redirect is what lets the login through: the same script answering with a plain page ends in
// toLoginFailed in FailedStepsGiveTheirOutcomes.
const std::string mantisLoggedIn = moved("my_view_page.php");
const std::string mantisHome = page("<a href=\"bug_report_page.php\">Report</a>");
const std::string mantisSearch = moved("view_all_bug_page.php");

} // namespace

TEST(MantisClient, NewBugIsFiledWithTheArchive) {
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/BugReport.zip";
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before the sending reads it.
    std::ofstream(file, std::ios::binary) << "PK-archive";
    // The search result page has no bug_update_page.php link, so nothing counts as found and the
    // client goes on to the report form.
    TCannedTracker tracker({
        {"login.php", mantisLoggedIn},
        {"my_view_page.php", mantisHome},
        {"view_all_set.php", mantisSearch},
        {"view_all_bug_page.php", page("<input name=\"reset_query_button\" value=\"Reset\">")},
        {"bug_report_advanced_page.php",
         page("<input type=\"hidden\" name=\"m_id\" value=\"0\"/>"
              "<input name=\"project_id\" value=\"3\"><input name=\"file\" type=\"file\"/>"
              "<select name=\"category\"><option value=\"\">any</option>"
              "<option value=\"General\">General</option></select>"
              "<select name=\"severity\"><option value=\"50\" selected>minor</option></select>"
              "<input name=\"bug_report_token\" value=\"tok\">")},
        {"bug_report.php", page("<a href=\"view.php?id=7\">7</a>")},
    });
    THTTPResponse response;
    EXPECT_EQ(SendTrackerReport(nullptr, 6, demoBug(tracker.Address(), file), response), toFiled);
    const auto all = tracker.Requests();
    const TRequest* login = tracker.Find(all, "POST /tracker/login.php");
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->Body,
              "return=" + URLEncode("login_select_proj_page.php") + "&username=ann&password=pw");
    EXPECT_EQ(tracker.Find(all, "set_project.php"), nullptr);
    const TRequest* search = tracker.Find(all, "POST /tracker/view_all_set.php?f=3");
    ASSERT_NE(search, nullptr);
    // Decoded, the search text is "EDemo (1A2B)": the exception class, then the bug identifier in
    // brackets, as in the summary of a filed bug.
    EXPECT_NE(search->Body.find("search=EDemo%20%281A2B%29"), std::string::npos) << search->Body;
    const TRequest* report = tracker.Find(all, "POST /tracker/bug_report.php");
    ASSERT_NE(report, nullptr);
    // Values the form already holds, such as m_id, project_id, the selected severity and the
    // token, are posted back. The summary is built from the bug, with the counter at 1 for a new
    // one, and MH_ReproduceText arrives as steps_to_reproduce.
    for (const char* part :
         {"name=\"m_id\";\r\n\r\n0\r\n", "name=\"project_id\";\r\n\r\n3\r\n",
          "name=\"category\";\r\n\r\nGeneral\r\n", "name=\"severity\";\r\n\r\n50\r\n",
          "name=\"summary\";\r\n\r\n[v1.2.3.4 - 1]: EDemo (1A2B)\r\n",
          "name=\"steps_to_reproduce\";\r\n\r\nClick twice\r\n", "name=\"Custom\";\r\n\r\n1\r\n",
          "name=\"bug_report_token\";\r\n\r\ntok\r\n",
          "name=\"file\"; filename=\"BugReport.zip\";"})
        EXPECT_NE(report->Body.find(part), std::string::npos) << part << report->Body;
    // The fixed fields are read, never sent.
    EXPECT_EQ(report->Body.find("MH_OSType"), std::string::npos);
}

TEST(MantisClient, FoundBugGetsItsCounterRaisedUnlessItIsClosedOrFull) {
    struct Case {
        std::string Summary, Status;
        uint8_t Outcome;
        std::string Posted; // the summary posted, empty when nothing is
    };
    // The number after the dash is the counter: 1 becomes 2, while 9999 is the ceiling, where the
    // report still counts as filed though nothing is posted. Status 80 or 90 gives toBugClosed and
    // leaves the summary alone.
    const Case cases[] = {
        {"[v1.0 - 1]: EDemo (1A2B)", "50", toFiled,
         "summary=" + URLEncode("[v1.0 - 2]: EDemo (1A2B)")},
        {"[v1.0 - 9999]: EDemo (1A2B)", "50", toFiled, ""},
        {"[v1.0 - 3]: EDemo (1A2B)", "80", toBugClosed, ""},
        {"[v1.0 - 3]: EDemo (1A2B)", "90", toBugClosed, ""},
    };
    for (const Case& c : cases) {
        TCannedTracker tracker({
            {"login.php", mantisLoggedIn},
            {"my_view_page.php", mantisHome},
            {"view_all_set.php", mantisSearch},
            {"view_all_bug_page.php", page("<input name=\"source_query_id\" value=\"1\">"
                                           "<a href=\"bug_update_page.php?bug_id=12\">12</a>")},
            {"bug_update_page.php",
             page("<input name=\"summary\" value=\"" + c.Summary +
                  "\"><select name=\"severity\"><option value=\"50\" selected>minor</option>"
                  "</select><select name=\"status\"><option value=\"" +
                  c.Status + "\" selected>s</option></select>")},
            {"bug_update.php", moved("view.php")},
            {"view.php", page("<a href=\"view.php?id=12\">12</a>")},
        });
        THTTPResponse response;
        EXPECT_EQ(SendTrackerReport(nullptr, 6, demoBug(tracker.Address(), ""), response),
                  c.Outcome)
            << c.Summary;
        const auto all = tracker.Requests();
        // The page's link has a plain underscore but the request has %5F, so the client takes the
        // number 12 from the link and builds the address itself.
        ASSERT_NE(tracker.Find(all, "GET /tracker/bug_update_page.php?bug%5Fid=12"), nullptr);
        const TRequest* update = tracker.Find(all, "POST /tracker/bug_update.php");
        if (c.Posted.empty()) {
            EXPECT_EQ(update, nullptr) << c.Summary;
            continue;
        }
        ASSERT_NE(update, nullptr);
        EXPECT_NE(update->Body.find(c.Posted), std::string::npos) << update->Body;
        EXPECT_NE(update->Body.find("bug_id=12"), std::string::npos);
    }
}

TEST(MantisClient, FailedStepsGiveTheirOutcomes) {
    THTTPResponse response;
    {
        TCannedTracker tracker({{"login.php", page("Wrong password")}});
        EXPECT_EQ(SendTrackerReport(nullptr, 6, demoBug(tracker.Address(), ""), response),
                  toLoginFailed);
    }
    {
        // The login succeeds here, so the failure can come from the search alone, whose answer
        // neither redirects nor holds a known marker.
        TCannedTracker tracker({{"login.php", mantisLoggedIn},
                                {"my_view_page.php", mantisHome},
                                {"view_all_set.php", page("no markers")}});
        EXPECT_EQ(SendTrackerReport(nullptr, 6, demoBug(tracker.Address(), ""), response),
                  toSearchFailed);
    }
    // Without the HTTP library every request fails: the login does.
    SetWinInetMissing(true);
    EXPECT_EQ(SendTrackerReport(nullptr, 6, demoBug("http://127.0.0.1:9/", ""), response),
              toLoginFailed);
    // The switch outlives this test, so it must be set back. The check before it is an EXPECT for
    // that reason: a failing ASSERT would return early and leave the library missing for later
    // tests.
    SetWinInetMissing(false);
}

TEST(BugzillaClient, NewBugThenItsAttachment) {
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/BugReport.zip";
    std::ofstream(file, std::ios::binary) << "PK-archive";
    // The component select is empty, so the name has to come from the script's components[0] line,
    // which is how "Core" reaches the post.
    TCannedTracker tracker({
        {"enter_bug.cgi",
         page("<a href=\"relogin.cgi\">x</a><form action=\"post_bug.cgi\">"
              "<input name=\"product\" value=\"Kanterix\">"
              "<select name=\"version\"><option value=\"1.2.3.4\">1.2.3.4</option></select>"
              "<select name=\"component\"></select><script>components[0] = \"Core\";</script>")},
        {"buglist.cgi", page("<a href=\"query.cgi?x\">Edit search</a> no bugs")},
        {"post_bug.cgi", page("<a href=\"show_bug.cgi?id=31\">31</a><input name=\"id\" "
                              "value=\"31\">")},
        {"attachment.cgi", page("<a href=\"attachment.cgi?id=5\">5</a>")},
    });
    THTTPResponse response;
    EXPECT_EQ(SendTrackerReport(nullptr, 4, demoBug(tracker.Address(), file), response), toFiled);
    const auto all = tracker.Requests();
    // Unlike the Mantis search, this one carries no exception class: the content decodes to a
    // blank and "(1A2B)".
    const TRequest* search = tracker.Find(all, "GET /tracker/buglist.cgi?");
    ASSERT_NE(search, nullptr);
    EXPECT_NE(search->Line.find("content=%20%281A2B%29"), std::string::npos) << search->Line;
    const TRequest* post = tracker.Find(all, "POST /tracker/post_bug.cgi");
    ASSERT_NE(post, nullptr);
    // The entries must all be std::string, or the type of the braced list cannot be deduced. The
    // comment joins the message and the reproduce text with a line of dashes between blank lines.
    for (const std::string& field :
         {"version=" + URLEncode("1.2.3.4"), std::string("component=Core"),
          std::string("assigned_to=ann"),
          "comment=" + URLEncode("It broke\r\n\r\n---\r\n\r\nClick twice")})
        EXPECT_NE(post->Body.find(field), std::string::npos) << field << "\n" << post->Body;
    const TRequest* attachment = tracker.Find(all, "POST /tracker/attachment.cgi");
    ASSERT_NE(attachment, nullptr);
    // The number 31 comes from the answer to post_bug.cgi, so the attachment can be sent only
    // after the bug is filed.
    EXPECT_NE(attachment->Body.find("name=\"bugid\";\r\n\r\n31\r\n"), std::string::npos);
    EXPECT_NE(attachment->Body.find("name=\"data\"; filename=\"BugReport.zip\";"),
              std::string::npos);
}

TEST(FogBugzClient, EmptyTrialCodeSendsNoIdAtLogin) {
    for (const std::string trial : {"", "T-77"}) {
        TCannedTracker tracker({{"default.asp", page("Please log on")}});
        TTrackerBug bug = demoBug(tracker.Address(), "");
        bug.Fields[1] = "FogBugzTrialID=" + trial;
        THTTPResponse response;
        EXPECT_EQ(SendTrackerReport(nullptr, 5, bug, response), toLoginFailed);
        const auto all = tracker.Requests();
        // A refused login ends the sending, hence a single request. The ASSERT also guards the
        // all[0] below.
        ASSERT_EQ(all.size(), 1u);
        // With no trial code the text sought is "&ID=" alone, so an ID parameter with any value at
        // all fails the check.
        EXPECT_EQ(all[0].Body.find("&ID=" + URLEncode(trial)) != std::string::npos, !trial.empty())
            << all[0].Body;
    }
}

} // namespace tracker_clients_test
