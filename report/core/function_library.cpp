/*
 * Ties function names to factories and makes a new expression element for each lookup.
 * RegisterBkFunction appends to the process-wide library; GetFunction scans the entries from the
 * front and calls the factory of the first match.
 */
#include "report/core/function_library.h"

#include "report/core/engine_texts.h"

namespace report {

namespace {

// Folds only ASCII a to z, by subtracting 32, so "sum" matches "SUM" whatever the locale; other
// bytes must be equal.
bool sameFunctionName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = char(x - 32);
        if (y >= 'a' && y <= 'z')
            y = char(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

TBkLibrary::~TBkLibrary() = default;

void TBkLibrary::Add(TBkEvElementFunctionClass elementClass, const std::string& name,
                     const std::string& description, const std::string& vendor,
                     const std::string& argumentCode) {
    entries_.push_back(
        std::make_unique<TBkLibraryEntry>(description, argumentCode, elementClass, name, vendor));
}

TBkLibraryEntry* TBkLibrary::GetEntry(int index) const {
    return index >= 0 && index < Count() ? entries_[static_cast<size_t>(index)].get() : nullptr;
}

int TBkLibrary::IndexOf(std::string_view name) const {
    for (int i = 0; i < Count(); ++i)
        if (sameFunctionName(entries_[static_cast<size_t>(i)]->Name, name))
            return i;
    return -1;
}

std::unique_ptr<TBkEvElement> TBkFunctionLibrary::GetFunction(const std::string& name) {
    // An unknown name gives -1, which GetEntry turns into null, so the miss ends in the error
    // element.
    const TBkLibraryEntry* entry = GetEntry(IndexOf(name));
    if (entry && entry->ElementClass)
        return entry->ElementClass();
    return std::make_unique<TBkEvElementError>(BkFormatText(SBkUnknownFunction, name));
}

void RegisterBkFunction(TBkEvElementFunctionClass elementClass, const std::string& name,
                        const std::string& description, const std::string& vendor,
                        const std::string& argumentCode) {
    // The first use of the library makes the unit, so the built-in functions are entered before
    // this one and win a clash of names.
    BkTheFunctionLibrary().Add(elementClass, name, description, vendor, argumentCode);
}

} // namespace report
