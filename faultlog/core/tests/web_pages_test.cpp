/*
 * Checks how error pages are built from a template and sent to standard output. The tests put a
 * template into an options object, let TemplatePage or MakeErrorPage fill it, and compare the text
 * with the marker that PageMarker reports for the page made last. Because the marker changes with
 * every page, it has to be read after the page is built. The output tests replace descriptor 1 for
 * the length of a call and put it back before checking anything.
 */
#include "faultlog/core/default_texts.h"
#include "faultlog/core/library_errors.h"
#include "faultlog/core/options.h"
#include "faultlog/core/web_pages.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <unistd.h>

namespace web_pages_test {

using namespace faultlog;

namespace {

std::unique_ptr<TMishapModuleOptions> withTemplate(const std::string& text) {
    auto o = std::make_unique<TMishapModuleOptions>("");
    o->WebPageTemplate = text;
    return o;
}

// What the call writes to fd 1, read back through a pipe.
template <typename F> std::string captureStdout(F&& call) {
    int pipeFds[2];
    EXPECT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    const int saved = dup(STDOUT_FILENO);
    // Descriptor 1 becomes the pipe's write end and the extra descriptor is closed. Restoring
    // descriptor 1 later then closes the last write end, which is what lets the read loop reach
    // the end of the data instead of waiting forever.
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[1]);
    // Nothing reads the pipe while the call runs, so its output has to fit into the pipe's buffer
    // or the call would block.
    call();
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    return out;
}

const std::regex markerAtEnd("<!-- MishapLog ID: [0-9A-F]{8} -->$");

} // namespace

TEST(WebPages, TemplateIsFilled) {
    struct Case {
        std::string Template, Body, Expected; // Expected without the marker
    };
    const Case cases[] = {
        {"<title>T</title><b><%HTML_TAG%></b>", "report", "<title>T</title><b>report</b>"},
        // Any case of the placeholder; every occurrence gets the body.
        {"<TITLE>T</Title><%html_tag%>|<%HTML_TAG%>", "r", "<TITLE>T</Title>r|r"},
        // No title, or one that closes before it opens: the default one goes in front.
        {"<p><%HTML_TAG%></p>", "r", "<title>Error occurred</title><p>r</p>"},
        {"</title>x<title><%HTML_TAG%>", "r", "<title>Error occurred</title></title>x<title>r"},
        // Without a placeholder the report has nowhere to go.
        {"<title>T</title>static", "r", "<title>T</title>static"},
    };
    for (const Case& c : cases) {
        const std::string page = TemplatePage(*withTemplate(c.Template), c.Body);
        EXPECT_TRUE(std::regex_search(page, markerAtEnd)) << page;
        // The marker is cut off by its length and compared separately, since its id cannot be
        // written into the table of cases.
        EXPECT_EQ(page.substr(0, page.size() - PageMarker().size()), c.Expected) << c.Template;
        EXPECT_EQ(page.substr(page.size() - PageMarker().size()), PageMarker());
    }
}

TEST(WebPages, BlankTemplateGivesTheDefault) {
    const std::string page = TemplatePage(*withTemplate(" \r\n\t "), "BODY");
    // The default template brings no title, so the default title is expected in front. The 12 is
    // the length of the placeholder <%HTML_TAG%>.
    const std::string expected =
        "<title>Error occurred</title>" +
        std::string(kDefaultWebPageTemplate)
            .replace(std::string(kDefaultWebPageTemplate).find("<%HTML_TAG%>"), 12, "BODY");
    EXPECT_EQ(page, expected + PageMarker());
}

TEST(WebPages, EveryPageHasItsOwnMarker) {
    const auto o = withTemplate("<title>x</title><%HTML_TAG%>");
    TemplatePage(*o, "a");
    // Kept as a copy, because the next page replaces the value that PageMarker returns.
    const std::string first = PageMarker();
    TemplatePage(*o, "a");
    EXPECT_NE(first, PageMarker());
}

TEST(WebPages, ErrorPageEscapesTheText) {
    const auto o = withTemplate("<title>x</title>[<%HTML_TAG%>]");
    const std::string page = MakeErrorPage(*o, "a<b>\r\nc & 'd'", false);
    // A line break gets a <br> in front and stays in the text itself; the apostrophe becomes a
    // numeric entity.
    EXPECT_EQ(page, "<title>x</title>[a&lt;b&gt;<br>\r\nc &amp; &#039;d&#039;]" + PageMarker());
    const std::string withButton = MakeErrorPage(*o, "t", true);
    // The button belongs to the body that fills the placeholder, so here it stands inside the
    // brackets and before the marker.
    EXPECT_EQ(withButton,
              "<title>x</title>[t" + std::string(kWebPageOkButton) + "]" + PageMarker());
}

TEST(WebPages, PageGoesOutWithItsHeader) {
    // The test program has a screen, so it is no CGI program and the status line stays out.
    const auto o = withTemplate("<title>x</title>static");
    bool written = false;
    const std::string out = captureStdout([&] { written = ShowWebErrorPage(*o, "lost"); });
    EXPECT_TRUE(written);
    // The button goes after the marker when the template has no place for the report.
    const std::string page = "<title>x</title>static" + PageMarker() + kWebPageOkButton;
    // Content-Length counts the page with its marker and button, but none of the header lines.
    EXPECT_EQ(out, "Content-Type: text/html\r\nContent-Length: " + std::to_string(page.size()) +
                       "\r\nContent:\r\n\r\n" + page);
}

TEST(WebPages, UnwritablePageIsAnError) {
    ClearLastMishapLogError();
    const int saved = dup(STDOUT_FILENO);
    // A descriptor opened only for reading refuses every write, which makes the failure certain
    // without a full disk or a closed pipe.
    const int readOnly = open("/dev/null", O_RDONLY | O_CLOEXEC);
    dup2(readOnly, STDOUT_FILENO);
    const bool written = WriteErrorPage("<html></html>");
    // Standard output is restored before the checks, so that a failed check can still print its
    // message.
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(readOnly);
    EXPECT_FALSE(written);
    EXPECT_EQ(GetLastMishapLogErrorCode(), eeShowError);
    EXPECT_EQ(GetLastMishapLogErrorMsg(), "CGI: Cannot write in the ouput file.");
}

TEST(WebPages, LastPageIsBounded) {
    // Ten characters more than the limit are given, and the kept page is cut to the limit rather
    // than refused.
    SetLastHtmlPage(std::string(kLastHtmlPageLimit + 10, 'x'));
    EXPECT_EQ(LastHtmlPage().size(), kLastHtmlPageLimit);
    SetLastHtmlPage("");
    EXPECT_EQ(LastHtmlPage(), "");
    EXPECT_FALSE(IsCGIProgram());
}

} // namespace web_pages_test
