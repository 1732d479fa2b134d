#include "report/output/output_file.h"

#include "report/controls/widestrings/wide_strings.h"

#include <charconv>
#include <cmath>

namespace report {

TBkOutputFile::TBkOutputFile() = default;
TBkOutputFile::~TBkOutputFile() = default;

void TBkOutputFile::Open(const std::string& fileName) {
    try {
        file_.Open(fileName);
    } catch (const platform::EFileWriteError& e) {
        throw EFCreateError(e.what());
    }
}

void TBkOutputFile::Write(std::string_view bytes) {
    if (!file_.IsOpen())
        return;
    try {
        file_.Write(bytes);
    } catch (const platform::EFileWriteError& e) {
        throw EFCreateError(e.what());
    }
}

void TBkOutputFile::WriteLine(std::string_view line) {
    Write(line);
    Write("\r\n");
}

void TBkOutputFile::Commit() {
    try {
        file_.Commit();
    } catch (const platform::EFileWriteError& e) {
        throw EFCreateError(e.what());
    }
}

void TBkOutputFile::Discard() {
    file_.Cancel();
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
