#include "report/output/output_file.h"

#include "platform/text_codec.h"
#include "report/controls/widestrings/wide_strings.h"

#include <QSaveFile>
#include <charconv>
#include <cmath>

namespace report {

namespace {
constexpr int OutputBufferSize = 1 << 16;
}

TBkOutputFile::TBkOutputFile() = default;
TBkOutputFile::~TBkOutputFile() {
    Discard();
}

void TBkOutputFile::Open(const std::string& fileName) {
    Discard();
    auto file = std::make_unique<QSaveFile>(platform::fromAnsi(fileName));
    if (fileName.empty() || !file->open(QIODevice::WriteOnly))
        throw EFCreateError("Cannot create file \"" + fileName + "\". " +
                            file->errorString().toStdString());
    file_ = std::move(file);
    name_ = fileName;
    pos_ = 0;
    buffer_.reserve(OutputBufferSize);
}

void TBkOutputFile::flush() {
    if (!file_ || buffer_.isEmpty())
        return;
    if (file_->write(buffer_) != buffer_.size()) {
        const std::string why = file_->errorString().toStdString();
        Discard();
        throw EFCreateError("Cannot write file \"" + name_ + "\". " + why);
    }
    buffer_.clear();
}

void TBkOutputFile::Write(std::string_view bytes) {
    if (!file_)
        return;
    buffer_.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
    pos_ += static_cast<long long>(bytes.size());
    if (buffer_.size() >= OutputBufferSize)
        flush();
}

void TBkOutputFile::WriteLine(std::string_view line) {
    Write(line);
    Write("\r\n");
}

void TBkOutputFile::Commit() {
    if (!file_)
        return;
    flush();
    if (!file_->commit()) {
        const std::string why = file_->errorString().toStdString();
        file_.reset();
        throw EFCreateError("Cannot write file \"" + name_ + "\". " + why);
    }
    file_.reset();
}

void TBkOutputFile::Discard() {
    if (file_)
        file_->cancelWriting();
    file_.reset();
    buffer_.clear();
}

std::string BkFormatFixed(double value, int decimals) {
    // to_chars rounds the exact binary value, as printf does, and knows no locale.
    char buf[64];
    const auto res =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (res.ec != std::errc())
        return "0";
    std::string s(buf, res.ptr);
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos)
        s.erase(0, 1); // no "-0.00"
    return s;
}

} // namespace report
