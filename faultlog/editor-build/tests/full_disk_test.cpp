// The library's own files on a full disk: the log, its XML copy and the options file each keep
// what they held and the error names the file and the reason.
#include "faultlog/core/log_file.h"
#include "faultlog/core/options.h"
#include "faultlog/editor-build/xml_export.h"
#include "platform/testing/test_support.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace full_disk_test {

using namespace faultlog;

// A file that cannot be opened gives "<missing>", so a vanished file differs from an empty one in
// the comparison below.
std::string bytesOf(const std::string& path) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<missing>");
}

// The id is the only part that varies, so reports with different numbers differ in their bytes.
std::string report(const std::string& id) {
    return "MishapLog 6.1-kx\r\n\r\nException:\r\n-------------------\r\n"
           "  2.6 Message: Zugriff verweigert in Zürich.\r\n  2.7 ID     : " +
           id + "\r\n";
}

TEST(LibraryFiles, AFullDiskKeepsTheirBytesAndTheErrorSaysWhy) {
    testing_support::FullDisk disk;
    const std::string folder = disk.path().toStdString() + "/";
    int reports = 0;
    // Each entry pairs a file name with the code that writes it. The order matters: the XML entry
    // loads the Lexmill.mhf that the log entry has saved before.
    const std::pair<const char*, std::function<void(const std::string&)>> files[] = {
        {"Lexmill.mhf",
         [&](const std::string& path) {
             TLogFile log(path, false);
             log.Add(report(std::to_string(++reports)), -1);
             log.Save();
         }},
        {"Lexmill.xml",
         [&](const std::string& path) {
             TLogFile log(folder + "Lexmill.mhf", true);
             SaveXMLToFile(log, path);
         }},
        {"Lexmill.mhoptions",
         [&](const std::string& path) {
             TMishapModuleOptions options("");
             options.SupportPageAddress = "https://example.org/" + std::to_string(++reports);
             options.SaveToFile(path);
         }},
    };
    for (const auto& [name, write] : files) {
        SCOPED_TRACE(name);
        const std::string path = folder + name;
        // The first write has room and sets the contents that the failed second write must leave
        // alone.
        write(path);
        const std::string before = bytesOf(path);
        disk.fill();
        try {
            write(path);
            // Reached only when the write did not throw, so a silent success counts as a failure
            // too.
            ADD_FAILURE() << "a full disk took the file";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Cannot write file \"" + path + "\": No space left on device.");
        }
        EXPECT_EQ(bytesOf(path), before);
        // Gives the space back, as the next file's first write needs it.
        disk.free();
    }
    // Only the three files remain: a failed write leaves no temporary file behind.
    EXPECT_EQ(disk.entries(), (QStringList{"Lexmill.mhf", "Lexmill.mhoptions", "Lexmill.xml"}));
}

} // namespace full_disk_test
