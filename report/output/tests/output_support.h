#pragma once
// Shared by the writers' tests: the printable controls' reference report on a fresh form, a
// temporary folder, fixtures, and the outside readers the written files are checked with.
#include "report/controls/tests/controls_support.h"

#include "platform/testing/outside_programs.h"
#include "report/controls/testing/reference_report.h"
#include "report/output/standard_preview.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <cstdlib>
#include <functional>
#include <future>

namespace independent_xml_reader {
// What reads every report document a test writes with an outside XML parser (set for every test;
// support/independent_xml_reader.cpp).
void ReadBack(const std::string& fileName);
} // namespace independent_xml_reader

namespace output_support {

inline std::string ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

// The fixture's bytes; with KX_UPDATE_FIXTURES set, `actual` is written to it first.
inline std::string Fixture(const std::string& name, const std::string& actual) {
    const QString path =
        QString(KX_SOURCE_DIR) + "/report/output/tests/fixtures/" + QString::fromStdString(name);
    if (std::getenv("KX_UPDATE_FIXTURES")) {
        QFile out(path);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(actual.data(), static_cast<qint64>(actual.size()));
    }
    return ReadAll(path);
}

struct ToolRun {
    bool Found = false;
    int ExitCode = -1;
    std::string Out;
    std::string Err; // what it said, and why it was stopped or did not end normally
};

// Runs an outside reader, bounded by `ms` of its processor time (a busy machine stretches its
// time on the clock, not that; platform/testing/outside_programs.h); Found is false when it is
// not installed.
inline ToolRun RunTool(const QString& tool, const QStringList& args, int ms = 30000) {
    testing_support::ProgramOptions options;
    options.CpuSeconds = ms / 1000.0;
    const testing_support::ProgramRun program = testing_support::RunProgram(tool, args, options);
    ToolRun run;
    run.Found = program.Found;
    run.ExitCode = program.ExitCode;
    run.Out = program.Out;
    run.Err = program.Err;
    if (program.Found && !program.Why.empty())
        run.Err += "\n" + QFileInfo(tool).fileName().toStdString() + ": " +
                   testing_support::Said(program);
    return run;
}

// The pages a word processor ("soffice" or "abiword") lays a document out on, converted by it to
// PDF in `workDir`; -1 when it is not installed, 0 when it made no PDF.
inline int WordProcessorPages(const QString& reader, const QString& document,
                              const QString& workDir) {
    const QString pdf = workDir + "/" + QFileInfo(document).completeBaseName() + ".pdf";
    QFile::remove(pdf);
    ToolRun run;
    if (reader == "soffice") {
        // A profile of its own, so that no other office process is joined; a first start makes
        // it, slow on a busy machine.
        const QString profile =
            "-env:UserInstallation=" + QUrl::fromLocalFile(workDir + "/profile").toString();
        run = RunTool("soffice",
                      {profile, "--headless", "--convert-to", "pdf", "--outdir", workDir, document},
                      180000);
    } else {
        run = RunTool(reader, {"--to=pdf", "-o", pdf, document}, 180000);
    }
    if (!run.Found)
        return -1;
    const ToolRun info = RunTool("pdfinfo", {pdf});
    const auto at = info.Out.find("Pages:");
    return at == std::string::npos ? 0 : std::atoi(info.Out.c_str() + at + 6);
}

// Chromium without a window, with a profile of its own, on `file`, to its end (bounded by its
// processor time, of all its processes); Found is false when it is not installed.
inline testing_support::ProgramRun RunBrowser(const QString& profile, const QString& file,
                                              const QStringList& action) {
    testing_support::ProgramOptions options;
    options.CpuSeconds = 300;
    options.Environment = {"DBUS_SESSION_BUS_ADDRESS=disabled:"};
    return testing_support::RunProgram(
        "chromium",
        QStringList{"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                    "--disable-extensions", "--disable-background-networking",
                    "--disable-dev-shm-usage", "--user-data-dir=" + profile} +
            action + QStringList{QUrl::fromLocalFile(file).toString()},
        options);
}

// The documents as a browser builds them: each file in its own process, all at once; empty
// when chromium is not installed.
inline std::vector<std::string> BrowserDoms(const QString& profiles, const QStringList& files) {
    std::vector<std::future<testing_support::ProgramRun>> runs;
    for (int i = 0; i < files.size(); ++i)
        runs.push_back(std::async(std::launch::async, RunBrowser,
                                  profiles + "/" + QString::number(i), files[i],
                                  QStringList{"--dump-dom"}));
    std::vector<std::string> doms;
    for (auto& run : runs) {
        const testing_support::ProgramRun done = run.get();
        if (!done.Found)
            return {};
        doms.push_back(done.Out);
    }
    return doms;
}

// The page as a browser shows it in a window of the given size; a null image when chromium is
// not installed.
inline QImage BrowserScreenshot(const QString& profile, const QString& file, int width,
                                int height) {
    const QString png = profile + ".png";
    const testing_support::ProgramRun run =
        RunBrowser(profile, file,
                   {"--hide-scrollbars", QStringLiteral("--window-size=%1,%2").arg(width).arg(height),
                    "--screenshot=" + png});
    return run.Found ? QImage(png) : QImage();
}

// The straight lines of a picture: runs of dark pixels at least `least` long along rows
// (horizontal) or columns; neighbouring rows or columns of one line count once.
inline int CountLines(const QImage& image, bool horizontal, int least) {
    const int outer = horizontal ? image.height() : image.width();
    const int inner = horizontal ? image.width() : image.height();
    int lines = 0;
    bool previous = false;
    for (int a = 0; a < outer; ++a) {
        int run = 0, longest = 0;
        for (int b = 0; b < inner; ++b) {
            const QRgb c = horizontal ? image.pixel(b, a) : image.pixel(a, b);
            run = qGray(c) < 160 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        const bool line = longest >= least;
        lines += line && !previous;
        previous = line;
    }
    return lines;
}

// The files of a folder, sorted.
inline QStringList FilesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

// Previews the report (a foreground preview returns once its window has closed), runs `checks`
// in the window once every page is there, and closes it however they end. False when no
// preview showed.
inline bool InPreview(report::TCustomBriskRep* rep,
                      const std::function<void(report::TBkStandardPreview&)>& checks) {
    bool ran = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        report::TBkPrinter* printer = rep->ReportPrinter();
        if (!printer || !printer->PagesComplete() || !printer->PreviewWindow())
            return;
        poll.stop();
        auto* preview = qobject_cast<report::TBkStandardPreview*>(printer->PreviewWindow());
        if (!preview)
            return;
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        ran = true;
        // The checks may close the window themselves.
        QPointer<report::TBkStandardPreview> shown(preview);
        checks(*preview);
        if (shown)
            shown->close();
    });
    poll.start();
    rep->Preview();
    return ran;
}

class ReferenceExport : public controls_support::ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        built = report::testing::MakeReferenceReport();
        classlib::AddGlobalRoot(built.Form.get());
    }
    void TearDown() override {
        classlib::RemoveGlobalRoot(built.Form.get());
        built.Form.reset();
        ControlsTest::TearDown();
    }
    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }

    report::testing::TBkReferenceReport built;
    QTemporaryDir dir;
};

} // namespace output_support
