/*
 * Looks up engine texts by number in an immutable map, shared through a pointer that a mutex
 * guards. Readers copy the pointer under the lock and search without it, while a replacement swaps
 * in a whole new map. The remaining functions turn paper and band ordinals into identifiers by
 * arithmetic.
 */
#include "report/core/engine_texts.h"

#include <memory>
#include <mutex>

namespace report {

namespace {

struct TextRow {
    int id;
    const char* text;
};

constexpr TextRow builtIn[] = {
#include "report/core/engine_texts_table.inc"
};

using Table = std::map<int, std::string>;

// If an id occurs twice, emplace keeps the first row.
Table BuiltInTable() {
    Table t;
    for (const TextRow& row : builtIn)
        t.emplace(row.id, row.text);
    return t;
}

std::mutex tableMutex;

// Built on the first call. Callers must hold tableMutex while they use the returned reference.
std::shared_ptr<const Table>& Current() {
    static std::shared_ptr<const Table> table = std::make_shared<const Table>(BuiltInTable());
    return table;
}

std::shared_ptr<const Table> Snapshot() {
    std::lock_guard lock(tableMutex);
    return Current();
}

} // namespace

std::string BkLoadStr(int id) {
    const auto table = Snapshot();
    const auto it = table->find(id);
    return it == table->end() ? std::string() : it->second;
}

bool BkTextExists(int id) {
    const auto table = Snapshot();
    return table->count(id) != 0;
}

void SetEngineTexts(std::map<int, std::string> table) {
    // The map is allocated before locking to keep the lock short; snapshots already taken keep the
    // old map alive.
    auto fresh = std::make_shared<const Table>(std::move(table));
    std::lock_guard lock(tableMutex);
    Current() = std::move(fresh);
}

void ResetEngineTexts() {
    SetEngineTexts(BuiltInTable());
}

int PaperNameId(int paperSize) {
    if (paperSize < 0 || paperSize > 69)
        return 0;
    // Blocks of 16 run downwards from the last block of the table.
    const int block = paperSize / 16;
    // Size 0 gives 65520, 15 gives 65535, 16 drops to 65504, and 69 (block 4, offset 5) gives
    // 65461.
    return 65520 - block * 16 + paperSize % 16;
}

int BandTypeNameId(int bandType) {
    // rbTitle..rbOverlay, then rbWild and rbChild.
    if (bandType >= 0 && bandType <= 9)
        return 65462 + bandType;
    if (bandType == 10)
        return 65441; // "Wild"
    if (bandType == 11)
        return 65440; // "Child"
    return 0;
}

int BandComponentNameId(int bandType) {
    if (bandType >= 0 && bandType <= 9)
        return 65442 + bandType;
    if (bandType == 10)
        return 65453; // "WildBand"
    if (bandType == 11)
        return 65452; // "ChildBand"
    return 0;
}

} // namespace report
