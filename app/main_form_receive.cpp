// The terminal pane: received bytes echoed with escapes, log lines, and the text kept between
// refreshes.
#include "app/main_form.h"
#include "platform/thread_call.h"

#include <QPlainTextEdit>
#include <cstring>

namespace {
// Cutting to well below the limit leaves room for almost 10000 more characters before the next
// cut.
constexpr size_t kKeepBelow = 30000; // texts this long are cut ...
constexpr size_t kKeepTail = 20000;  // ... to their last this many characters
} // namespace

// A backslash is printable and passes as it is, so the received text "\0x05" looks the same as an
// escaped byte 5.
std::string TMainForm::escapeEcho(const uint8_t* data, int count) const {
    std::string out;
    out.reserve(static_cast<size_t>(count) * 2);
    for (int i = 0; i < count; ++i) {
        uint8_t b = data[i];
        if ((b >= 32 && b <= 126) || b == 10 || b == 13) {
            out += static_cast<char>(b);
        } else {
            out += "\\0x";
            out += Lib.HexDigit(b >> 4);
            out += Lib.HexDigit(b & 0x0F);
        }
    }
    return out;
}

// Takes the pane's text, with the lines Log has added, back into TermBuf, which Log itself does
// not touch. TermBuf is the source only while the pane's text is empty.
std::string TMainForm::keptText() {
    const std::string& text = paneText_;
    std::string kept;
    if (text.empty()) {
        kept = TermBuf.substr(0, static_cast<size_t>(std::max(TermLen, 0)));
    } else {
        // At 30000 characters body is 29998 and the kept tail starts at 9998; the limit lies far
        // enough above kKeepTail that the subtraction cannot wrap.
        size_t body = text.size() >= 2 ? text.size() - 2 : 0; // without the closing line break
        if (text.size() < kKeepBelow)
            kept = text.substr(0, body);
        else
            kept = text.substr(body - kKeepTail, kKeepTail);
    }
    TermBuf = kept;
    TermLen = static_cast<int32_t>(kept.size());
    return kept;
}

void TMainForm::refreshPane(const std::string& text) {
    TermBuf = text;
    TermLen = static_cast<int32_t>(text.size());
    paneText_ = text + "\r\n";
    renderPane();
}

void TMainForm::renderPane() {
    if (!RichEdit1)
        return;
    if (!RichEdit1->isVisible()) {
        paneDirty_ = true; // hidden: render when it is shown
        return;
    }
    paneDirty_ = false;
    QString shown = QString::fromLatin1(paneText_.data(), static_cast<qsizetype>(paneText_.size()));
    // The pairs go first: a lone-\r pass before this one would turn each \r\n into two breaks.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (shown.endsWith('\n'))
        shown.chop(1);
    RichEdit1->setPlainText(shown);
    RichEdit1->moveCursor(QTextCursor::End);
}

void TMainForm::Log(const QString& line) {
    if (!platform::isMainThread()) {
        // The lambda holds its own copy of line, because it runs after this call has returned.
        QMetaObject::invokeMethod(
            this, [this, line] { Log(line); }, Qt::QueuedConnection);
        return;
    }
    if (!paneText_.empty() && paneText_.compare(paneText_.size() >= 2 ? paneText_.size() - 2 : 0,
                                                std::string::npos, "\r\n") != 0)
        paneText_ += "\r\n";
    paneText_ += line.toLatin1().toStdString();
    paneText_ += "\r\n";
    renderPane();
}

// Replaces the pane's text instead of adding to it: whatever pendingKept_ lacks, such as a later
// log line, drops out.
void TMainForm::EchoReceived(const uint8_t* data, int count) {
    refreshPane(pendingKept_ + escapeEcho(data, count));
}

void TMainForm::HidPacketReceived(void*, const uint8_t* data, int8_t length) {
    session_->HidPacketReceived(data, length);
}

void TMainForm::HidLogLine(void*, const QString& text) {
    Log(text);
}
