// What the grid reads from files: comma- or tab-separated cells (ANSI or UTF-16) into its
// columns, its cells as a stream of separated text, stored column layouts from an INI file or
// the registry, and a hyperlink column's lists of visited and invalidated links. The first byte
// picks the reader.
#include "fuzz_target.h"

#include "grid/controls/base/theme_support.h"
#include "grid/engine/columns/graphic_columns.h"
#include "grid/engine/columns/text_columns.h"
#include "grid/engine/export/delimited_text.h"
#include "grid/engine/export/export_files.h"
#include "grid/engine/export/grid_text.h"
#include "grid/engine/export/layout_store.h"
#include "grid/engine/memory/vela_grid.h"
#include "platform/registry_ini_file.h"

#include <QBuffer>
#include <cstdlib>

namespace grid_imports_fuzz {
namespace {
using namespace grid;

// Stays null until grid() has built the columns, so code in this file reaches it through links().
TVlHyperlinkColumn* linkColumn = nullptr;

// Built once, on the first call, and kept for the life of the process. Inputs therefore share one
// grid, and what a load leaves in it can still be there for the next input.
TVelaGrid& grid() {
    static TVelaGrid* g = [] {
        InitializeControlUnits();
        auto* made = new TVelaGrid;
        made->Font().SetNameW(u"Arial");
        // The order matters: seeds() addresses these columns by index, with "Since" as 1 and
        // "Price" as 3.
        const std::pair<const char16_t*, TColumnType> columns[] = {
            {u"Zone", TColumnType::ctString},
            {u"Since", TColumnType::ctDate},
            {u"Count", TColumnType::ctInteger},
            {u"Price (\u20AC)", TColumnType::ctFloat}};
        for (const auto& [caption, type] : columns) {
            auto* c = made->Columns()->Add<TVlTextColumn>(caption);
            c->SetColumnType(type);
            c->SetWidth(80);
        }
        linkColumn = made->Columns()->Add<TVlHyperlinkColumn>(u"Link");
        return made;
    }();
    return *g;
}

TVlHyperlinkColumn& links() {
    // Called for its side effect, which is setting linkColumn.
    grid();
    return *linkColumn;
}

// Shared by the save in seeds() and the load in mode 4, so that the seed's layout is found under
// the key that is read.
constexpr const char* kRegistryKey = "Software\\Velmora\\Grid";

// The registry file of the current user, where the layout of mode 4 is read.
std::string registryFile() {
    return std::getenv("KX_REGISTRY_USER");
}

void run(kxfuzz::Input input) {
    kxfuzz::Splitter s(input);
    // An input of 8 picks reader 2 (8 % 6), and an empty input gives 0, which loads an empty
    // comma-separated file.
    const uint8_t mode = s.Byte();
    const std::string file = kxfuzz::WriteWorkFile("import.txt", s.Rest());
    const std::u16string name = QString::fromStdString(file).toStdU16String();
    // A reader may refuse damaged input by throwing a standard exception, which ends the run
    // normally. Crashes, sanitizer reports and passed limits still stop the process.
    try {
        switch (mode % 6) {
        case 0: LoadFromTextFile(grid(), name, u',', u'|'); break;
        case 1: LoadFromTextFile(grid(), name, u'\t', u'|'); break;
        case 2:
            LoadFromIni(grid(), name, "");
            break;
        case 3: {
            QBuffer stream;
            // QBuffer ignores setData once it is open, so the bytes go in first.
            stream.setData(reinterpret_cast<const char*>(s.Rest().data()),
                           static_cast<qsizetype>(s.Rest().size()));
            stream.open(QIODevice::ReadOnly);
            LoadFromStream(grid(), stream);
            break;
        }
        case 4:
            // WriteWorkFile wants a name relative to the work folder, so the folder and its slash
            // are cut off: with "/tmp/w", "/tmp/w/user.ini" becomes "user.ini". The registry file
            // must lie inside that folder.
            kxfuzz::WriteWorkFile(registryFile().substr(kxfuzz::WorkFolder().size() + 1), s.Rest());
            LoadFromRegistry(grid(), kRegistryKey, "");
            break;
        default:
            links().LoadVisitedHyperlinksFromFile(QString::fromStdString(file));
            links().LoadInvalidatedHyperlinksFromFile(QString::fromStdString(file));
            // Comes after both loads, so that the link is marked against the lists this input
            // filled.
            links().HyperlinkHasBeenVisited(u"https://example.org/Z\u00FCrich");
            break;
        }
    } catch (const std::exception&) {
    }
}

kxfuzz::Seeds seeds() {
    TVelaGrid& g = grid();
    g.AddCells({u"Z\u00FCrich-Ost, \"Nord\"", u"", u"42", u""});
    g.AddCells({u"\u00C7a fait 5\u20AC\r\nzwei Zeilen", u"", u"-1", u""});
    // Typed cells take the desktop's notation ("12,5" on a German one): the date and the
    // fraction are set as values, so that the seeds are made on any desktop.
    g.Cell(1, 0)->SetAsDateTime(45356.5);
    // Cell takes the column first, then the row: this is "Price" in the first row.
    g.Cell(3, 0)->SetAsFloat(12.5);
    const std::string csv = kxfuzz::WorkFolder() + "/seed.csv";
    const std::string tab = kxfuzz::WorkFolder() + "/seed.tab";
    const std::string ini = kxfuzz::WorkFolder() + "/seed.ini";
    const auto u16 = [](const std::string& p) { return QString::fromStdString(p).toStdU16String(); };
    // Separator and quote must match those run() passes for modes 0 and 1.
    SaveToTextFile(g, u16(csv), u',', u'|', TEncodingKind::ekAnsi);
    SaveToTextFile(g, u16(tab), u'\t', u'|', TEncodingKind::ekUnicode);
    SaveToIni(g, u16(ini), "");
    const auto with = [](uint8_t mode, const std::string& path) {
        const QByteArray bytes = ReadWholeFile(QString::fromStdString(path));
        // Braces make one element holding the mode; parentheses would make that many zero bytes.
        kxfuzz::Bytes b{mode};
        b.insert(b.end(), bytes.begin(), bytes.end());
        return b;
    };
    // Starts from no file, so that the seed holds only what the save below writes.
    std::remove(registryFile().c_str());
    SaveToRegistry(g, kRegistryKey, "", platform::HKEY_CURRENT_USER_VALUE);
    const std::string links = kxfuzz::WorkFolder() + "/links.txt";
    // Qualified because the local string hides the function of the same name.
    TVlHyperlinkColumn& column = grid_imports_fuzz::links();
    column.AddVisitedHyperlink(u"https://example.org/Z\u00FCrich-Ost");
    column.AddVisitedHyperlink(u"file:///home/ann/\u00C7a fait 5\u20AC.pdf");
    column.SaveVisitedHyperlinksToFile(QString::fromStdString(links));
    kxfuzz::Bytes stream{3};
    const std::string text = GetTextStr(g, ';');
    // The separator GetTextStr was given goes ahead of the text, right after the mode byte.
    stream.push_back(';');
    stream.insert(stream.end(), text.begin(), text.end());
    return {{"ansi.csv", with(0, csv)},
            {"utf16.tab", with(1, tab)},
            {"layout.ini", with(2, ini)},
            {"cells.stream", stream},
            {"layout.registry", with(4, registryFile())},
            {"links.txt", with(5, links)}};
}

// Constructed before main, but it only hands over function pointers: the grid is not built until a
// run or seeds call, after StartProcess.
const kxfuzz::Registration registration("grid_imports", run, seeds);
} // namespace
} // namespace grid_imports_fuzz
