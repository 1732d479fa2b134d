#include "report/output/compound_file.h"

#include "report/output/tests/output_support.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

namespace compound_file_test {

using namespace output_support;

// Streams of the sizes around the container's edges, read back by an outside reader of compound
// documents (the one python's spreadsheet reader uses): below the small-stream size, at it, and
// beyond the 109 allocation-table sectors the header can name (about 7 MB), where the table's
// own index sectors begin.
TEST(CompoundFile, StreamsOfEverySizeAreReadBack) {
    QTemporaryDir dir;
    const size_t headerTableLimit = 109 * 128 * 512;
    for (size_t size : {size_t(0), size_t(100), size_t(4096), size_t(4097), headerTableLimit - 600,
                        headerTableLimit + 1, size_t(20) * 1024 * 1024}) {
        SCOPED_TRACE(size);
        std::string data(size, '\0');
        for (size_t i = 0; i < size; ++i)
            data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
        // In two parts, the way a workbook hands its records over.
        const std::string_view all(data);
        const std::string path = dir.filePath("doc.bin").toStdString();
        {
            QFile out(QString::fromStdString(path));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            report::WriteCompoundFile(
                u"Workbook", {all.substr(0, size / 3), all.substr(size / 3)},
                [&](std::string_view b) { out.write(b.data(), static_cast<qint64>(b.size())); });
        }
        const QString script = "import sys, hashlib, xlrd.compdoc\n"
                               "d = xlrd.compdoc.CompDoc(open(sys.argv[1], 'rb').read(), "
                               "logfile=sys.stderr)\n"
                               "s = d.get_named_stream('Workbook')\n"
                               "print(len(s), hashlib.sha256(s).hexdigest())\n";
        const ToolRun run =
            RunTool("/usr/bin/python3", {"-c", script, QString::fromStdString(path)});
        if (!run.Found)
            GTEST_SKIP() << "python3 is not installed";
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_EQ(run.Err, "");
        // A short stream is padded with zeros to the small-stream size.
        std::string padded = data;
        padded.resize(std::max<size_t>(size, 4096), '\0');
        const QByteArray hash =
            QCryptographicHash::hash(QByteArray::fromStdString(padded), QCryptographicHash::Sha256)
                .toHex();
        EXPECT_EQ(run.Out, std::to_string(padded.size()) + " " + hash.toStdString() + "\n");
    }
}

} // namespace compound_file_test
