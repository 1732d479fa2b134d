/*
 * Stores each column's sort direction, visibility, sorted flag, position and width in an INI-style
 * store and reads them back. SaveToIniFile and LoadFromIniFile do the work on a TCustomIniFile;
 * the file and registry functions open a store and call them. Values are kept under the column's
 * index in the collection, not its caption, so a layout fits a grid whose columns have the same
 * indexes as when it was saved.
 */
#include "grid/engine/export/layout_store.h"

#include "grid/engine/core/custom_grid_control.h"
#include "platform/ini_file.h"
#include "platform/registry_ini_file.h"

#include <QString>

namespace grid {

namespace {
// Saving and loading both take their section names from here, so the two agree. With the suffix
// "2" the widths are in "Columns Sizes2".
struct LayoutSections {
    std::string common, sortKind, visible, sorted, positions, sizes;
    explicit LayoutSections(const std::string& suffix)
        : common("Common" + suffix), sortKind("Columns Sort Kind" + suffix),
          visible("Visible Columns" + suffix), sorted("Sorted" + suffix),
          positions("Positions" + suffix), sizes("Columns Sizes" + suffix) {}
};

std::string layoutFileName(const std::u16string& fileName) {
    return QString::fromStdU16String(fileName).toLocal8Bit().toStdString();
}
} // namespace

void SaveToIniFile(TVlCustomGridControl& grid, const std::u16string&,
                   platform::TCustomIniFile& store, const std::string& suffix) {
    const LayoutSections s(suffix);
    TVlColumns& columns = *grid.Columns();
    // LoadFromIniFile does not read this count; it goes by the number of columns the grid has.
    store.WriteInteger(s.common, "ColumnsCount", columns.Count());
    for (int i = 0; i < columns.Count(); ++i) {
        const TVlCustomColumn& c = *columns[i];
        const std::string key = "Column" + std::to_string(i);
        store.WriteString(s.sortKind, key,
                          c.SortKind() == TSortKind::skAscending ? "Ascending" : "Descending");
        store.WriteBool(s.visible, key, c.Visible());
        store.WriteBool(s.sorted, key, c.Sorted());
        store.WriteInteger(s.positions, key, c.Position());
        store.WriteInteger(s.sizes, key, c.Width());
    }
    store.UpdateFile();
}

void LoadFromIniFile(TVlCustomGridControl& grid, const std::u16string&,
                     platform::TCustomIniFile& store, const std::string& suffix) {
    const LayoutSections s(suffix);
    TVlColumns& columns = *grid.Columns();
    for (int i = 0; i < columns.Count(); ++i) {
        TVlCustomColumn& c = *columns[i];
        const std::string key = "Column" + std::to_string(i);
        // The match is exact: a missing entry means ascending, but any other text, even
        // "ascending", reads as descending.
        c.SetSortKind(store.ReadString(s.sortKind, key, "Ascending") == "Ascending"
                          ? TSortKind::skAscending
                          : TSortKind::skDescending);
        c.SetVisible(store.ReadBool(s.visible, key, true));
        c.SetSorted(store.ReadBool(s.sorted, key, false));
        // With 5 columns, a stored 7 for column 2 is out of range and becomes 2.
        int position = store.ReadInteger(s.positions, key, i);
        if (position < 0 || position >= columns.Count())
            position = i;
        c.SetPosition(position);
        // Unlike the settings above, a missing width has no fixed default: the column keeps the
        // one it has.
        c.SetWidth(store.ReadInteger(s.sizes, key, c.Width()));
        columns.UpdateColumns(true);
    }
}

void SaveToIni(TVlCustomGridControl& grid, const std::u16string& fileName,
               const std::string& suffix) {
    platform::TIniFile store(layoutFileName(fileName));
    SaveToIniFile(grid, fileName, store, suffix);
}

void LoadFromIni(TVlCustomGridControl& grid, const std::u16string& fileName,
                 const std::string& suffix) {
    platform::TIniFile store(layoutFileName(fileName));
    LoadFromIniFile(grid, fileName, store, suffix);
}

void SaveToRegistry(TVlCustomGridControl& grid, const std::string& key, const std::string& suffix,
                    uint32_t rootKey) {
    platform::TRegistryIniFile store(key);
    store.SetRootKey(rootKey);
    SaveToIniFile(grid, QString::fromStdString(key).toStdU16String(), store, suffix);
}

void LoadFromRegistry(TVlCustomGridControl& grid, const std::string& key,
                      const std::string& suffix) {
    // No root key is set here, so the store reads under the one it starts with.
    platform::TRegistryIniFile store(key);
    LoadFromIniFile(grid, QString::fromStdString(key).toStdU16String(), store, suffix);
}

} // namespace grid
