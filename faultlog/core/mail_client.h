#pragma once
// E-mail through the user's own mail program: the message with its files handed to xdg-email,
// and when that cannot be done, a mailto URL that carries the report in its body.
#include <string>
#include <string_view>
#include <vector>

namespace faultlog {

// Longest address the mail program is handed; a longer one is refused.
constexpr size_t kMaxMailAddress = 256;
// At most this many files go with a message; further ones are left out.
constexpr size_t kMaxMailFiles = 32;

// Hands the message to xdg-email: the addresses (separated by "," or ";"), the subject and
// body (variables expanded), and every existing file of `extraPaths` and `attachments`. True
// when the tool took it; else eeEmailMAPIError is recorded ("Cannot open the MAPI dll." when
// there is no tool).
bool InternalSendMail(const std::string& addresses, const std::string& subject,
                      const std::string& body, const std::vector<std::string>* attachments,
                      const std::vector<std::string>& extraPaths);
// The same with the files as one text separated by "," or ";".
bool InternalSendMail(const std::string& addresses, const std::string& subject,
                      const std::string& body, const std::string& attachmentPaths);

// Opens "mailto:" + addresses with the subject and the body followed by the current report,
// through the desktop's services, or xdg-open where the screen has none; false
// (eeEmailShellError) when no program took the URL.
bool SendByMailto(const std::string& addresses, const std::string& subject,
                  const std::string& body);
// Letters, digits, "-" and bytes from 128 on stay; every other byte becomes "%" and two
// upper-case hexadecimal digits.
std::string MailtoEncode(std::string_view text);

} // namespace faultlog
