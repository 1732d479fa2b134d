#pragma once
// Every file the programs write goes through here. The bytes go to a temporary file beside the
// target, are flushed to the disk and checked, and only then is the temporary file renamed over
// the target; on any failure the temporary file goes and the old file stays whole. The error
// names the file and the system's reason ("No space left on device").
//
// File names are UTF-8 in std::string (QString::toStdString / fromStdString at the Qt edge),
// never the 8-bit code page: a name holds any character the file system does.
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

struct stat;

namespace platform {

// The system's reason for an errno value, in English whatever the locale says ("No space left
// on device"); the messages around it are English too.
std::string systemErrorText(int error);

// A file that could not be written. what(): 'Cannot write file "<name>": <reason>.' (or
// "Cannot create file" when not even the temporary file could be made).
class EFileWriteError : public std::runtime_error {
public:
    EFileWriteError(std::string fileName, int error, bool creating);
    // With the writer's own words for the reason.
    EFileWriteError(std::string fileName, int error, bool creating, const std::string& reason);
    const std::string& FileName() const { return fileName_; }
    int Error() const { return error_; }

private:
    std::string fileName_;
    int error_;
};

// What a save could not keep of the file it replaced besides its bytes (a user who may not give
// the file another's owner or a group of which they are no member, an attribute the file system
// or the user's rights refuse). The save itself succeeded.
struct TNotKept {
    enum Kind { Owner, Group, Mode, Acl, Attribute };
    Kind kind;
    std::string detail; // the owner's or group's name, the mode (octal), the attribute's name
    bool operator==(const TNotKept&) const = default;
};
struct TNotKeptFile {
    std::string fileName;
    std::vector<TNotKept> notKept;
};

// The message that says it (UTF-8), one paragraph per file, in the program's language.
std::string NotKeptMessage(const std::vector<TNotKeptFile>& files);

// Hears what saves could not keep: after a save, or after files that took their names together.
// The default says it in a warning box, queued for the program's main thread (a save may be made
// holding a lock, or from another thread); on the error output where there is no application.
using TNotKeptNotice = std::function<void(const std::vector<TNotKeptFile>&)>;
// Returns the notice in place before; an empty one restores the default.
TNotKeptNotice setNotKeptNotice(TNotKeptNotice notice);

// Where no temporary file can be made beside a file (a folder the user may not write to), the
// file itself may be written over when it allows it: room for the new bytes is claimed first,
// so that a full disk still leaves the old bytes whole.
enum class TInPlace { Never, WhenFolderLocked };

// The whole file at once; EFileWriteError on failure (the old file, if any, untouched).
void writeFileAtomically(const std::string& fileName, std::string_view bytes,
                         TInPlace inPlace = TInPlace::Never);

// A file written piece by piece (large exports): buffered, each failed write raises at once
// (the file is then dropped), and nothing reaches the target's name before Commit.
class TFileWriter {
public:
    TFileWriter() = default;
    // Opens at once (see Open).
    explicit TFileWriter(const std::string& fileName, TInPlace inPlace = TInPlace::Never);
    // An uncommitted file is dropped.
    ~TFileWriter();
    TFileWriter(const TFileWriter&) = delete;
    TFileWriter& operator=(const TFileWriter&) = delete;

    // Makes the temporary file beside `fileName`, which takes what a file there carries besides
    // its bytes (group, owner, mode, access control list, extended attributes: what the process
    // may give it; the rest is said at the commit); EFileWriteError when it cannot be made (no
    // such folder, no right to write there) or when the name goes through a symbolic link that
    // another user put into a folder everyone may write to (EACCES, as the kernel's protected
    // links refuse it). A file that is there is not replaced when it is read-only to the
    // writer, when another user put it into a folder others may write to (as the kernel's
    // protected regular files refuse it), or when it is a device, a pipe or a socket. A file
    // open before is dropped. What writers killed in this folder left there goes: their
    // temporary files, and a group they were putting in place is put back as it was.
    void Open(const std::string& fileName, TInPlace inPlace = TInPlace::Never);
    bool IsOpen() const { return fd_ >= 0; }
    // EFileWriteError when the bytes cannot be written; the file is dropped then.
    void Write(std::string_view bytes);
    void Write(const void* data, size_t size) {
        Write(std::string_view(static_cast<const char*>(data), size));
    }
    // Flushes, checks, and renames over the target; EFileWriteError when any of it fails (the
    // target then as it was). Nothing happens when no file is open.
    void Commit();
    // Flushes and checks the file and lets go of it, without putting it in place: what Commit
    // then does is the rename alone, which a full disk does not refuse. Files that take their
    // names together are sealed one by one and committed once every one is whole.
    // EFileWriteError when it fails (the file is dropped then).
    void Seal();
    bool IsSealed() const { return sealed_; }
    // Drops what was written; the target stays as it was.
    void Cancel();
    // Puts files that take their names together in place (each sealed first where it is not):
    // every one takes its name, or none does. On a failure (a name the file system refuses, a
    // folder that went) each file one of them replaced is put back as it was, each new one goes,
    // and EFileWriteError names the file that failed. A file written in place takes its bytes
    // after the others, on its own. Each older file keeps a second name meanwhile (a hard link;
    // a copy where the file system takes none, as FAT does; the file itself moved aside where
    // not even a copy fits), so that every name holds its older or its newer bytes at every
    // instant; a writer killed part-way leaves its claim saying so, and the next save in the
    // folder puts the older files back.
    static void CommitTogether(const std::vector<TFileWriter*>& files);
    // Bytes written so far.
    long long Size() const { return size_; }
    // What the file cannot keep of the one it replaces (known from Open, settled at Seal).
    const std::vector<TNotKept>& NotKept() const { return notKept_; }
    // The name the file takes on Commit, as given.
    const std::string& FileName() const { return fileName_; }

private:
    struct Placed;
    void refuseToReplace(const std::string& fileName, const std::string& folder,
                         const struct stat& old);
    void flushBuffer();
    [[noreturn]] void fail(int error);
    // Lets go of the claim; `remove`: the file goes too (else it stays for the next save).
    void releaseClaim(bool remove);
    // Gives the temporary file what the file at the target's name carries besides its bytes.
    void keepWhatTheFileCarries();

    int fd_ = -1;
    std::string fileName_; // as given, for messages
    std::string target_;   // what is renamed over (a symbolic link's target)
    std::string temp_;
    bool inPlace_ = false; // writing the target itself: everything waits for Commit
    bool sealed_ = false;  // the temporary file is whole and closed; Commit renames it
    int claimFd_ = -1;     // the claim, locked while it is open
    std::string claim_;    // its path
    std::string buffer_;
    long long size_ = 0;
    bool replaces_ = false; // a file is at the target's name
    std::vector<TNotKept> notKept_;
};

// Writes all the bytes to a file opened for writing, through the same calls as the writer (so
// that a test's full disk refuses them too). 0, or the system's reason (an errno value).
int writeAllTo(int fd, const void* data, size_t size);

// A file of the writer's for bytes kept until a file is put together (a long export's spool), or
// made to find out what a folder takes: in the folder, without a name where the file system
// takes such files; else named there and claimed as the writer's temporary files are, so that
// one a killed program left goes at the next save in the folder. It goes when it is closed.
class TScratchFile {
public:
    TScratchFile() = default;
    ~TScratchFile() { Close(); }
    TScratchFile(const TScratchFile&) = delete;
    TScratchFile& operator=(const TScratchFile&) = delete;
    // Opened for reading and writing: 0, or the system's reason (EACCES, EROFS, ENOSPC...).
    int Open(const std::string& folder);
    int Fd() const { return fd_; }
    void Close();

private:
    int fd_ = -1;
    int claimFd_ = -1;
    std::string named_; // where the file has a name
    std::string claim_;
};

// Whether a new file of `size` bytes fits into the folder now: the room is claimed in a file
// made there for the purpose (a TScratchFile), which then goes. 0, or the system's reason
// (ENOSPC; EACCES or EROFS when no file can be made there).
int roomForFile(const std::string& folder, long long size);
// Whether a new file can be made in the folder now (no room claimed): 0, or the system's reason.
int newFileRefusal(const std::string& folder);

// Tests: the calls that put the bytes on the disk, replaced to fail as a full disk fails them,
// and those that give the writer's files their names (a file system without hard links refuses
// `link`, as FAT does; a test stops the writer at one of them). Returns the calls in place
// before; null members restore the system's.
struct TFileWriteCalls {
    ssize_t (*write)(int fd, const void* data, size_t size) = nullptr;
    int (*fsync)(int fd) = nullptr;
    int (*link)(const char* from, const char* to) = nullptr;
    int (*rename)(const char* from, const char* to) = nullptr;
    int (*unlink)(const char* path) = nullptr;
    // A file without a name in the folder (O_TMPFILE): FAT and exFAT take none either.
    int (*openUnnamed)(const char* folder, int flags, mode_t mode) = nullptr;
};
TFileWriteCalls setFileWriteCallsForTesting(TFileWriteCalls calls);

} // namespace platform
