/*
 * Checks the archives of TZipWriter with the separate unzip program, so that writer and reader
 * share no code. The fixture keeps source files and archives in a temporary folder that is removed
 * with it, and skips every test when unzip is not installed. A test writes its files, adds them
 * inside a block of its own, and looks at the archive only after that block, because the archive
 * gets its final name when the writer is closed or destroyed. Contents, names, times and
 * encryption are then read from unzip's output and exit code.
 */
#include "faultlog/core/zip_writer.h"
#include "platform/testing/outside_programs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

namespace zip_writer_test {

using namespace faultlog;

namespace {

// The exit code stays -1 unless a run replaces it, so an outcome never filled in cannot pass for
// success.
struct Outcome {
    int exitCode = -1;
    QByteArray out; // what it printed, and why it did not end normally
};

// unzip, told every answer on the command line so that it never asks at the terminal (and
// given no input).
Outcome unzip(const QStringList& args) {
    testing_support::ProgramOptions options;
    options.Environment = {"LC_ALL=C.UTF-8"}; // names flagged UTF-8 are shown as they are
    const testing_support::ProgramRun run = testing_support::RunProgram("unzip", args, options);
    Outcome r;
    r.exitCode = run.ExitCode;
    r.out = QByteArray::fromStdString(run.Out + run.Err);
    // The reason for an abnormal end joins the output, so that a failed check which prints the
    // output shows it too.
    if (!run.Why.empty())
        r.out += QByteArray::fromStdString("\nunzip: " + testing_support::Said(run));
    return r;
}

class ZipWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running.
        if (QStandardPaths::findExecutable("unzip").isEmpty())
            GTEST_SKIP() << "unzip is not installed";
        ASSERT_TRUE(dir.isValid());
    }

    QString write(const QString& name, const QByteArray& data) {
        const QString path = dir.filePath(name);
        QFile f(path);
        // The file is closed when f goes out of scope, so the data is complete on disk before the
        // returned path is used.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return path;
    }

    QByteArray extract(const QString& archive, const QString& entry, const QString& password = {}) {
        // With -p unzip writes only the entry's bytes to its standard output, without names or
        // messages, so they can be compared with the source as they are.
        QStringList args{"-p"};
        if (!password.isEmpty())
            args << "-P" << password;
        const testing_support::ProgramRun run =
            testing_support::RunProgram("unzip", args << archive << entry);
        EXPECT_EQ(run.ExitCode, 0) << testing_support::Said(run);
        return QByteArray::fromStdString(run.Out);
    }

    QTemporaryDir dir;
};

QByteArray randomData(int n) {
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 gen(7);
    QByteArray b(n, '\0');
    for (auto& c : b)
        c = static_cast<char>(gen() % 40); // compressible, but not trivially
    return b;
}

} // namespace

TEST_F(ZipWriterTest, PlainArchive) {
    const QByteArray text = "Exception: access violation\r\n";
    const QByteArray binary = randomData(300000);
    const QString archive = dir.filePath("BugReport.zip");
    // An older file under the archive's name shows that the writer replaces it rather than adding
    // to it.
    write("BugReport.zip", "an older archive");
    {
        TZipWriter zip(archive, "");
        EXPECT_FALSE(QFile::exists(archive)); // the old one is gone, the new one not yet there
        EXPECT_TRUE(zip.AddFile(write("Report.mhf", text), "Report.mhf"));
        EXPECT_TRUE(zip.AddFile(write("Screenshot.png", binary), "Screenshot.png"));
        EXPECT_TRUE(zip.AddFile(write("empty.txt", ""), "empty.txt"));
        // A file that is not there and a folder are both refused, and neither may spoil the
        // archive: the listing below has just the three good entries, in the order they were
        // added.
        EXPECT_FALSE(zip.AddFile(dir.filePath("missing.txt"), "missing.txt"));
        EXPECT_FALSE(zip.AddFile(dir.path(), "folder"));
    }
    const Outcome test = unzip({"-t", archive});
    EXPECT_EQ(test.exitCode, 0) << test.out.toStdString();
    EXPECT_EQ(extract(archive, "Report.mhf"), text);
    EXPECT_EQ(extract(archive, "Screenshot.png"), binary);
    const Outcome list = unzip({"-Z", "-1", archive});
    EXPECT_EQ(list.out, "Report.mhf\nScreenshot.png\nempty.txt\n");
    // Deflated, and not enciphered.
    const Outcome verbose = unzip({"-Z", "-v", archive, "Screenshot.png"});
    EXPECT_TRUE(verbose.out.contains("compression method:                             deflated"))
        << verbose.out.toStdString();
    EXPECT_TRUE(
        verbose.out.contains("file security status:                           not encrypted"))
        << verbose.out.toStdString();
    QDir d(dir.path());
    // The pattern ends in a star so that it would also catch a working file left beside the
    // archive under a longer name.
    EXPECT_EQ(d.entryList({"BugReport.zip*"}, QDir::Files), QStringList{"BugReport.zip"});
}

TEST_F(ZipWriterTest, PasswordEnciphersEveryEntry) {
    const QByteArray data = randomData(5000);
    const QString archive = dir.filePath("secret.zip");
    {
        TZipWriter zip(archive, "s3cret!");
        EXPECT_TRUE(zip.AddFile(write("log.txt", data), "log.txt"));
        // A one-byte file is added as well, because encryption must also work where there is
        // almost nothing to compress.
        EXPECT_TRUE(zip.AddFile(write("small.txt", "x"), "small.txt"));
    }
    const Outcome good = unzip({"-P", "s3cret!", "-t", archive});
    EXPECT_EQ(good.exitCode, 0) << good.out.toStdString();
    const Outcome wrong = unzip({"-P", "wrong", "-t", archive});
    // The wrong password has to make the test run fail; if any entry check passed regardless, the
    // data would not depend on the password.
    EXPECT_NE(wrong.exitCode, 0) << wrong.out.toStdString();
    const Outcome verbose = unzip({"-Z", "-v", archive, "log.txt"});
    EXPECT_TRUE(verbose.out.contains("file security status:                           encrypted"))
        << verbose.out.toStdString();
    EXPECT_EQ(extract(archive, "log.txt", "s3cret!"), data);
}

TEST_F(ZipWriterTest, NamesTimesAndDuplicates) {
    const QString first = write("a.txt", "first");
    QDir(dir.path()).mkdir("sub");
    const QString second = write("sub/a.txt", "second");
    QFile f(first);
    // setFileTime works only on an open file, hence the open without any reading or writing.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // ZIP's basic time field counts in steps of two seconds, so the even 58 comes back exactly.
    // The leap day checks the date part as well.
    const QDateTime when(QDate(2024, 2, 29), QTime(13, 45, 58), Qt::LocalTime);
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    f.close();

    const QString archive = dir.filePath("names.zip");
    {
        TZipWriter zip(archive, "");
        EXPECT_TRUE(zip.AddFile(first, "a.txt"));
        // Two different files under one entry name are both kept, and the listing shows a.txt
        // twice.
        EXPECT_TRUE(zip.AddFile(second, "a.txt"));
        EXPECT_TRUE(zip.AddFile(first, QString::fromUtf8("Zählerstand.txt")));
    }
    EXPECT_EQ(unzip({"-t", archive}).exitCode, 0);
    const Outcome list = unzip({"-Z", "-1", archive});
    EXPECT_EQ(QString::fromUtf8(list.out), QString::fromUtf8("a.txt\na.txt\nZählerstand.txt\n"));
    const Outcome times = unzip({"-Z", "-T", "-s", archive, "a.txt"});
    // With -T unzip prints times as year, month and day, a dot, then hours, minutes and seconds.
    EXPECT_TRUE(times.out.contains("20240229.134558")) << times.out.toStdString();
}

TEST_F(ZipWriterTest, ArchiveThatCannotBeWritten) {
    const QString archive = dir.filePath("no/such/folder/BugReport.zip");
    // The folder does not exist. Constructing the writer still succeeds, and the failure shows in
    // the results of AddFile and Close.
    TZipWriter zip(archive, "");
    EXPECT_FALSE(zip.AddFile(write("x.txt", "x"), "x.txt"));
    EXPECT_FALSE(zip.Close());
    EXPECT_FALSE(QFile::exists(archive));
}

} // namespace zip_writer_test
