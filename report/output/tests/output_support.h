#pragma once
// Shared by the writers' tests: the printable controls' reference report on a fresh form, a
// temporary folder, fixtures, and the outside readers the written files are checked with.
#include "report/controls/tests/controls_support.h"

#include "report/controls/testing/reference_report.h"
#include "report/output/standard_preview.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <functional>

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
    std::string Err;
};

// Runs an outside reader; Found is false when it is not installed.
inline ToolRun RunTool(const QString& tool, const QStringList& args) {
    ToolRun run;
    const QString path = tool.startsWith('/') ? (QFileInfo(tool).isExecutable() ? tool : QString())
                                              : QStandardPaths::findExecutable(tool);
    if (path.isEmpty())
        return run;
    run.Found = true;
    QProcess p;
    p.start(path, args);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(5000);
        return run;
    }
    run.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.Out = p.readAllStandardOutput().toStdString();
    run.Err = p.readAllStandardError().toStdString();
    return run;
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
        checks(*preview);
        preview->close();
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
