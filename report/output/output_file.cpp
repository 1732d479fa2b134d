/*
 * Wraps the platform's file writer and turns its errors into EFCreateError. A failed write, seal
 * or commit leaves its reason in error_, and each of these calls throws it again until Open or
 * Discard clears it. A set holds only files that are already sealed, so its Commit has nothing
 * left to write.
 */
#include "report/output/output_file.h"

#include "report/controls/widestrings/wide_strings.h"

#include <charconv>
#include <cmath>

namespace report {

TBkOutputFile::TBkOutputFile() = default;
TBkOutputFile::~TBkOutputFile() = default;

void TBkOutputFile::Open(const std::string& fileName) {
    error_.clear();
    try {
        file_.Open(fileName);
    } catch (const platform::EFileWriteError& e) {
        throw EFCreateError(e.what());
    }
}

void TBkOutputFile::failed(const std::string& reason) {
    error_ = reason;
    file_.Cancel();
    throw EFCreateError(error_);
}

void TBkOutputFile::Write(std::string_view bytes) {
    if (!error_.empty())
        throw EFCreateError(error_);
    // Bytes for a file that is not open are dropped without an error. The check of error_ comes
    // first, so a file that failed still reports it.
    if (!file_.IsOpen())
        return;
    try {
        file_.Write(bytes);
    } catch (const platform::EFileWriteError& e) {
        failed(e.what());
    }
}

void TBkOutputFile::WriteLine(std::string_view line) {
    Write(line);
    Write("\r\n");
}

void TBkOutputFile::Seal() {
    if (!error_.empty())
        throw EFCreateError(error_);
    try {
        file_.Seal();
    } catch (const platform::EFileWriteError& e) {
        failed(e.what());
    }
}

void TBkOutputFile::Commit() {
    if (!error_.empty())
        throw EFCreateError(error_);
    try {
        file_.Commit();
    } catch (const platform::EFileWriteError& e) {
        failed(e.what());
    }
}

void TBkOutputFile::Discard() {
    file_.Cancel();
    error_.clear();
}

TBkOutputFileSet::TBkOutputFileSet() = default;
TBkOutputFileSet::~TBkOutputFileSet() = default;

void TBkOutputFileSet::Add(const std::string& fileName, std::string_view bytes) {
    // The new file is whole before files_ is touched, so an exception leaves the set as it was. A
    // repeated name keeps its place in the order here, while Take moves it to the end.
    auto file = std::make_unique<TBkOutputFile>();
    file->Open(fileName);
    file->Write(bytes);
    file->Seal();
    for (auto& pending : files_)
        if (pending->FileName() == fileName) {
            pending = std::move(file);
            return;
        }
    files_.push_back(std::move(file));
}

void TBkOutputFileSet::Take(std::unique_ptr<TBkOutputFile> file) {
    if (!file)
        return;
    file->Seal();
    std::erase_if(files_,
                  [&](const auto& pending) { return pending->FileName() == file->FileName(); });
    files_.push_back(std::move(file));
}

void TBkOutputFileSet::Commit() {
    // Each is whole already: what is left is a rename each, undone should one fail.
    std::vector<platform::TFileWriter*> writers;
    // This goes past TBkOutputFile::Commit and its check of error_, which holds because every file
    // here has passed Seal.
    for (const auto& file : files_)
        writers.push_back(&file->file_);
    try {
        platform::TFileWriter::CommitTogether(writers);
    } catch (const platform::EFileWriteError& e) {
        files_.clear();
        throw EFCreateError(e.what());
    }
    files_.clear();
}

void TBkOutputFileSet::Discard() {
    files_.clear();
}

std::string BkFormatFixed(double value, int decimals) {
    // to_chars rounds the exact binary value, as printf does, and knows no locale.
    char buf[64];
    const auto res =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    // Fails when the buffer cannot hold the number, such as 1e70 with its 71 digits.
    if (res.ec != std::errc())
        return "0";
    std::string s(buf, res.ptr);
    // With two decimals -0.004 gives "-0.00" and loses its sign; -0.01 has another digit and keeps
    // it.
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos)
        s.erase(0, 1); // no "-0.00"
    return s;
}

} // namespace report
