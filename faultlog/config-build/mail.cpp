/*
 * Sends one mishap report by e-mail in the older build's message form. The report text first
 * becomes either a private file to attach or part of the mail's body; the send option then picks
 * the user's mail program or SMTP. For SMTP the address text is split into entries that are tried
 * in turn with one shared context, whose callbacks drive an optional progress dialog. A small
 * local struct owns the temporary copy, so the copy outlives the sending and is removed on every
 * way out.
 */
#include "faultlog/config-build/mail.h"

#include "faultlog/config-build/options.h"
#include "faultlog/config-build/smtp_dialog.h"
#include "faultlog/core/library_errors.h"
#include "faultlog/core/mail_client.h"
#include "faultlog/core/mx_lookup.h"
#include "faultlog/core/options.h"
#include "faultlog/core/paths.h"
#include "faultlog/core/private_files.h"
#include "faultlog/core/text_helpers.h"

#include <QFile>
#include <cstdio>

namespace faultlog_config {

// The separator added at the end makes the loop push the last entry too. "a; b" becomes "a; b,"
// and gives "a" and "b"; "a;;b" gives "a", "" and "b"; an empty text becomes "," and gives one
// empty entry, so the list has at least one element.
std::vector<std::string> SplitOldAddresses(const std::string& addresses) {
    std::string text = faultlog::Trim(addresses);
    if (text.empty() || (text.back() != ',' && text.back() != ';'))
        text += ',';
    std::vector<std::string> entries;
    std::string entry;
    for (char c : text) {
        if (c == ',' || c == ';') {
            entries.push_back(faultlog::Trim(entry));
            entry.clear();
        } else {
            entry += c;
        }
    }
    return entries;
}

faultlog::TMailSendContext OldMailContext() {
    faultlog::TMailSendContext context;
    context.ExtraHeaders = {"X-Priority: 1", kOldLibraryHeader};
    context.MessageId = false;
    context.BracketedSender = true;
    context.StrictAuthCodes = true;
    return context;
}

bool SendOldReport(const TMishapModuleOptions& o, const std::string& textToSend,
                   const std::string& logFile, const std::string& folder) {
    // Errors reported from here on belong to this send and not to an earlier one.
    faultlog::ClearLastMishapLogError();
    // The copies are never written to the shared temporary folder under fixed names.
    struct TFolder {
        std::string Path;
        // True only for a folder made in this call; one passed in by the caller is left in place.
        bool Own = false;
        std::string LogCopy;
        ~TFolder() {
            if (!LogCopy.empty())
                std::remove(LogCopy.c_str());
            if (Own)
                faultlog::RemovePrivateFolder(Path);
        }
    } files{folder, false, {}};
    if (files.Path.empty()) {
        files.Path = faultlog::NewSendFolder();
        files.Own = !files.Path.empty();
    }
    // The report goes as the attached copy of the log, or in the mail's text: where no copy can
    // be written (a full or read-only temporary folder) it goes in the text, never left out.
    bool reportInBody = o.AppendLogs;
    if (!o.AppendLogs) {
        // Folder and file name are joined as they stand, so a folder passed in must end with its
        // separator.
        const std::string copy =
            files.Path.empty() ? std::string() : files.Path + faultlog::ExtractFileName(logFile);
        if (!copy.empty() && faultlog::WritePrivateFile(copy, textToSend.data(), textToSend.size()))
            files.LogCopy = copy;
        else
            reportInBody = true;
    }
    std::vector<std::string> attachments;
    if (!files.LogCopy.empty())
        attachments.push_back(files.LogCopy);
    const std::string screenshot =
        files.Path.empty() ? std::string() : files.Path + "Screenshot.png";
    if (o.AttachScreenshot && !screenshot.empty() &&
        QFile::exists(QString::fromLocal8Bit(screenshot.c_str())))
        attachments.push_back(screenshot);
    const std::string body =
        o.EMailMessage + (reportInBody ? "\r\n\r\n\r\n" + textToSend : std::string());

    switch (o.EMailSendOptions) {
    case faultlog::esoEmailClient:
        // SendByMailto runs only when InternalSendMail returns false, and it gets the plain
        // message without the report text or the attachments.
        return faultlog::InternalSendMail(o.EMailAddresses, o.EMailSubject, body, &attachments,
                                          {}) ||
               faultlog::SendByMailto(o.EMailAddresses, o.EMailSubject, o.EMailMessage);
    case faultlog::esoSMTPClient:
    case faultlog::esoSMTPServer: {
        faultlog::TMailSendContext context = OldMailContext();
        const std::vector<std::string> addresses = SplitOldAddresses(o.EMailAddresses);
        std::unique_ptr<TSMTPThread> dialog;
        const faultlog::TDialogSession session = faultlog::CurrentDialogSession();
        if (o.SMTPShowDialog && session.Options && MayShowSmtpDialog())
            dialog = std::make_unique<TSMTPThread>(
                session, QString::fromStdString(o.GetCustomizedTexts(mtSMTPDialog_Caption)));
        int number = 0;
        const int count = static_cast<int>(addresses.size());
        // `number` is captured by reference, so each call shows the address being handled at that
        // moment. Without a dialog the call does nothing.
        auto status = [&](int textId) {
            if (dialog)
                dialog->SetStatus(OldSmtpStatus(o, number, count, textId));
        };
        if (dialog) {
            // The client's steps under this build's texts.
            context.ShowSendStatus = [&status](int coreTextId) {
                switch (coreTextId) {
                case 114:
                    return status(mtSMTPDialog_Connecting);
                case 115:
                    return status(mtSMTPDialog_Connected);
                case 116:
                    return status(mtSMTPDialog_Sending);
                default:
                    return;
                }
            };
            // Progress in percent: 512 of 2048 bytes gives 25. A total of 0 gives 0 instead of a
            // division by zero.
            context.OnSend = [&dialog](faultlog::TMishapClientSocket&, size_t sent, size_t total) {
                dialog->SetPosition(total ? static_cast<int>(sent * 100 / total) : 0);
            };
        }
        bool sent = false;
        for (const std::string& address : addresses) {
            ++number;
            if (dialog)
                dialog->SetPosition(0);
            // An empty entry still takes its number, so in "a;;b" the entry b is number 3 of 3. It
            // is skipped with a warning and the loop goes on.
            if (address.empty()) {
                faultlog::Warning(faultlog::eeEmailSMTPError, "[SMTP] An empty address.");
                continue;
            }
            std::string host = o.SMTPHost;
            // Only esoSMTPServer looks up a host, anew for each address, because recipients can
            // belong to different mail domains; esoSMTPClient uses SMTPHost for them all.
            if (o.EMailSendOptions == faultlog::esoSMTPServer) {
                status(mtSMTPDialog_Resolving);
                try {
                    host = faultlog::GetMXServerFromEmail(address, 30000);
                } catch (...) {
                    faultlog::WarningFromException(faultlog::eeEmailSMTPError, "SMTP",
                                                   std::current_exception());
                    return false; // the look-up ends the whole sending
                }
            }
            // The call stands left of || so that it runs even after an earlier success; the other
            // way round, the first accepted address would keep the later ones from being tried.
            sent = faultlog::SendSMTPMessage(o.SMTPFrom, host, o.SMTPPort, o.SMTPUserID,
                                             o.SMTPPassword, address, o.EMailSubject, body,
                                             attachments, context) ||
                   sent;
        }
        return sent;
    }
    default:
        return false;
    }
}

} // namespace faultlog_config
