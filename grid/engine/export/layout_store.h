#pragma once
// The user's arrangement of the columns (order, widths, visibility, sort state) in an INI file or
// the registry. Suffix is appended to every section name, so several layouts share one store.
#include <cstdint>
#include <string>

namespace platform {
class TCustomIniFile;
}

namespace grid {

class TVlCustomGridControl;

// `name` is not used; it is there for the callers that pass the store's name along.
void SaveToIniFile(TVlCustomGridControl& grid, const std::u16string& name,
                   platform::TCustomIniFile& store, const std::string& suffix);
// For every column of the grid: what the store holds, the defaults where it holds nothing. A
// position outside the columns or a damaged value gives that column's default.
void LoadFromIniFile(TVlCustomGridControl& grid, const std::u16string& name,
                     platform::TCustomIniFile& store, const std::string& suffix);

void SaveToIni(TVlCustomGridControl& grid, const std::u16string& fileName,
               const std::string& suffix);
void LoadFromIni(TVlCustomGridControl& grid, const std::u16string& fileName,
                 const std::string& suffix);
// rootKey: the handle of HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE; others raise
// platform::ERegistryException before anything is written.
void SaveToRegistry(TVlCustomGridControl& grid, const std::string& key, const std::string& suffix,
                    uint32_t rootKey);
// Always from the current user's hive.
void LoadFromRegistry(TVlCustomGridControl& grid, const std::string& key,
                      const std::string& suffix);

} // namespace grid
