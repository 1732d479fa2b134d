#pragma once
// What every writer of this folder shares: the file it writes, kept in a temporary file beside
// the target and put in its place only when the document is complete, and numbers written with
// a point whatever the program's locale says. File names are UTF-8.
#include "platform/file_writer.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace report {

class TBkOutputFile {
public:
    TBkOutputFile();
    ~TBkOutputFile();
    TBkOutputFile(const TBkOutputFile&) = delete;
    TBkOutputFile& operator=(const TBkOutputFile&) = delete;

    // EFCreateError when the file cannot be created; nothing is left behind then.
    void Open(const std::string& fileName);
    bool IsOpen() const { return file_.IsOpen(); }
    // EFCreateError when the bytes cannot be written (a full disk): the file is dropped then,
    // and every later Write and Commit fails with the same reason, so that a caller that went
    // on past the failure cannot end in a success.
    void Write(std::string_view bytes);
    // The line and CR LF.
    void WriteLine(std::string_view line);
    // Bytes written so far.
    long long Pos() const { return file_.Size(); }
    // The name the file takes on Commit.
    const std::string& FileName() const { return file_.FileName(); }
    // Flushes and checks the file; Commit then only puts it in place (see TFileWriter::Seal).
    void Seal();
    // Puts the file in place of the target; EFCreateError when that fails (the target is then
    // as it was). The message names the file and the system's reason.
    void Commit();
    // Drops what was written.
    void Discard();

private:
    friend class TBkOutputFileSet;
    [[noreturn]] void failed(const std::string& reason);

    platform::TFileWriter file_;
    std::string error_; // why a write failed; empty while none did
};

// Files that take their names together: each is written whole and sealed as it comes, and
// Commit puts them all in place once every one is whole, all or none. Dropped before Commit (a
// failure, a cancel), or failing in Commit (a name the file system refuses), the set leaves
// every file it would have replaced as it was and no file of its own.
class TBkOutputFileSet {
public:
    TBkOutputFileSet();
    ~TBkOutputFileSet();
    TBkOutputFileSet(const TBkOutputFileSet&) = delete;
    TBkOutputFileSet& operator=(const TBkOutputFileSet&) = delete;

    // EFCreateError when the file cannot be written; the files added before stay pending. A name
    // added again takes the new bytes.
    void Add(const std::string& fileName, std::string_view bytes);
    // A file written elsewhere joins the set, sealed; it takes its name after those added before.
    void Take(std::unique_ptr<TBkOutputFile> file);
    // EFCreateError naming the file that failed.
    void Commit();
    void Discard();

private:
    std::vector<std::unique_ptr<TBkOutputFile>> files_;
};

// `value` with `decimals` digits after a point, rounded half away from zero as printf does.
std::string BkFormatFixed(double value, int decimals);

} // namespace report
