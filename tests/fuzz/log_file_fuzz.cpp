// The exception library's log file (.mhf) as every logged report reads it: the reports found
// in the file, a repeat looked up by its identifier and its count raised, the version of the
// newest report, the report added and the log saved; then the XML copy a sent log carries.
#include "fuzz_target.h"

#include "faultlog/core/log_file.h"
#include "faultlog/editor-build/xml_export.h"

#include <cstdio>
#include <string>

namespace log_file_fuzz {
namespace {
using faultlog::TLogFile;

std::string report(const std::string& id, const std::string& count) {
    return "MishapLog 6.1-kx\r\n\r\nApplication:\r\n-------------------\r\n"
           "  1.1 Start Date    : Tue, 5 Mar 2024 14:03:07 +0000\r\n"
           "  1.3 Version Number: 1.0\r\n\r\nException:\r\n-------------------\r\n"
           "  2.1 Date   : Tue, 5 Mar 2024 15:05:10 +0000\r\n"
           "  2.6 Message: Z\xFCrich-Ost \xC7"
           "a fait 5\x80\r\n"
           "    continued on a second line\r\n"
           "  2.7 ID     : " +
           id + "\r\n  2.8 Count  : " + count +
           "\r\n\r\nCall Stack Information:\r\n------------\r\n|Address|Line|\r\n"
           "------------\r\n|0000|1   |\r\n------------";
}

void run(kxfuzz::Input input) {
    const std::string file = kxfuzz::WriteWorkFile("Lexmill.mhf", input);
    try {
        TLogFile log(file, false);
        const int found = log.FindReport({"2.7"}, {"1A2B3C4D"}, 0);
        if (found != -1) {
            log.GetValue("2.8", found);
            log.SetValue("2.8", "2", "Count", found);
        }
        log.GetValue("1.3", log.Count() - 1);
        for (int i = 0; i < log.Count() && i < 4; ++i)
            faultlog::ReportXML(log, i);
        log.Add(report("1A2B3C4D", "1"), 8);
        log.Save();
        log.GetText();
    } catch (const std::exception&) {
    }
}

kxfuzz::Seeds seeds() {
    const std::string file = kxfuzz::WorkFolder() + "/seed.mhf";
    std::remove(file.c_str());
    {
        TLogFile log(file, false);
        log.Add(report("1A2B3C4D", "3"), 8);
        log.Add(report("99FF0011", "1"), 8);
        log.Save();
    }
    return {{"two-reports.mhf", kxfuzz::ReadFile(file)}};
}

const kxfuzz::Registration registration("log_file", run, seeds);
} // namespace
} // namespace log_file_fuzz
