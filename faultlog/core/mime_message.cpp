/*
 * Builds a complete MIME message as one text in memory and then makes it fit for SMTP.
 * MimeMessageText writes the headers, the body part and, through MimeAttachmentPart and
 * Base64FileLines, a part for each file found. SmtpDataText has to run last, on the finished text,
 * because it escapes line starts and adds the closing dot. A missing file adds nothing and does
 * not stop the message.
 */
#include "faultlog/core/mime_message.h"

#include "faultlog/core/base64.h"
#include "faultlog/core/paths.h"
#include "faultlog/core/text_helpers.h"

#include <QFile>
#include <algorithm>
#include <cctype>

namespace faultlog {
namespace {

constexpr char kMimeCrLf[] = "\r\n";
// Attachments are read whole into memory: beyond this they are left out.
constexpr qint64 kMaxMailAttachment = qint64{256} << 20;

std::string crLfLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A CR takes a following LF with it, so CR LF, a lone CR and a lone LF each give exactly
        // one line end.
        if (text[i] == '\r') {
            out += kMimeCrLf;
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (text[i] == '\n') {
            out += kMimeCrLf;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool attachmentExists(const std::string& path) {
    return !path.empty() && QFile::exists(QString::fromLocal8Bit(path.c_str()));
}

} // namespace

std::string FlattenHeaderValue(std::string_view text) {
    return SquashControlChars(text);
}

std::string Base64FileLines(const std::string& fileName) {
    if (fileName.empty())
        return {};
    QFile file(QString::fromLocal8Bit(fileName.c_str()));
    // The size is tested before readAll, so a file over the limit is not loaded.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxMailAttachment)
        return {};
    const QByteArray data = file.readAll();
    const std::string coded =
        EncodeBase64Buffer(data.constData(), static_cast<size_t>(data.size()));
    std::string lines;
    lines.reserve(coded.size() + coded.size() / 40);
    // A full line gets its CR LF even when it is the last: 100 characters give lines of 80 and 20
    // with one CR LF between them, 160 give two lines and two CR LF.
    for (size_t at = 0; at < coded.size(); at += 80) {
        const size_t n = std::min<size_t>(80, coded.size() - at);
        lines.append(coded, at, n);
        if (n == 80)
            lines += kMimeCrLf;
    }
    return lines;
}

std::string MimeAttachmentPart(const std::string& fileName, const std::string& attachmentName) {
    if (Trim(fileName).empty() || !attachmentExists(fileName))
        return {};
    std::string ext = ExtractFileExt(fileName);
    // toupper is undefined for negative values other than EOF, hence the unsigned char; ".png" and
    // ".Png" both match below.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const std::string type = ext == ".PNG" ? "image/png" : "application/octet-stream";
    return std::string(kMimeCrLf) + "--" + kMimeBoundary + kMimeCrLf + "Content-Type: " + type +
           ";" + kMimeCrLf + "        name=\"" + attachmentName + "\"" + kMimeCrLf +
           "Content-Transfer-Encoding: base64" + kMimeCrLf + "Content-Disposition: attachment;" +
           kMimeCrLf + "        filename=\"" + attachmentName + "\"" + kMimeCrLf + kMimeCrLf +
           Base64FileLines(fileName) + kMimeCrLf;
}

std::string MimeMessageText(const TMimeMessage& m) {
    std::string text;
    text += "Date: " + m.DateText + kMimeCrLf;
    text += "From: " + m.From + kMimeCrLf;
    text += "Subject: " + FlattenHeaderValue(m.Subject) + kMimeCrLf;
    text += "To: <" + FlattenHeaderValue(m.Recipient) + ">" + kMimeCrLf;
    text += std::string("Content-Type: multipart/mixed; boundary=\"") + kMimeBoundary + "\";" +
            kMimeCrLf;
    text += std::string("MIME-Version: 1.0") + kMimeCrLf;
    if (m.MessageId)
        text += "Message-ID: <" + std::to_string(m.Tick) + "@" + kMessageIdDomain + ">" + kMimeCrLf;
    for (const std::string& header : m.ExtraHeaders)
        text += FlattenHeaderValue(header) + kMimeCrLf;
    // This empty line ends the headers; a new header has to be added before it.
    text += kMimeCrLf;
    text += std::string("This is a multi-part message in MIME format") + kMimeCrLf + kMimeCrLf;
    text += std::string("--") + kMimeBoundary + kMimeCrLf + "Content-Type: text/plain" + kMimeCrLf +
            "Content-Transfer-Encoding: 7bit" + kMimeCrLf + kMimeCrLf;
    text += crLfLineEnds(m.Body) + kMimeCrLf;
    for (const std::string& path : m.Attachments) {
        const std::string name = m.AttachmentName ? m.AttachmentName(path) : ExtractFileName(path);
        text += MimeAttachmentPart(path, name);
    }
    text += std::string("--") + kMimeBoundary + "--" + kMimeCrLf;
    return text;
}

std::string SmtpDataText(std::string_view message) {
    std::string out;
    out.reserve(message.size() + message.size() / 64 + 1);
    // True from the start, so that a dot opening the very first line is doubled too.
    bool lineStart = true;
    for (char c : message) {
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = c == '\n';
    }
    // The closing dot must stand alone on its line, so the message has to end in a line feed, as
    // that of MimeMessageText does: ".a" CR LF becomes "..a" CR LF ".".
    out += '.';
    return out;
}

} // namespace faultlog
