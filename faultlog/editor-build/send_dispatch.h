#pragma once
// The sending of a report: the files gathered and packed into one archive, the e-mail and web
// channels the options select with their events and retries, the outcome told to the user (on
// the GUI thread), the archive kept when sending failed, and the temporary files removed.
#include <map>
#include <string>
#include <vector>

namespace faultlog {

struct TMishapExceptionRecord;

// The state of the send under way (one at a time: the handling lock keeps sends apart).
struct TSendState {
    std::vector<std::string> Attachments;
    bool Success = true;
    bool Retry = false;
    // A tracker answered that the bug is closed: no outcome box.
    bool BugClosed = false;
    // The files the send made for itself that could not be written (path, then why), and why
    // its private folder could not be made.
    std::map<std::string, std::string> NotWritten;
    std::string FolderError;
    // Why the list prepared last cannot carry what it should (a file not written, the archive
    // not written): such a list is not sent.
    std::vector<std::string> Lost;
};
TSendState& SendState();

// Fills the attachment list and replaces it by the path of the archive, which is made in the
// record's private folder (without a folder nothing is made and the list stays empty). What the
// list cannot carry is said in the state's Lost.
void PrepareAttachments(TMishapExceptionRecord& record, bool forEMail);
bool SendByEMail(TMishapExceptionRecord& record);
bool SendByWeb(TMishapExceptionRecord& record);
// The whole send; the outcome is shown (a failure with the reasons of the channels that
// failed) and left as the library's last error. The files go into the record's private folder,
// or into one made for this send alone; those the send writes are removed when it ends,
// whatever happened.
void SendErrorReport(TMishapExceptionRecord& record);

// The handling's send: on a thread of its own (TSendThread) when `inThread`, else at once.
// True when a thread took it; that thread then also finishes the handling's steps after the
// send (screenshot file, crash limit, terminate choice).
bool StartSending(TMishapExceptionRecord& record, bool inThread);
// Waits (at most `milliseconds`) until no send thread runs; false when one still does.
bool WaitForSendThreads(int milliseconds);

// Keeps at most `keep` "*.zip" files in the folder: the alphabetically first (case ignored) go.
void PruneKeptArchives(const std::string& folder, size_t keep = 10);

} // namespace faultlog
