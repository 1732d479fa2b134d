#pragma once
// What every writer of this folder shares: the file it writes, kept in a temporary file beside
// the target and put in its place only when the document is complete, and numbers written with
// a point whatever the program's locale says. File names are UTF-8.
#include "platform/file_writer.h"

#include <string>
#include <string_view>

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
    // EFCreateError when the bytes cannot be written (a full disk): the file is dropped then.
    void Write(std::string_view bytes);
    // The line and CR LF.
    void WriteLine(std::string_view line);
    // Bytes written so far.
    long long Pos() const { return file_.Size(); }
    // Puts the file in place of the target; EFCreateError when that fails (the target is then
    // as it was). The message names the file and the system's reason.
    void Commit();
    // Drops what was written.
    void Discard();

private:
    platform::TFileWriter file_;
};

// `value` with `decimals` digits after a point, rounded half away from zero as printf does.
std::string BkFormatFixed(double value, int decimals);

} // namespace report
