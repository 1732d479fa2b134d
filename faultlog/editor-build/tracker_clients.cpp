/*
 * Files a fault report in a web bug tracker by going through the tracker's own pages as a browser
 * would. Each client logs in, searches for the bug by its identifier, and then either fills in the
 * form for a new bug or raises the counter in the summary of the one found. The pages are read
 * with small text scanners that tolerate loose HTML, not with a parser. TForm joins one connection
 * with one response, and the response holds the last page: values for the next form have to be
 * copied from it before the next request replaces it. The code returned names the step that
 * failed, or says that the bug is filed or closed.
 */
#include "faultlog/editor-build/tracker_clients.h"

#include "faultlog/core/text_helpers.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace faultlog {

namespace {

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes from 80 hex upward have where char is signed. The length does not change, so a position in
// the result is the same position in the input.
std::string lowerCase(std::string_view text) {
    std::string s(text);
    for (char& ch : s)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

bool startsAtNoCase(std::string_view text, size_t at, std::string_view what) {
    // The length is checked first, so the loop below never reads behind the text.
    if (at + what.size() > text.size())
        return false;
    for (size_t i = 0; i < what.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) !=
            std::tolower(static_cast<unsigned char>(what[i])))
            return false;
    return true;
}

size_t findNoCaseFrom(std::string_view text, std::string_view what, size_t from) {
    // An empty search text finds nothing here, unlike with std::string::find. A caller that means
    // "no condition" has to test for the empty text itself, as TForm::Matches does.
    if (what.empty() || from > text.size())
        return std::string::npos;
    for (size_t i = from; i + what.size() <= text.size(); ++i)
        if (startsAtNoCase(text, i, what))
            return i;
    return std::string::npos;
}

bool containsNoCase(std::string_view text, std::string_view what) {
    return findNoCaseFrom(text, what, 0) != std::string::npos;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    // Comparing the lengths first spares the two lower-case copies when the texts cannot be equal.
    return a.size() == b.size() && lowerCase(a) == lowerCase(b);
}

std::string decodeEntities(std::string text) {
    text = ReplaceAll(text, "&amp;", "&");
    text = ReplaceAll(text, "&quot;", "\"");
    text = ReplaceAll(text, "&lt;", "<");
    text = ReplaceAll(text, "&gt;", ">");
    text = ReplaceAll(text, "&nbsp;", " ");
    text = ReplaceAll(text, "&apos;", "'");
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "&#") == 0) {
            size_t j = i + 2;
            unsigned code = 0;
            // At most seven digits are read, so the number cannot overflow.
            while (j < text.size() && j < i + 9 &&
                   std::isdigit(static_cast<unsigned char>(text[j])))
                code = code * 10 + static_cast<unsigned>(text[j++] - '0');
            // A decimal reference below 256 becomes one byte: &#39; gives an apostrophe. Without
            // digits, without the semicolon or with a larger number, the text stays as it is.
            // Setting i to the semicolon lets the loop go on right behind it.
            if (j > i + 2 && j < text.size() && text[j] == ';' && code < 256) {
                out += static_cast<char>(code);
                i = j;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Blanks on both sides of every "=" go. Each run of blanks is looked at once: pages may be
// large, and a tag may hold any number of blanks.
std::string tightenEquals(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ' ') {
            out += text[i];
            continue;
        }
        // j runs to the end of the blanks. The run is dropped if an equals sign follows it or was
        // the last character written, so name = "a" becomes name="a"; other runs are copied at
        // full length. The attribute search needs this, as it looks for texts such as name=
        // without blanks.
        size_t j = i;
        while (j < text.size() && text[j] == ' ')
            ++j;
        const bool nextToEquals =
            (j < text.size() && text[j] == '=') || (!out.empty() && out.back() == '=');
        if (!nextToEquals)
            out.append(j - i, ' ');
        // The loop adds one, so the next character looked at is the first one behind the blanks.
        i = j - 1;
    }
    return out;
}

// Entities and what follows each of them up to a blank go.
std::string withoutEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        // The loop stops on the last character before the blank, and the blank itself is kept:
        // "&raquo; Demo" becomes " Demo".
        while (i + 1 < text.size() && text[i + 1] != ' ')
            ++i;
    }
    return out;
}

// The text of the tag that opens with `opening` at or after `pos`, up to the first stop found
// outside quotes or outside the tag; `pos` moves to the stop. Never reads past the page.
std::optional<std::string> scanTag(const std::string& page, size_t& pos, std::string_view opening,
                                   std::initializer_list<std::string_view> stops) {
    // Nothing found leaves pos where it was. Otherwise it ends behind the opening, so a loop over
    // this function moves forward with each tag and comes to an end.
    const size_t start = findNoCaseFrom(page, opening, pos);
    if (start == std::string::npos)
        return std::nullopt;
    const size_t from = start + opening.size();
    // The scan starts behind the opening text and so inside a tag, where quotes count.
    bool inTag = true, inDouble = false, inSingle = false;
    size_t i = from;
    for (; i < page.size(); ++i) {
        // Inside a quoted attribute value no stop is accepted: in value="a>b" the sign between the
        // quotes does not end the tag.
        if (!(inTag && (inDouble || inSingle))) {
            const bool stopHere = std::any_of(stops.begin(), stops.end(), [&](std::string_view s) {
                return startsAtNoCase(page, i, s);
            });
            if (stopHere)
                break;
        }
        const char ch = page[i];
        // Quotes are ignored between tags. In an option with the caption Don't know, the
        // apostrophe would otherwise open a quoted text and hide the closing tag. Inside a tag, a
        // quote of the other kind is part of the value.
        if (inTag && ch == '"' && !inSingle)
            inDouble = !inDouble;
        else if (inTag && ch == '\'' && !inDouble)
            inSingle = !inSingle;
        else if (ch == '>' && !inDouble && !inSingle)
            inTag = false;
        else if (ch == '<' && !inTag)
            inTag = true;
    }
    // If no stop is found, the text runs to the end of the page and pos is the page size, so the
    // next search finds nothing.
    pos = i;
    // The stops are compared with the text as it was passed in; blanks and entities are dealt with
    // after the end is known.
    return decodeEntities(tightenEquals(Trim(std::string_view(page).substr(from, i - from))));
}

std::string unquoted(std::string value) {
    // One quote at most is taken from each side, and either may be missing. The second test for
    // empty is needed for a value that consists of a single quote.
    if (!value.empty() && (value.front() == '"' || value.front() == '\''))
        value.erase(0, 1);
    if (!value.empty() && (value.back() == '"' || value.back() == '\''))
        value.pop_back();
    return value;
}

// Expects name with its equals sign, such as "name=", and a tag text as scanTag returns it. The
// value ends at a blank outside quotes or at the end of the tag. pos then stands behind the value,
// so a second call with the same pos searches the rest of the tag.
std::optional<std::string> attribute(const std::string& tag, size_t& pos, std::string_view name) {
    auto value = scanTag(tag, pos, name, {" ", ">", "/>"});
    if (!value)
        return std::nullopt;
    return unquoted(*value);
}

// The text of the first select named `name`.
std::optional<std::string> selectText(const std::string& page, const std::string& name) {
    size_t pos = 0;
    // The text runs from the attributes of the select to its closing tag, so it holds the options
    // as well. The name is looked up from the start of that text, where the attributes of the
    // select come first.
    while (auto text = scanTag(page, pos, "<select ", {"</select>"})) {
        size_t at = 0;
        if (auto n = attribute(*text, at, "name="); n && equalsNoCase(*n, name))
            return text;
    }
    return std::nullopt;
}

// Fields are texts of the form name=value. The equals sign is part of the comparison, so a name
// does not match a longer one that starts the same way. The first match wins; a missing field and
// an empty one both give an empty string.
std::string fieldValue(const std::vector<std::string>& fields, const std::string& name) {
    for (const std::string& f : fields)
        if (f.compare(0, name.size() + 1, name + "=") == 0)
            return f.substr(name.size() + 1);
    return {};
}

// Example: version 1.2, class EError and identifier AB12 give "[v1.2 - 1]: EError (AB12)".
// BumpSummaryCounter finds the count by the blanks around the dash and the bracket behind it, and
// the searches look for the identifier in parentheses. Changing this layout means changing those
// places too.
std::string summaryText(const TTrackerBug& b) {
    return "[v" + b.Version + " - 1]: " + b.ExceptionClass + " (" + b.BugIdentifier + ")";
}

// For trackers that get one text for everything, here Bugzilla and FogBugz. Mantis gets the steps
// in a field of their own. Without steps the separator is left out too.
std::string reportWithReproduce(const TTrackerBug& b) {
    const std::string reproduce = fieldValue(b.Fields, "MH_ReproduceText");
    return reproduce.empty() ? b.Message : b.Message + "\r\n\r\n---\r\n\r\n" + reproduce;
}

// The form being filled on a connection, read from the last page.
class TForm {
public:
    // Holds references and owns nothing: connection and response must live longer than the form.
    TForm(THTTPConnectionBase& c, THTTPResponse& r) : c_(c), r_(r) {}

    void Prepare(const std::string& script, uint8_t kind) { c_.PrepareRequest(script, kind); }
    void Add(const std::string& name, const std::string& value) { c_.AddFormField(name, value); }
    bool Send(bool progress) { return c_.PerformRequest(r_, progress); }
    // A reference to the body of the last response, not a copy, so its content changes with the
    // next Send.
    const std::string& Page() const { return r_.Body; }

    // An input that the page lacks or that has an empty value is not sent at all, because
    // InputValue returns nothing for both.
    void CopyInput(std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (auto v = InputValue(Page(), name))
                Add(name, *v);
    }
    void CopyTextArea(std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (auto v = TextAreaValue(Page(), name))
                Add(name, *v);
    }
    void CopySelect(std::initializer_list<const char*> names, bool onlyWhenSet = false) {
        for (const char* name : names) {
            // A select without a chosen option gives an empty value, which is sent unless
            // onlyWhenSet is given. If the page has no select of that name, an input of the same
            // name is taken, as some pages carry the value that way.
            if (auto v = SelectedValue(Page(), name)) {
                if (!onlyWhenSet || !v->empty())
                    Add(name, *v);
            } else if (auto input = InputValue(Page(), name)) {
                Add(name, *input);
            }
        }
    }
    void SelectOption(const std::string& name, const std::string& caption) {
        // Looks for the option by its visible caption and sends its value. If there is no such
        // option, the choice already made on the page is kept; if the page has no such select,
        // nothing is added.
        if (auto v = OptionValueByCaption(Page(), name, caption))
            Add(name, *v);
        else if (auto selected = SelectedValue(Page(), name))
            Add(name, *selected);
    }
    // An empty document or mustContain means that this condition is not checked. The document name
    // is compared as a whole and the page text by containment, both without regard to case.
    bool Matches(const std::string& document, const std::string& mustContain,
                 const std::string& mustNotContain = "") const {
        if (!document.empty() && !equalsNoCase(document, r_.Document))
            return false;
        if (!mustContain.empty() && !containsNoCase(Page(), mustContain))
            return false;
        if (!mustNotContain.empty())
            return !containsNoCase(Page(), mustNotContain);
        return true;
    }
    // Adds the summary field with its count raised by one: in "[v1.2 - 1]: EError (AB12)" the dash
    // text starts at 5, the number at 8 and the bracket is at 9, so the 1 becomes 2. A summary
    // without a readable count is sent unchanged. False means that the limit is reached and
    // nothing was added; the clients then stop without sending and report the bug as filed.
    bool BumpSummaryCounter(const std::string& name) {
        std::string v = InputValue(Page(), name).value_or("");
        const size_t dash = v.find(" - ");
        if (dash != std::string::npos) {
            const size_t from = dash + 3;
            // Without a closing bracket find returns npos, and the minimum makes that the end of
            // the summary.
            const size_t end = std::min(v.find(']', from), v.size());
            const std::string number = v.substr(from, end - from);
            // Fewer than ten digits fit into a long even where it has 32 bits, so stol cannot
            // throw and adding one cannot overflow.
            const bool digits = !number.empty() && number.size() < 10 &&
                                std::all_of(number.begin(), number.end(), [](char ch) {
                                    return std::isdigit(static_cast<unsigned char>(ch));
                                });
            if (digits) {
                const long n = std::stol(number);
                if (n >= kSummaryCounterLimit)
                    return false;
                v.replace(from, end - from, std::to_string(n + 1));
            }
        }
        Add(name, v);
        return true;
    }
    void AddFile(const std::string& name, const std::string& path) {
        // The upload list is optional; on a connection without one the file is left out.
        if (c_.UploadFiles)
            c_.UploadFiles->push_back(name + "=" + path);
    }
    void AddCustomFields(const std::vector<std::string>& fields) { c_.AddCustomFields(fields); }

private:
    THTTPConnectionBase& c_;
    THTTPResponse& r_;
};

} // namespace

std::optional<std::string> InputValue(const std::string& page, const std::string& name) {
    size_t pos = 0;
    while (auto tag = scanTag(page, pos, "<input ", {">", "/>"})) {
        std::string text = *tag;
        if (!text.empty() && text.back() == '/')
            text.pop_back();
        // The same position serves for both lookups, so value= is searched behind the name. The
        // name has to stand before the value in the tag.
        size_t at = 0;
        const auto n = attribute(text, at, "name=");
        if (!n || !equalsNoCase(*n, name))
            continue;
        // An empty value does not end the search: a later input of the same name may hold one. If
        // none does, the result is the same as for a missing input.
        if (auto v = attribute(text, at, "value="); v && !v->empty())
            return v;
    }
    return std::nullopt;
}

std::optional<std::string> TextAreaValue(const std::string& page, const std::string& name) {
    size_t pos = 0;
    while (auto tag = scanTag(page, pos, "<textarea ", {"</textarea>", "/>"})) {
        size_t at = 0;
        if (auto n = attribute(*tag, at, "name="); n && equalsNoCase(*n, name)) {
            // The tag text still includes the attributes of the textarea, and the first closing
            // sign ends them; what follows is the content. A textarea closed in itself has no such
            // sign and gives an empty text, which differs from the nullopt for a missing one.
            const size_t gt = tag->find('>');
            return gt == std::string::npos ? std::string() : Trim(tag->substr(gt + 1));
        }
    }
    return std::nullopt;
}

// There are three results: nullopt when the page has no such select, an empty string when no
// option is chosen or the chosen one has no value, and otherwise the value. CopySelect and the
// Bugzilla component rely on the difference between the first two.
std::optional<std::string> SelectedValue(const std::string& page, const std::string& selectName) {
    const auto select = selectText(page, selectName);
    if (!select)
        return std::nullopt;
    size_t pos = 0;
    while (auto option = scanTag(*select, pos, "<option ", {"</option>"})) {
        if (containsNoCase(*option, "selected")) {
            size_t at = 0;
            return attribute(*option, at, "value=").value_or("");
        }
    }
    return std::string();
}

std::optional<std::string> OptionValueByCaption(const std::string& page,
                                                const std::string& selectName,
                                                const std::string& caption) {
    const auto select = selectText(page, selectName);
    if (!select)
        return std::nullopt;
    size_t pos = 0;
    while (auto option = scanTag(*select, pos, "<option ", {"</option>"})) {
        size_t at = 0;
        // Reading the value moves the position behind it, so the caption is searched in the rest:
        // for value="3">Demo the rest is ">Demo" and the caption Demo.
        const auto value = attribute(*option, at, "value=");
        // Entities and what follows them up to a blank are no part of the caption.
        const std::string rest = at < option->size()
                                     ? withoutEntities(std::string_view(*option).substr(at))
                                     : std::string();
        const size_t gt = rest.find('>');
        const std::string text =
            gt == std::string::npos ? std::string() : Trim(rest.substr(gt + 1));
        // The caption must be equal in every character, including case, while the name of the
        // select is compared without regard to case. An option without a value is passed over.
        if (value && text == caption)
            return value;
    }
    return std::nullopt;
}

// Returns what follows the n-th occurrence of the marker, counted from 1, up to a blank, quote,
// ampersand, angle bracket or backslash. A link ending in bug_id=123" gives 123 for the marker
// bug_id=. The search runs on a lower-case copy and the result comes from it, so letters are
// returned in lower case. Too few occurrences give an empty string.
std::string TextAfter(const std::string& page, const std::string& marker, int n) {
    const std::string lower = lowerCase(page);
    const std::string m = lowerCase(marker);
    size_t at = std::string::npos, from = 0;
    for (int i = 0; i < n; ++i) {
        at = m.empty() ? std::string::npos : lower.find(m, from);
        if (at == std::string::npos)
            return {};
        from = at + m.size();
    }
    const size_t end = lower.find_first_of(" \"&'<>\\", from);
    return lower.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// The default factory makes a real HTTP connection. It can be replaced until PostBug is called,
// which asks it for one connection per report.
THTTPSendReport::THTTPSendReport()
    : ConnectionClass([](const std::string& address, const std::string& proxy) {
          return std::make_unique<THTTPConnectionBase>(address, proxy);
      }) {}

// ---- Mantis

uint8_t THTTPMantisSendReport::PostBug(const TTrackerBug& bug, THTTPResponse& response) {
    // The texts are converted before anything else because they are both sent and compared:
    // project, category and assignee have to match captions on the page byte for byte.
    const std::string project = Utf8OfAnsi(bug.Project);
    const std::string category = Utf8OfAnsi(bug.Category);
    const std::string assignee = Utf8OfAnsi(bug.Assignee);
    const std::string message = Utf8OfAnsi(bug.Message);
    const std::string reproduce = Utf8OfAnsi(fieldValue(bug.Fields, "MH_ReproduceText"));
    auto c = ConnectionClass(bug.ServerAddress, bug.ProxyAddress);
    TForm f(*c, response);
    // The status numbers follow the work in all three clients: 2 before the login, 4 before the
    // search, 5 before an existing bug is opened. 3 comes before the project is chosen, which
    // Bugzilla and FogBugz do after the search and just for a new bug.
    c->NotifyStatus(2, 0);
    f.Prepare("login.php", rkUrlEncodedPost);
    f.Add("return", "login_select_proj_page.php");
    f.Add("username", bug.Login);
    f.Add("password", bug.Password);
    const bool sent = f.Send(false);
    // A login can end on two pages: the project selection, or the start page when no project has
    // to be chosen first.
    if (!((sent && f.Matches("login_select_proj_page.php", "name=\"project_id\"")) ||
          f.Matches("my_view_page.php", "bug_report_page.php\">")))
        return toLoginFailed;

    c->NotifyStatus(3, 0);
    // The project is set unless the login led to the start page and that page offers no project
    // list. In that case the page stays the last one and also passes the check below.
    if (!f.Matches("my_view_page.php", "", "<select name=\"project_id\"")) {
        f.Prepare("set_project.php", rkUrlEncodedPost);
        f.SelectOption("project_id", project);
        if (!f.Send(false))
            return toSelectFailed;
    }
    // The project must end right before the closing option tag, so Demo is not taken for Demo Pro.
    // A blank in front is accepted as well as the end of the tag. A page without a project list
    // passes, since there is nothing to choose from.
    if (!(f.Matches("my_view_page.php", ">" + project + "</option>") ||
          f.Matches("my_view_page.php", " " + project + "</option>") ||
          !containsNoCase(f.Page(), "<select name=\"project_id\"")))
        return toSelectFailed;

    c->NotifyStatus(4, 0);
    f.Prepare("view_all_set.php?f=3", rkUrlEncodedPost);
    f.Add("type", "1");
    f.Add("page_number", "1");
    f.Add("view_type", "simple");
    // The same text as the end of summaryText, so that a bug filed earlier by this client is found
    // again.
    f.Add("search", bug.ExceptionClass + " (" + bug.BugIdentifier + ")");
    if (!f.Send(false) || !(f.Matches("view_all_bug_page.php", "name=\"reset_query_button\"") ||
                            f.Matches("view_all_bug_page.php", "name=\"source_query_id\"")))
        return toSearchFailed;

    // The result list links each bug to its edit page. No such link under either page name means
    // that the bug is new.
    if (!containsNoCase(f.Page(), "bug_update_page.php?bug_id=") &&
        !containsNoCase(f.Page(), "bug_update_advanced_page.php?bug_id=")) {
        // The entry page is loaded before the form is filled, because the copied inputs and the
        // option values below are taken from it.
        f.Prepare("bug_report_advanced_page.php", rkGet);
        if (!f.Send(false) || !containsNoCase(f.Page(), "name=\"file\" type=\"file\""))
            return toInsertFailed;
        f.Prepare("bug_report.php", rkMultipartPost);
        f.CopyInput({"m_id", "project_id"});
        f.SelectOption("handler_id", assignee);
        f.SelectOption("category", category);
        f.Add("reproducibility", "10");
        f.CopySelect({"severity", "priority"});
        f.CopyInput({"platform"});
        f.Add("os", fieldValue(bug.Fields, "MH_OSType"));
        f.Add("os_build", fieldValue(bug.Fields, "MH_OSBuild"));
        f.Add("build", bug.Version);
        f.Add("summary", summaryText(bug));
        f.Add("description", message);
        f.Add("steps_to_reproduce", reproduce);
        f.Add("additional_info", "");
        f.Add("view_state", "10");
        f.CopyInput({"report_stay", "bug_report_token"});
        // The category is offered under two field names, category above and category_id here.
        // SelectOption adds nothing for a select that the page does not have, so the name that the
        // page uses is the one sent.
        f.SelectOption("category_id", category);
        f.AddCustomFields(bug.Fields);
        if (!bug.AttachmentFile.empty())
            f.AddFile("file", bug.AttachmentFile);
        // The order matters: Send replaces the page, and Matches then looks at the answer.
        return f.Send(true) && f.Matches("bug_report.php", "href=\"view.php?id=") ? toFiled
                                                                                  : toInsertFailed;
    }

    c->NotifyStatus(5, 0);
    std::string id = TextAfter(f.Page(), "bug_update_page.php?bug_id=", 1);
    if (id.empty())
        id = TextAfter(f.Page(), "bug_update_advanced_page.php?bug_id=", 1);
    // The edit page is fetched first, as the update sends back the bug's present values along with
    // the changed summary.
    f.Prepare("bug_update_page.php", rkGet);
    f.Add("bug_id", id);
    if (!f.Send(false) || !f.Matches("bug_update_page.php", "name=\"severity\""))
        return toModifyFailed;
    f.Prepare("bug_update.php", rkUrlEncodedPost);
    // The counter is checked before the status, so a bug at its limit counts as filed even when it
    // is closed. Nothing is sent in either case; the prepared request is simply dropped.
    if (!f.BumpSummaryCounter("summary"))
        return toFiled;
    const std::string status = SelectedValue(f.Page(), "status").value_or("");
    if (status == "80" || status == "90")
        return toBugClosed;
    f.Add("bug_id", id);
    f.CopyInput({"update_mode"});
    f.CopySelect({"category", "severity", "reproducibility", "reporter_id", "view_state",
                  "handler_id", "priority"});
    // The resolution is sent if one is chosen; an empty one is left out, while the selects above
    // are sent even when empty.
    f.CopySelect({"resolution"}, true);
    f.CopyTextArea({"description", "additional_information", "bugnote_text"});
    f.Add("build", bug.Version);
    f.CopyInput({"bug_update_token"});
    f.CopySelect({"category_id"});
    f.AddCustomFields(bug.Fields);
    // The answer may come from the update script itself or from the view page that it leads to.
    const bool updated = f.Send(true) && (f.Matches("bug_update.php", "href=\"view.php?id=") ||
                                          f.Matches("view.php", "href=\"view.php?id="));
    return updated ? toFiled : toModifyFailed;
}

// ---- Bugzilla

namespace {
// Names the reported version if the page has it as an option value, and otherwise keeps the
// version chosen on the page. A version unknown to the tracker is therefore not sent.
void addBugzillaVersion(TForm& f, const std::string& version) {
    if (f.Page().find("<option value=\"" + version + "\">") != std::string::npos)
        f.Add("version", version);
    else
        f.CopySelect({"version"});
}
} // namespace

uint8_t THTTPBugzillaSendReport::PostBug(const TTrackerBug& bug, THTTPResponse& response) {
    auto c = ConnectionClass(bug.ServerAddress, bug.ProxyAddress);
    TForm f(*c, response);
    c->NotifyStatus(2, 0);
    f.Prepare("enter_bug.cgi", rkUrlEncodedPost);
    f.Add("project", bug.Project);
    f.Add("Bugzilla_login", bug.Login);
    f.Add("Bugzilla_password", bug.Password);
    // Either text in the answer proves a login, as the link for logging out differs between pages.
    if (!f.Send(false) || !(f.Matches("enter_bug.cgi", "relogin.cgi") ||
                            f.Matches("enter_bug.cgi", "index.cgi?logout=1")))
        return toLoginFailed;

    c->NotifyStatus(4, 0);
    f.Prepare("buglist.cgi", rkGet);
    f.Add("query_format", "specific");
    f.Add("order", "relevance desc");
    // Bugs of every status are searched, so a closed one is found too and answered with
    // toBugClosed instead of being filed again.
    f.Add("bug_status", "__all__");
    f.Add("product", bug.Project);
    f.Add("content", " (" + bug.BugIdentifier + ")");
    if (!f.Send(false) || !f.Matches("buglist.cgi", "href=\"query.cgi?"))
        return toSearchFailed;

    if (!containsNoCase(f.Page(), "show_bug.cgi?id=")) {
        c->NotifyStatus(3, 0);
        f.Prepare("enter_bug.cgi", rkGet);
        f.Add("product", bug.Project);
        if (!f.Send(false) || !containsNoCase(f.Page(), "action=\"post_bug.cgi\""))
            return toSelectFailed;
        f.Prepare("post_bug.cgi", rkUrlEncodedPost);
        f.CopyInput({"product"});
        addBugzillaVersion(f, bug.Version);
        const auto component = SelectedValue(f.Page(), "component");
        // Distinguishes a component select in which nothing is chosen from a missing one. In the
        // first case the name comes from the script on the page that lists the components; in the
        // second, CopySelect below falls back to an input.
        if (component && component->empty()) {
            const size_t at = f.Page().find("components[0] = \"");
            // 17 is the length of the text searched for, including the opening quote, so
            // components[0] = "Core" gives Core. npos is passed on through both steps and ends as
            // an empty component.
            const size_t from = at == std::string::npos ? at : at + 17;
            const size_t end = from == std::string::npos ? from : f.Page().find('"', from);
            f.Add("component",
                  end == std::string::npos ? std::string() : f.Page().substr(from, end - from));
        } else {
            f.CopySelect({"component"});
        }
        f.CopySelect({"rep_platform", "op_sys", "priority", "bug_severity", "target_milestone"});
        f.CopyInput({"bug_status"});
        // Without an assignee the bug goes to the account that files it.
        f.Add("assigned_to", bug.Assignee.empty() ? bug.Login : bug.Assignee);
        f.CopyInput({"qa_contact", "cc", "estimated_time", "deadline", "bug_file_loc"});
        f.Add("short_desc", summaryText(bug));
        f.Add("comment", reportWithReproduce(bug));
        f.CopyInput({"keywords", "dependson", "blocked"});
        f.Add("form_name", "enter_bug");
        f.CopySelect({"bug_status"});
        f.AddCustomFields(bug.Fields);
        if (!f.Send(false) || !f.Matches("post_bug.cgi", "show_bug.cgi?id="))
            return toInsertFailed;
        // The number of the new bug stands in the answer just received. It is read before the next
        // request replaces that page, and the attachment needs it.
        const std::string bugId = InputValue(f.Page(), "id").value_or("");
        f.Prepare("attachment.cgi", rkMultipartPost);
        f.Add("bugid", bugId);
        f.Add("action", "insert");
        f.Add("description", "FILE");
        f.Add("contenttypemethod", "list");
        f.Add("contenttypeselection", "application/octet-stream");
        f.Add("contenttypeentry", "");
        for (const char* flag : {"flag_type-1", "flag_type-2", "flag_type-3", "flag_type-4"})
            f.Add(flag, "X");
        f.Add("comment", "");
        if (!bug.AttachmentFile.empty())
            f.AddFile("data", bug.AttachmentFile);
        return f.Send(true) && f.Matches("attachment.cgi", "attachment.cgi") ? toFiled
                                                                             : toInsertFailed;
    }

    c->NotifyStatus(5, 0);
    // The first link in the result list is the bug that gets updated.
    const std::string id = TextAfter(f.Page(), "show_bug.cgi?id=", 1);
    f.Prepare("show_bug.cgi", rkGet);
    f.Add("id", id);
    if (!f.Send(false))
        return toModifyFailed;
    // The edit page is recognised by any one of four texts, since its markup differs between
    // installations.
    if (!(f.Matches("show_bug.cgi", "name=\"form_name\"") ||
          f.Matches("show_bug.cgi", "type=\"hidden\" id=\"component\"") ||
          f.Matches("show_bug.cgi", "select id=\"component\" name=\"component\"") ||
          f.Matches("show_bug.cgi", "<label for=\"component\" accesskey=\"")))
        return toModifyFailed;
    f.Prepare("process_bug.cgi", rkUrlEncodedPost);
    if (!f.BumpSummaryCounter("short_desc"))
        return toFiled;
    // The page offers to reopen a bug when it is closed. As with Mantis, the counter limit was
    // checked before this, and no update is sent.
    if (containsNoCase(f.Page(), "value=\"reopen\"") ||
        containsNoCase(f.Page(), "value=\"reopened\""))
        return toBugClosed;
    f.CopyInput({"delta_ts", "longdesclength", "id", "token", "alias"});
    // InputValue gives nothing for an empty input, so the field is added by hand in that case and
    // is sent even without a value.
    if (auto location = InputValue(f.Page(), "bug_file_loc"))
        f.Add("bug_file_loc", *location);
    else
        f.Add("bug_file_loc", "");
    f.CopySelect({"product", "component", "rep_platform", "op_sys"});
    // The version of the new report replaces the one stored with the bug, if the tracker knows it.
    addBugzillaVersion(f, bug.Version);
    f.CopySelect({"priority", "bug_severity", "target_milestone"});
    f.CopyInput({"newcc", "cc", "qa_contact", "bug_file_loc", "status_whiteboard", "keywords"});
    f.Add("flag_type-6", "X");
    f.CopyInput({"requestee_type-6", "dependson", "blocked"});
    f.CopyTextArea({"comment"});
    f.Add("knob", "none");
    f.CopySelect({"resolution"}, true);
    f.CopyInput({"dup_id", "assigned_to", "form_name"});
    f.AddCustomFields(bug.Fields);
    return f.Send(true) && f.Matches("process_bug.cgi", "show_bug.cgi?id=") ? toFiled
                                                                            : toModifyFailed;
}

// ---- FogBugz

namespace {
// The page carries a token in its form address, which has to go back with the submission. 13 is
// the length of the text searched for, and the token ends at the next quote. A page without a
// token gives the plain address.
std::string fogBugzSubmitScript(const std::string& page) {
    const size_t at = page.find("sActionToken=");
    if (at == std::string::npos)
        return "default.asp?pre=preSubmitBug";
    const size_t from = at + 13;
    const size_t end = page.find('"', from);
    return "default.asp?pre=preSubmitBug&sActionToken=" +
           page.substr(from, end == std::string::npos ? std::string::npos : end - from);
}
} // namespace

uint8_t THTTPFogBugzSendReport::PostBug(const TTrackerBug& bug, THTTPResponse& response) {
    auto c = ConnectionClass(bug.ServerAddress, bug.ProxyAddress);
    TForm f(*c, response);
    c->NotifyStatus(2, 0);
    f.Prepare("default.asp", rkUrlEncodedPost);
    f.Add("pre", "preLogon");
    f.Add("dest", "");
    f.Add("sPerson", bug.Login);
    f.Add("sPassword", bug.Password);
    f.Add("fRememberPassword", "0");
    // The ID field is sent if the report has a trial ID, and is left out altogether otherwise.
    if (const std::string trial = fieldValue(bug.Fields, "FogBugzTrialID"); !trial.empty())
        f.Add("ID", trial);
    // A page that offers to log off shows that the login succeeded.
    if (!f.Send(false) || !f.Matches("default.asp", "pre=preLogOff"))
        return toLoginFailed;

    c->NotifyStatus(4, 0);
    f.Prepare("default.asp", rkGet);
    f.Add("pre", "preSearch");
    f.Add("pg", "pgList");
    f.Add("pgBack", "pgSearch");
    f.Add("search", "1");
    // Closed bugs are searched too, so that a known one ends in toBugClosed further down and is
    // not filed a second time.
    f.Add("bAlsoSearchClosedBugs", "ON");
    f.Add("searchFor", bug.ExceptionClass + " (" + bug.BugIdentifier + ")");
    if (!f.Send(false) || !f.Matches("default.asp", "searchFor="))
        return toSearchFailed;

    // Results link to a bug in one of two forms. The second is written with &amp; because the page
    // is compared as received, with its entities undecoded.
    if (!containsNoCase(f.Page(), "default.asp?pg=pgeditbug") &&
        !containsNoCase(f.Page(), "default.asp?pgx=EV&amp;ixBug=")) {
        c->NotifyStatus(3, 0);
        f.Prepare("default.asp", rkGet);
        f.Add("command", "new");
        f.Add("pg", "pgEditBug");
        if (!f.Send(false) || !f.Matches("default.asp", ""))
            return toInsertFailed;
        // The address is built from the edit page just loaded, so this has to come after Send. The
        // request is multipart because it can carry the attached file.
        f.Prepare(fogBugzSubmitScript(f.Page()), rkMultipartPost);
        f.CopyInput({"command", "dtTimeStamp", "ixBug", "ixBugEventLatest", "ixPersonLastOwner",
                     "ixDiscussTopic", "ixScreenshot", "sOriginalTitle"});
        f.Add("sTitle", summaryText(bug));
        f.Add("sEvent", reportWithReproduce(bug));
        f.SelectOption("ixProject", bug.Project);
        // Areas are listed with their project in front: project Demo and category Misc give the
        // caption "Demo: Misc".
        f.SelectOption("ixArea", bug.Project + ": " + bug.Category);
        // Without an assignee the person preselected on the page is kept.
        if (!bug.Assignee.empty())
            f.SelectOption("ixPersonAssignedTo", bug.Assignee);
        else
            f.CopySelect({"ixPersonAssignedTo"});
        f.CopySelect({"ixCategory", "ixFixFor"});
        f.Add("ixPriority", "1");
        f.CopyInput({"sDueDate", "sDueTime"});
        f.Add("hrsCurrEstNew", "");
        f.CopyInput({"hrsElapsedNew", "omitAtt", "fIEFileBrowse"});
        f.Add("sVersion", bug.Version);
        f.CopyInput({"sComputer", "dblTimeStamp"});
        f.AddCustomFields(bug.Fields);
        // The file count and the file go together: 1 with an attachment, 0 without.
        if (!bug.AttachmentFile.empty()) {
            f.Add("nFileCount", "1");
            f.AddFile("File1", bug.AttachmentFile);
        } else {
            f.Add("nFileCount", "0");
        }
        return f.Send(true) && f.Matches("default.asp", "command=resolve") ? toFiled
                                                                           : toInsertFailed;
    }

    c->NotifyStatus(5, 0);
    // Taken from the search results before the edit page replaces them; it serves to open the bug
    // and again as the ixBug field of the update.
    const std::string number = TextAfter(f.Page(), "ixBug=", 1);
    f.Prepare("default.asp", rkGet);
    f.Add("pg", "pgEditBug");
    f.Add("command", "edit");
    f.Add("ixBug", number);
    if (!f.Send(false) || !f.Matches("default.asp", "name=\"OK\""))
        return toModifyFailed;
    f.Prepare(fogBugzSubmitScript(f.Page()), rkMultipartPost);
    // As in the other clients, the limit comes first and the test for a closed bug second, and
    // both return before anything is sent.
    if (!f.BumpSummaryCounter("sTitle"))
        return toFiled;
    if (containsNoCase(f.Page(), "default.asp?pg=pgEditReleaseNotes"))
        return toBugClosed;
    f.CopyInput({"command", "dtTimeStamp"});
    f.Add("ixBug", number);
    f.CopyInput({"ixBugEventLatest", "ixPersonLastOwner", "ixDiscussTopic", "ixScreenshot",
                 "sOriginalTitle", "sEvent"});
    f.CopySelect(
        {"ixProject", "ixArea", "ixPersonAssignedTo", "ixCategory", "ixFixFor", "ixPriority"});
    f.CopyInput({"sDueDate", "sDueTime", "hrsCurrEstNew", "hrsElapsedNew", "dblTimeStamp",
                 "fIEFileBrowse", "fIEFileBrowse", "hrsCurrEstNew", "idSubscriptionState",
                 "ixDiscussTopic", "ixPersonLastOwner", "nFileCount", "omitAtt", "sComputer"});
    f.CopyTextArea({"sEvent"});
    f.CopyInput({"sOriginalTitle"});
    f.Add("sVersion", bug.Version);
    f.AddCustomFields(bug.Fields);
    return f.Send(true) && f.Matches("default.asp", "command=resolve") ? toFiled : toModifyFailed;
}

// Kind 4 is Bugzilla and 5 is FogBugz; any other value goes to Mantis. Each call makes a new
// client, so nothing is carried over from one report to the next.
uint8_t SendTrackerReport(const TConnectionClass& connectionClass, uint8_t kind,
                          const TTrackerBug& bug, THTTPResponse& response) {
    std::unique_ptr<THTTPSendReport> client;
    if (kind == 4)
        client = std::make_unique<THTTPBugzillaSendReport>();
    else if (kind == 5)
        client = std::make_unique<THTTPFogBugzSendReport>();
    else
        client = std::make_unique<THTTPMantisSendReport>();
    // An empty factory keeps the client's default, which makes real connections.
    if (connectionClass)
        client->ConnectionClass = connectionClass;
    return client->PostBug(bug, response);
}

} // namespace faultlog
