// What the grid reads from files: comma- or tab-separated cells (ANSI or UTF-16) into its
// columns, and stored column layouts from an INI file. The first byte picks the reader.
#include "fuzz_target.h"

#include "grid/controls/base/theme_support.h"
#include "grid/engine/columns/text_columns.h"
#include "grid/engine/export/delimited_text.h"
#include "grid/engine/export/export_files.h"
#include "grid/engine/export/layout_store.h"
#include "grid/engine/memory/vela_grid.h"

namespace grid_imports_fuzz {
namespace {
using namespace grid;

TVelaGrid& grid() {
    static TVelaGrid* g = [] {
        InitializeControlUnits();
        auto* made = new TVelaGrid;
        made->Font().SetNameW(u"Arial");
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
        return made;
    }();
    return *g;
}

void run(kxfuzz::Input input) {
    kxfuzz::Splitter s(input);
    const uint8_t mode = s.Byte();
    const std::string file = kxfuzz::WriteWorkFile("import.txt", s.Rest());
    const std::u16string name = QString::fromStdString(file).toStdU16String();
    try {
        switch (mode % 3) {
        case 0: LoadFromTextFile(grid(), name, u',', u'|'); break;
        case 1: LoadFromTextFile(grid(), name, u'\t', u'|'); break;
        default: LoadFromIni(grid(), name, ""); break;
        }
    } catch (const std::exception&) {
    }
}

kxfuzz::Seeds seeds() {
    TVelaGrid& g = grid();
    g.AddCells({u"Z\u00FCrich-Ost, \"Nord\"", u"", u"42", u"12.5"});
    g.AddCells({u"\u00C7a fait 5\u20AC\r\nzwei Zeilen", u"", u"-1", u""});
    g.Cell(1, 0)->SetAsDateTime(45356.5);
    const std::string csv = kxfuzz::WorkFolder() + "/seed.csv";
    const std::string tab = kxfuzz::WorkFolder() + "/seed.tab";
    const std::string ini = kxfuzz::WorkFolder() + "/seed.ini";
    const auto u16 = [](const std::string& p) { return QString::fromStdString(p).toStdU16String(); };
    SaveToTextFile(g, u16(csv), u',', u'|', TEncodingKind::ekAnsi);
    SaveToTextFile(g, u16(tab), u'\t', u'|', TEncodingKind::ekUnicode);
    SaveToIni(g, u16(ini), "");
    const auto with = [](uint8_t mode, const std::string& path) {
        const QByteArray bytes = ReadWholeFile(QString::fromStdString(path));
        kxfuzz::Bytes b{mode};
        b.insert(b.end(), bytes.begin(), bytes.end());
        return b;
    };
    return {{"ansi.csv", with(0, csv)}, {"utf16.tab", with(1, tab)}, {"layout.ini", with(2, ini)}};
}

const kxfuzz::Registration registration("grid_imports", run, seeds);
} // namespace
} // namespace grid_imports_fuzz
