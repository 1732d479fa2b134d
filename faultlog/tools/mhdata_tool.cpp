// kx_mhdata: writes the module data of a program that carries the exception library, for the
// build to put into its ".mhdata" section.
//   kx_mhdata --options FILE [--symbols FILE] [--module PROGRAM [--debug-data]]
//             [--password TEXT] [--description TEXT --version TEXT --note-out FILE] --out FILE
// The options file is the text form of the program's options; the symbols file lists "id name"
// pairs, each name a symbol of PROGRAM whose offset and size go into the symbol table. With
// --debug-data the program's line table and routine names become its own debug data, names
// enciphered under the password. The header carries the build's date and time (UTC;
// SOURCE_DATE_EPOCH when set). --note-out writes the ELF note with the program's description
// and version, for the build to add as a section.
//   kx_mhdata --older [--file-end] --options FILE [--routines FILE --module PROGRAM] --out FILE
// writes the older build's module data instead (its own options text, no symbols); its debug
// data is the block of routines by name, one symbol name of PROGRAM a line in the routines file;
// with --file-end the block to append to the module's file.
#include "faultlog/config-build/module_data.h"
#include "faultlog/config-build/routine_names.h"
#include "faultlog/core/module_data.h"
#include "faultlog/core/system_info.h"
#include "faultlog/core/version.h"
#include "faultlog/tools/debug_data_writer.h"
#include "faultlog/tools/options_text.h"
#include "platform/elf_file.h"
#include "platform/file_writer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {
int usage() {
    std::fprintf(
        stderr,
        "usage: kx_mhdata --options FILE [--symbols FILE] [--module PROGRAM [--debug-data]] "
        "[--password TEXT] [--description TEXT --version TEXT --note-out FILE] --out FILE\n"
        "       kx_mhdata --older [--file-end] --options FILE [--routines FILE --module PROGRAM] "
        "--out FILE\n");
    return 2;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "kx_mhdata: %s\n", message.c_str());
    return 1;
}

bool readText(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& data) {
    try {
        platform::writeFileAtomically(
            path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    } catch (const platform::EFileWriteError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return false;
    }
    return true;
}

faultlog::TDateTime buildDate() {
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch && *epoch)
        return faultlog::DateTimeFromUnixUtc(std::strtoll(epoch, nullptr, 10));
    return faultlog::NowUtc();
}

// "id name" lines; names looked up in the program's symbols.
bool readSymbols(const std::string& text, const platform::TElfFile& module,
                 std::vector<faultlog::TModuleSymbol>& out, std::string& error) {
    std::istringstream in(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        int id = -1;
        std::string name;
        if (!(fields >> id >> name) || id < 0 || id > 255) {
            error = "symbols line " + std::to_string(lineNumber) + ": expected \"id name\"";
            return false;
        }
        const auto symbol = module.FindSymbol(name);
        if (!symbol || symbol->Offset > UINT32_MAX) {
            error = "symbol \"" + name + "\" is not in the program";
            return false;
        }
        out.push_back({static_cast<uint8_t>(id), static_cast<uint32_t>(symbol->Offset),
                       static_cast<uint32_t>(std::min<uint64_t>(symbol->Size, UINT32_MAX))});
    }
    return true;
}
// The older build's data: magic 0x000FAB10, its own version word, the options zlib-packed with
// an empty debug block (or the block to append to the file).
int writeOlderData(const std::string& text, const std::string& optionsFile, bool fileEnd,
                   const std::string& routinesFile, const std::string& modulePath,
                   const std::string& outFile) {
    faultlog_config::TMishapModuleOptions options("", false);
    std::string error;
    if (!faultlog_tools::ApplyOldOptionsText(text, options, error))
        return fail(optionsFile + ", " + error);
    std::vector<faultlog_config::TRoutineName> routines;
    if (!routinesFile.empty()) {
        std::string names;
        if (!readText(routinesFile, names))
            return fail("cannot read " + routinesFile);
        const platform::TElfFile module = platform::TElfFile::Open(modulePath);
        if (!module.Valid())
            return fail("cannot read the program " + modulePath);
        std::istringstream in(names);
        std::string name;
        while (std::getline(in, name)) {
            if (name.empty() || name[0] == '#')
                continue;
            const auto symbol = module.FindSymbol(name);
            if (!symbol || symbol->Offset > UINT32_MAX)
                return fail("routine \"" + name + "\" is not in the program");
            routines.push_back(
                {name, static_cast<uint32_t>(symbol->Offset),
                 static_cast<uint32_t>(std::min<uint64_t>(symbol->Size, UINT32_MAX))});
        }
    }
    const auto header = faultlog::HeaderBytesOfDate(buildDate());
    const auto stream = options.StreamBytes();
    const std::vector<uint8_t> debugData = faultlog_config::BuildRoutineNameBlock(routines);
    const auto data =
        fileEnd ? faultlog_config::BuildOldFileEndData(faultlog_config::MishapLogCurrentVersion,
                                                       header, stream, debugData)
                : faultlog_config::BuildOldModuleData(faultlog_config::MishapLogCurrentVersion,
                                                      header, stream, debugData);
    if (!writeFile(outFile, data))
        return fail("cannot write " + outFile);
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    std::string optionsFile, symbolsFile, modulePath, password, outFile, routinesFile;
    std::string description, version, noteFile;
    bool debugData = false, older = false, fileEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--debug-data" || arg == "--older" || arg == "--file-end") {
            (arg == "--debug-data" ? debugData : arg == "--older" ? older : fileEnd) = true;
            continue;
        }
        if (i + 1 >= argc)
            return usage();
        const std::string value = argv[++i];
        if (arg == "--options")
            optionsFile = value;
        else if (arg == "--symbols")
            symbolsFile = value;
        else if (arg == "--module")
            modulePath = value;
        else if (arg == "--password")
            password = value;
        else if (arg == "--out")
            outFile = value;
        else if (arg == "--description")
            description = value;
        else if (arg == "--version")
            version = value;
        else if (arg == "--note-out")
            noteFile = value;
        else if (arg == "--routines")
            routinesFile = value;
        else
            return usage();
    }
    if (optionsFile.empty() || outFile.empty() ||
        ((!symbolsFile.empty() || debugData) && modulePath.empty()))
        return usage();

    if (fileEnd && !older)
        return usage();
    if (older && (debugData || !symbolsFile.empty() || !password.empty() || !noteFile.empty() ||
                  (!routinesFile.empty() && modulePath.empty())))
        return usage();
    if (!older && !routinesFile.empty())
        return usage();

    std::string text;
    if (!readText(optionsFile, text))
        return fail("cannot read " + optionsFile);
    if (older)
        return writeOlderData(text, optionsFile, fileEnd, routinesFile, modulePath, outFile);
    faultlog::TMishapModuleOptions options("");
    faultlog_tools::TOptionsText extra;
    std::string error;
    if (!faultlog_tools::ApplyOptionsText(text, options, extra, error))
        return fail(optionsFile + ", " + error);

    faultlog::TModuleDataContent content;
    content.Version = faultlog::kMishapVersion;
    content.HeaderBytes = faultlog::HeaderBytesOfDate(buildDate());
    content.LeakSwitches = extra.LeakSwitches;
    content.LeakDefer = extra.LeakDefer;
    content.OptionsStream = options.StreamBytes();
    content.Password = password;
    if (!symbolsFile.empty()) {
        const platform::TElfFile module = platform::TElfFile::Open(modulePath);
        if (!module.Valid())
            return fail(modulePath + " is not an ELF program");
        if (!readText(symbolsFile, text))
            return fail("cannot read " + symbolsFile);
        if (!readSymbols(text, module, content.Symbols, error))
            return fail(symbolsFile + ", " + error);
    }
    if (debugData) {
        faultlog_tools::TDebugFacts facts;
        if (!faultlog_tools::ReadDebugFacts(modulePath, facts, error))
            return fail(error);
        content.DebugData = faultlog_tools::BuildDebugData(facts, password, content.Version);
    }
    if (!noteFile.empty() && !writeFile(noteFile, faultlog::BuildVersionNote(description, version)))
        return fail("cannot write " + noteFile);
    if (!writeFile(outFile, faultlog::BuildModuleData(content)))
        return fail("cannot write " + outFile);
    return 0;
}
