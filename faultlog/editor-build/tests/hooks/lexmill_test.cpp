// Lexmill as shipped, run as a child (the drill of tests/faultdemo on top of its own main, code
// and options): its main thread blocked past the freeze limit is reported, and an exit with
// nothing leaked starts no reporter process; a start without a display ends at Qt's message.
#include "hook_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace lexmill_test {

using namespace hook_tests;

const std::string drill = std::string(KX_BINARY_DIR) + "/tests/faultdemo/kx_lexmill_drill";

class Lexmill : public ::testing::Test {
protected:
    std::string folder() const { return dir.path().toStdString(); }
    std::map<std::string, std::string> environment() const {
        return {{"KX_DRILL_OUTPUT", folder()},
                {"KX_DRILL_DIALOG", "0"},
                {"KX_DRILL_STARTS", folder() + "/starts.txt"},
                {"QT_QPA_PLATFORM", "offscreen"}};
    }
    QTemporaryDir dir;
};

TEST_F(Lexmill, AMainThreadBlockedPastTheFreezeLimitIsReported) {
    auto env = environment();
    env["KX_DRILL_FREEZE"] = "1";
    env["KX_DRILL_BLOCK"] = "3";
    const TChild c = RunProgram({drill}, env, 60);
    EXPECT_EQ(c.ExitCode, 0); // it goes on once it answers again, and ends by its menu
    const std::string text = ReadText(folder() + "/kx_lexmill_drill.mhf");
    EXPECT_GE(Count(text, "2.5 Type          : faultlog::EFrozenApplication"), 1) << text;
    EXPECT_NE(text.find("|*Exception Thread: ID=" + std::to_string(c.Pid) + ";"), std::string::npos)
        << text;
    // The frozen routine, with its file.
    const auto frozen = text.find("|keepMainThread ");
    ASSERT_NE(frozen, std::string::npos) << text;
    const std::string row =
        text.substr(text.rfind("\r\n", frozen), frozen - text.rfind("\r\n", frozen));
    EXPECT_NE(row.find("lexmill_drill.cpp"), std::string::npos) << row;
}

TEST_F(Lexmill, AnExitWithNothingLeakedStartsNoReporter) {
    auto env = environment();
    env["KX_DRILL_EXIT"] = "1";
    const TChild c = RunProgram({drill}, env, 60);
    EXPECT_EQ(c.ExitCode, 0);
    EXPECT_EQ(ReadText(folder() + "/starts.txt"), "start\n");
    EXPECT_EQ(ReadText(folder() + "/kx_lexmill_drill.mhf"), "");
}

// Started without a display (over ssh, or with no X server), the program cannot make its
// application object: Qt says so once and the program ends, with no crash report, no reporter
// process and no log.
TEST_F(Lexmill, AStartWithoutADisplayIsQtsStartFailureAndNoCrash) {
    // A display named that no server serves, as a broken forwarding over ssh leaves it.
    int absent = 4000;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(absent)))
        ++absent;
    for (const QString& display : {QString(), QStringLiteral(":%1").arg(absent)}) {
        SCOPED_TRACE("DISPLAY=" + display.toStdString());
        QTemporaryDir run;
        QProcess lexmill;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        if (!display.isEmpty())
            env.insert("DISPLAY", display);
        env.insert("KX_DRILL_OUTPUT", run.path());
        env.insert("KX_DRILL_STARTS", run.path() + "/starts.txt");
        env.insert("TMPDIR", run.path());
        env.insert("XDG_DATA_HOME", run.path() + "/data");
        lexmill.setProcessEnvironment(env);
        lexmill.start(QString::fromStdString(drill), {});
        ASSERT_TRUE(lexmill.waitForFinished(60000));
        const std::string out = lexmill.readAllStandardOutput().toStdString();
        const std::string err = lexmill.readAllStandardError().toStdString();
        EXPECT_EQ(lexmill.exitStatus(), QProcess::NormalExit) << err;
        EXPECT_EQ(lexmill.exitCode(), 1);
        EXPECT_EQ(Count(err, "could not connect to display"), 1) << err;
        EXPECT_EQ(out.find("MishapLog"), std::string::npos) << out;
        EXPECT_EQ(ReadText(run.path().toStdString() + "/starts.txt"), "start\n");
        QStringList left = QDir(run.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        left.removeAll(QStringLiteral("starts.txt"));
        EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
    }
}

} // namespace lexmill_test
