#pragma once
// The function library: one process-wide registry that ties each upper-case function name of the
// expression language to the element class computing it, with the description and argument code
// the expression builder shows.
#include "report/core/evaluator.h"

#include <memory>
#include <string>
#include <vector>

namespace report {

// A class reference: makes a new element of the function's class.
using TBkEvElementFunctionClass = std::unique_ptr<TBkEvElementFunction> (*)();

template <class T> std::unique_ptr<TBkEvElementFunction> BkNewFunction() {
    return std::make_unique<T>();
}
// The class reference of T, as registrations pass it.
template <class T> constexpr TBkEvElementFunctionClass BkFunctionClass = &BkNewFunction<T>;

// Argument codes: the category digit, then one letter per argument ("N" numeric, "S" text, "B"
// logical, "V" any value). Nothing checks arguments against the code.
class TBkLibraryEntry {
public:
    TBkLibraryEntry(std::string description, std::string argumentCode,
                    TBkEvElementFunctionClass elementClass, std::string name, std::string vendor)
        : Description(std::move(description)), ArgumentCode(std::move(argumentCode)),
          ElementClass(elementClass), Name(std::move(name)), Vendor(std::move(vendor)) {}

    // The syntax, a "|" and the explanation.
    std::string Description;
    std::string ArgumentCode;
    TBkEvElementFunctionClass ElementClass;
    std::string Name;
    std::string Vendor;
};

class TBkLibrary {
public:
    TBkLibrary() = default;
    virtual ~TBkLibrary();
    TBkLibrary(const TBkLibrary&) = delete;
    TBkLibrary& operator=(const TBkLibrary&) = delete;

    // Appends an entry under its name; a name already present is not checked for, and the later
    // entry is then never found.
    void Add(TBkEvElementFunctionClass elementClass, const std::string& name,
             const std::string& description, const std::string& vendor,
             const std::string& argumentCode);
    int Count() const { return static_cast<int>(entries_.size()); }
    // Null past the end.
    virtual TBkLibraryEntry* GetEntry(int index) const;
    // The first entry of the name (compared without regard to case), or -1.
    int IndexOf(std::string_view name) const;

private:
    std::vector<std::unique_ptr<TBkLibraryEntry>> entries_;
};

class TBkFunctionLibrary : public TBkLibrary, public IBkFunctionLibrary {
public:
    // A new element of the first entry's class; for an unknown name a TBkEvElementError
    // "Unknown function : %s". The caller owns the element.
    std::unique_ptr<TBkEvElement> GetFunction(const std::string& name) override;
};

// The process-wide library, made and installed (SetBkFunctionLibrary) when the expression unit
// starts, at its first use; freed at the end of the process.
TBkFunctionLibrary& BkTheFunctionLibrary();
// Starts the expression unit if it has not started: the library with the built-in functions and
// the global environment, both installed. The unit starts itself when the library or the global
// environment is first asked for or set; nothing needs to call this. False while the unit is
// being made on the calling thread.
bool StartBkExprUnit();
// Notes the moment the process starts, which the unit gives as AppStartTime and AppStartDate
// whenever it starts. Called before main.
void NoteBkExprUnitStart();

// Appends to the process-wide library.
void RegisterBkFunction(TBkEvElementFunctionClass elementClass, const std::string& name,
                        const std::string& description, const std::string& vendor,
                        const std::string& argumentCode);

} // namespace report
