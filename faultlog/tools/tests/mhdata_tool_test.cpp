/*
 * Checks the option text parser and the module data tool from both ends: texts go straight into
 * the parser, or into files that the tool, run as a child process, turns into module data, which
 * the library's readers then decode again. The built Lexmill program is examined as well, both
 * with readelf and by registering it. Each test that runs the tool keeps its files in its own
 * temporary folder, so tests share only the two program paths and the small file and process
 * helpers. The tool's exit codes matter throughout: 0 for success, 1 for input it cannot use, 2
 * for a wrong set of arguments.
 */
#include "faultlog/config-build/module_data.h"
#include "faultlog/config-build/routine_names.h"
#include "faultlog/core/module_data.h"
#include "faultlog/core/modules_list.h"
#include "faultlog/core/version.h"
#include "faultlog/tools/options_text.h"
#include "platform/elf_file.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>

namespace mhdata_tool_test {

using namespace faultlog;
using faultlog_tools::ApplyOptionsText;
using faultlog_tools::TOptionsText;

namespace {
// Both programs must be built before these tests run. They are only read or executed here; tests
// that need a changed copy write it to their temporary folder.
const std::string kTool = std::string(KX_BINARY_DIR) + "/faultlog/tools/kx_mhdata";
const std::string kLexmill = std::string(KX_BINARY_DIR) + "/lexmill/Lexmill";

// Binary mode and the string's own length keep zero bytes and line endings as given, which matters
// when a whole program image is written. The stream is a temporary, so the file is flushed and
// closed when the statement ends, before a child process opens it.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A file that cannot be opened gives an empty vector, not an error, so a missing output shows up
// in the checks that follow.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An exitCode of -1 means there is no usable code: the program did not start, ran out of time or
// crashed. It cannot be confused with the 0, 1 and 2 the tests expect.
struct ProgramRun {
    int exitCode = -1;
    std::string errors;
};

// Runs a program to its end and gathers all it printed. An empty `env` leaves the child with this
// process's environment; a filled one replaces it entirely, so a caller who wants to add one
// variable must start from the system environment.
ProgramRun runProgram(const std::string& program, const QStringList& arguments,
                      const QProcessEnvironment& env = {}) {
    QProcess p;
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    p.start(QString::fromStdString(program), arguments);
    ProgramRun r;
    // False also comes back when the program could not be started, not just after the 60 seconds.
    // The second wait lets the killed child end before the QProcess is destroyed.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    // QProcess gives a meaningful exit code only after a normal exit, so a crash is mapped to -1.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Standard output follows standard error in the same string: the readelf test finds its
    // section table here although it is no error text.
    r.errors = p.readAllStandardError().toStdString() + p.readAllStandardOutput().toStdString();
    return r;
}
} // namespace

TEST(OptionsText, SetsEveryKindOfField) {
    TMishapModuleOptions o("");
    TOptionsText extra;
    std::string error;
    // The first line ends in a real carriage return and line feed, while the doubled backslashes
    // in EMailSubject reach the parser as a backslash and a letter, to be unescaped there.
    const std::string text = "# comment\r\n"
                             "DialogStyle=3\n"
                             "SaveLogFile=false\n"
                             "SendFlags=0x0207\n"
                             "ErrorsNumberToSave=0\n"
                             "FreezeTimeout=-5\n"
                             "EMailSubject=Line one\\r\\nline two \\\\ done\n"
                             "ShowOptions=0102030405FF\n"
                             "Text[156]=Stuck.\n"
                             "Filter=1|EConvertError|Bad number|1|4|2|0\n"
                             "LeakFlags=0x1F\n"
                             "ModuleData.LeakDefer=1\n";
    ASSERT_TRUE(ApplyOptionsText(text, o, extra, error)) << error;
    EXPECT_EQ(o.DialogStyle, 3);
    EXPECT_FALSE(o.SaveLogFile);
    EXPECT_EQ(o.SendFlags, 0x0207);
    EXPECT_EQ(o.ErrorsNumberToSave, 0);
    EXPECT_EQ(o.FreezeTimeout, -5);
    EXPECT_EQ(o.EMailSubject, "Line one\r\nline two \\ done");
    // Two digits make one byte, in reading order: "0102030405FF" gives 1, 2, 3, 4, 5, 255.
    EXPECT_EQ(o.ShowOptions, (TShowOptions{1, 2, 3, 4, 5, 0xFF}));
    EXPECT_EQ(o.CustomizedTexts[156], "Stuck.");
    ASSERT_EQ(o.ExceptionFilterList.Count(), 1u);
    // The four numbers 1, 4, 2, 0 all differ, so a mix-up of scope, dialog, handler and action
    // would show.
    EXPECT_EQ(o.ExceptionFilterList.Items(0),
              (TMishapExceptionFilter{true, "EConvertError", "Bad number", 1, 4, 2, 0}));
    EXPECT_EQ(extra.LeakSwitches, 0x1F); // the options' leak switches unless given
    EXPECT_EQ(extra.LeakDefer, 1);
}

TEST(OptionsText, NamesTheLineThatIsWrong) {
    const std::pair<std::string, std::string> cases[] = {
        {"DialogStyle=3\nNoSuchOption=1\n", "line 2: unknown option \"NoSuchOption\""},
        {"DialogStyle=256\n", "line 1: value \"256\" does not fit \"DialogStyle\""},
        {"SaveLogFile=yes\n", "line 1: value \"yes\" does not fit \"SaveLogFile\""},
        {"Text[158]=x\n", "line 1: value \"x\" does not fit \"Text[158]\""},
        {"Filter=1|A|B|1|2\n", "line 1: value \"1|A|B|1|2\" does not fit \"Filter\""},
        {"ShowOptions=12\n", "line 1: value \"12\" does not fit \"ShowOptions\""},
        {"just text\n", "line 1: no \"=\" in \"just text\""},
    };
    for (const auto& [text, message] : cases) {
        TMishapModuleOptions o("");
        TOptionsText extra;
        std::string error;
        EXPECT_FALSE(ApplyOptionsText(text, o, extra, error)) << text;
        EXPECT_EQ(error, message);
    }
}

TEST(ModuleDataTool, WritesOptionsSymbolsAndTheBuildDate) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    writeFile(folder + "/options.txt", "DialogStyle=1\nEMailAddresses=someone@example.org\n");
    writeFile(folder + "/symbols.txt", "# id name\n7 main\n");
    // The tool takes its build date from this variable, in Unix seconds, which makes the date in
    // the header predictable.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SOURCE_DATE_EPOCH", "1700000000");
    const ProgramRun run = runProgram(kTool,
                                      {"--options", QString::fromStdString(folder + "/options.txt"),
                                       "--symbols", QString::fromStdString(folder + "/symbols.txt"),
                                       "--module", QString::fromStdString(kLexmill), "--out",
                                       QString::fromStdString(folder + "/out")},
                                      env);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto data = readFile(folder + "/out");
    const auto read = ParseModuleData(data, false, true);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Version, kMishapVersion);
    EXPECT_EQ(DateOfHeaderBytes(read->HeaderBytes), DateTimeFromUnixUtc(1700000000));
    EXPECT_TRUE(CheckDebugDataPassword(read->CheckValue, "")); // no password by default
    // Debug data that is present but empty differs from none at all: the optional must be set even
    // though it holds no bytes.
    ASSERT_TRUE(read->DebugData);
    EXPECT_TRUE(read->DebugData->empty());
    TMishapModuleOptions o("");
    // The stream is decoded by the version found in the same data, so the two have to match for
    // the fields to come out right.
    TByteReader reader(read->OptionsStream);
    o.LoadFromStream(reader, read->Version);
    EXPECT_EQ(o.DialogStyle, 1);
    EXPECT_EQ(o.EMailAddresses, "someone@example.org");

    const auto symbols = ModuleDataSymbols(data);
    // One entry, because the "# id name" line is skipped as a comment. Its offset must equal what
    // a direct look into the program's symbol table gives.
    ASSERT_EQ(symbols.size(), 1u);
    EXPECT_EQ(symbols[0].Id, 7);
    EXPECT_EQ(symbols[0].Offset, platform::TElfFile::Open(kLexmill).FindSymbol("main")->Offset);
}

// All four runs name the same output path, and the check at the end covers them together: a
// refused run must leave no file behind. Bad values, unknown symbols and an unreadable options
// file end with 1; leaving out --options ends with 2.
TEST(ModuleDataTool, RefusesWhatItCannotWrite) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    writeFile(folder.toStdString() + "/options.txt", "DialogStyle=9000\n");
    writeFile(folder.toStdString() + "/good.txt", "DialogStyle=1\n");
    writeFile(folder.toStdString() + "/symbols.txt", "1 no_such_symbol_anywhere\n");
    ProgramRun r =
        runProgram(kTool, {"--options", folder + "/options.txt", "--out", folder + "/out"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.errors.find("line 1: value \"9000\" does not fit \"DialogStyle\""),
              std::string::npos)
        << r.errors;
    r = runProgram(kTool, {"--options", folder + "/good.txt", "--symbols", folder + "/symbols.txt",
                           "--module", QString::fromStdString(kLexmill), "--out", folder + "/out"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.errors.find("symbol \"no_such_symbol_anywhere\" is not in the program"),
              std::string::npos);
    r = runProgram(kTool, {"--options", folder + "/missing.txt", "--out", folder + "/out"});
    EXPECT_EQ(r.exitCode, 1);
    r = runProgram(kTool, {"--out", folder + "/out"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_FALSE(QFile::exists(folder + "/out"));
}

TEST(LexmillModuleData, SectionIsThereAndNotLoaded) {
    // -W keeps each section on a single row. Without it readelf splits the row of a 64-bit file in
    // two, and the flags would fall outside the text cut out below.
    const ProgramRun r = runProgram("readelf", {"-S", "-W", QString::fromStdString(kLexmill)});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    const size_t at = r.errors.find(" .mhdata ");
    ASSERT_NE(at, std::string::npos) << r.errors;
    const std::string line = r.errors.substr(at, r.errors.find('\n', at) - at);
    EXPECT_EQ(line.find(" A "), std::string::npos) << line; // not allocated: never mapped
}

TEST(LexmillModuleData, RegistersWithItsOptionsAndBuildDate) {
    TMishapModulesList list;
    const uintptr_t handle = 0x7E0000000000; // not loaded here: only its file is read
    const TMishapModuleInfo* lexmill = list.RegisterModule(handle, kLexmill, true);
    ASSERT_NE(lexmill, nullptr);
    EXPECT_EQ(lexmill->DataVersion, 6101);
    EXPECT_EQ(lexmill->ModuleKind, mkProgram);
    EXPECT_EQ(lexmill->Options->DialogStyle, 3);
    EXPECT_TRUE(lexmill->Options->ActivateLog);
    EXPECT_TRUE(lexmill->Options->SaveLogFile);
    EXPECT_EQ(lexmill->Options->EMailSendOptions, esoNoSend);
    EXPECT_EQ(lexmill->Options->WebUploadKind, 0);
    EXPECT_TRUE(lexmill->PasswordValid);
    ASSERT_TRUE(lexmill->DebugData);
    const TDateTime built = DateOfHeaderBytes(lexmill->HeaderBytes);
    EXPECT_GT(built, EncodeDateTime(2024, 1, 1));
    // Dates count in days, so 1.0 / 1440 is one minute of slack.
    EXPECT_LE(built, NowUtc() + 1.0 / 1440);
}

// The older data can sit in a section or at the end of the file, and both forms are read back
// here. The routine offsets are looked up in Lexmill, named by --module, while the data is
// attached to copies of the tool itself; so the offset read back must be Lexmill's, not that of
// the file carrying it.
TEST(ModuleDataTool, OlderModeWritesTheOlderBuildsData) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    writeFile(folder + "/old.txt", "SMTPHost=mail.example.org\nShowExceptionDialog=0\n"
                                   "Filter=EFoo|Foo failed\nText[70]=Dump\nShowOptions=0x7F\n");
    const QString options = QString::fromStdString(folder + "/old.txt");
    const QString section = QString::fromStdString(folder + "/section");
    const QString tail = QString::fromStdString(folder + "/tail");
    writeFile(folder + "/routines.txt", "# routines by name\nmain\n");
    const QString routines = QString::fromStdString(folder + "/routines.txt");
    const QString program = QString::fromStdString(kLexmill);
    ASSERT_EQ(runProgram(kTool, {"--older", "--options", options, "--routines", routines,
                                 "--module", program, "--out", section})
                  .exitCode,
              0);
    ASSERT_EQ(
        runProgram(kTool, {"--older", "--file-end", "--options", options, "--out", tail}).exitCode,
        0);

    // One module with the data as its section, one with it appended.
    const std::string withSection = folder + "/with_section";
    // Given a second file name, objcopy writes its result there and leaves the tool unchanged.
    const ProgramRun copy =
        runProgram("objcopy", {"--add-section", ".mhdata=" + section, QString::fromStdString(kTool),
                               QString::fromStdString(withSection)});
    ASSERT_EQ(copy.exitCode, 0) << copy.errors;
    const std::string withTail = folder + "/with_tail";
    const auto body = readFile(kTool);
    const auto block = readFile(tail.toStdString());
    writeFile(withTail,
              std::string(body.begin(), body.end()) + std::string(block.begin(), block.end()));

    for (const std::string& file : {withSection, withTail}) {
        SCOPED_TRACE(file);
        // Each check recognizes one placement only: the first the section, the second the appended
        // block.
        EXPECT_EQ(faultlog_config::IsMishapLogModule(file), file == withSection);
        EXPECT_EQ(faultlog_config::IsMishapLogModule_Old(file), file == withTail);
        // A fresh list for each file, since both are registered under the same handle.
        faultlog_config::TMishapModulesList list;
        const auto* r = list.RegisterModule(0x7E0000000000, file, false);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->DataVersion, 454);
        ASSERT_TRUE(r->DebugData);
        EXPECT_EQ(r->Options->SMTPHost, "mail.example.org");
        EXPECT_FALSE(r->Options->ShowExceptionDialog);
        // "EFoo|Foo failed" is split at the bar, and the part after it lands in this list.
        EXPECT_EQ(r->Options->ExceptionMessage, std::vector<std::string>{"Foo failed"});
        EXPECT_EQ(r->Options->GetCustomizedTexts(70), "Dump");
        EXPECT_EQ(r->Options->ShowOptions, 0x7Fu);
        EXPECT_GT(DateOfHeaderBytes(r->HeaderBytes), EncodeDateTime(2024, 1, 1));
        // Routines by name in the debug data of the first.
        const auto main = faultlog_config::FindRoutineOffset(*r->DebugData, "main");
        // Only the section was written with --routines; the appended block still has debug data,
        // but the lookup in it finds nothing.
        EXPECT_EQ(main.has_value(), file == withSection);
        if (main) {
            EXPECT_EQ(*main, platform::TElfFile::Open(kLexmill).FindSymbol("main")->Offset);
        }
    }
    // The newer builds' data (magic 0x100FAB10) is not the older build's.
    EXPECT_FALSE(faultlog_config::IsMishapLogModule(kLexmill));
    faultlog_config::TMishapModulesList list;
    // Registering still returns a record when the data is of the other kind; only its DebugData
    // stays unset.
    EXPECT_FALSE(list.RegisterModule(0x7E0000000000, kLexmill, false)->DebugData);

    writeFile(folder + "/bad.txt", "DialogStyle=1\n");
    const ProgramRun bad =
        runProgram(kTool, {"--older", "--options", QString::fromStdString(folder + "/bad.txt"),
                           "--out", QString::fromStdString(folder + "/x")});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.errors.find("line 1: unknown option \"DialogStyle\""), std::string::npos);
    // --file-end is accepted only together with --older; alone it counts as wrong usage.
    EXPECT_EQ(runProgram(kTool, {"--file-end", "--options", options, "--out", section}).exitCode,
              2);
    // Routines need the program they are in, and must be in it.
    EXPECT_EQ(runProgram(kTool, {"--older", "--options", options, "--routines", routines, "--out",
                                 section})
                  .exitCode,
              2);
    writeFile(folder + "/missing.txt", "no_such_routine_anywhere\n");
    const ProgramRun missing =
        runProgram(kTool, {"--older", "--options", options, "--routines",
                           QString::fromStdString(folder + "/missing.txt"), "--module", program,
                           "--out", QString::fromStdString(folder + "/y")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.errors.find("routine \"no_such_routine_anywhere\" is not in the program"),
              std::string::npos);
}

} // namespace mhdata_tool_test
