#pragma once
// What every writer of this folder shares: the file it writes, kept in a temporary file beside
// the target and put in its place only when the document is complete, and numbers written with
// a point whatever the program's locale says.
#include <QByteArray>
#include <memory>
#include <string>
#include <string_view>

class QSaveFile;

namespace report {

class TBkOutputFile {
public:
    TBkOutputFile();
    ~TBkOutputFile();
    TBkOutputFile(const TBkOutputFile&) = delete;
    TBkOutputFile& operator=(const TBkOutputFile&) = delete;

    // EFCreateError when the file cannot be created; nothing is left behind then.
    void Open(const std::string& fileName);
    bool IsOpen() const { return file_ != nullptr; }
    void Write(std::string_view bytes);
    // The line and CR LF.
    void WriteLine(std::string_view line);
    // Bytes written so far.
    long long Pos() const { return pos_; }
    // Puts the file in place of the target; EFCreateError when that fails (the target is then
    // as it was).
    void Commit();
    // Drops what was written.
    void Discard();

private:
    void flush();

    std::unique_ptr<QSaveFile> file_;
    QByteArray buffer_;
    long long pos_ = 0;
    std::string name_;
};

// `value` with `decimals` digits after a point, rounded half away from zero as printf does.
std::string BkFormatFixed(double value, int decimals);

} // namespace report
