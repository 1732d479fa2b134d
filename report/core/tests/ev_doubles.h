/*
 * Gives the evaluator small functions and fixed values to resolve names against. The library
 * builds a new element at each lookup, so two SUM calls in one expression keep separate totals. An
 * environment instead owns its entries and hands out wrappers that refer to them, so a test can
 * change an entry after the expression is prepared. Installed puts one library and one environment
 * into the engine's global slots for its own lifetime.
 */
#pragma once
// Stand-ins for the function library and the environments, which the report engine supplies:
// a few functions (aggregates among them) and environments of fixed values.
#include "report/core/engine_texts.h"
#include "report/core/evaluator.h"

#include <map>
#include <memory>
#include <string>

namespace ev_doubles {

using namespace report;

// Kind is used directly as the index, so the letters have to follow the numeric order of the enum,
// starting at 0.
inline std::string kinds(const TBkEvResult& r) {
    static const char* letters[] = {"I", "D", "S", "B", "E"};
    return letters[r.Kind];
}

// SUM(x): integers add up.
class FakeSum : public TBkEvElementFunction {
public:
    FakeSum() { IsAggreg = true; }
    // Adds the argument's value at the moment of the call, while Calculate only reports the total;
    // reading the result twice therefore changes nothing. Arguments of another kind are skipped.
    void Aggregate() override {
        TBkEvResult a;
        Argument(0, a);
        if (a.Kind == resInt)
            sum_ += a.IntValue;
    }
    void Calculate(TBkEvResult& result) override { result = TBkEvResult::Int(sum_); }
    void Reset() override { sum_ = 0; }

private:
    int32_t sum_ = 0;
};

// COUNT: one per aggregation.
class FakeCount : public TBkEvElementFunction {
public:
    FakeCount() { IsAggreg = true; }
    void Aggregate() override { ++count_; }
    void Calculate(TBkEvResult& result) override { result = TBkEvResult::Int(count_); }
    void Reset() override { count_ = 0; }

private:
    int32_t count_ = 0;
};

// IF(c, a, b).
class FakeIf : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override {
        TBkEvResult c;
        Argument(0, c);
        // Asks only for the chosen argument. A condition that is not boolean counts as false, so
        // IF(1, a, b) gives b.
        Argument(c.Kind == resBool && c.BoolValue ? 1 : 2, result);
    }
};

class FakeBool : public TBkEvElementFunction {
public:
    explicit FakeBool(bool v) : v_(v) {}
    void Calculate(TBkEvResult& result) override { result = TBkEvResult::Bool(v_); }

private:
    bool v_;
};

// KINDS(...): the kinds of its arguments, one letter each ("ISD").
class FakeKinds : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override {
        std::string s;
        for (size_t i = 0; i < ArgumentCount(); ++i) {
            TBkEvResult a;
            Argument(i, a);
            s += kinds(a);
        }
        result = TBkEvResult::String(s);
    }
};

class FakeLibrary : public IBkFunctionLibrary {
public:
    // Names are compared exactly, in upper case. An unknown name gives an error element rather
    // than null, so the failure shows up as a result when the expression is computed.
    std::unique_ptr<TBkEvElement> GetFunction(const std::string& name) override {
        ++lookups;
        if (name == "SUM")
            return std::make_unique<FakeSum>();
        if (name == "COUNT")
            return std::make_unique<FakeCount>();
        if (name == "IF")
            return std::make_unique<FakeIf>();
        if (name == "TRUE" || name == "FALSE")
            return std::make_unique<FakeBool>(name == "TRUE");
        if (name == "KINDS")
            return std::make_unique<FakeKinds>();
        // Called without arguments this gives an empty string, which tells the function apart from
        // the integer field of the same name.
        if (name == "DATE") // a name that is also a field in the tests
            return std::make_unique<FakeKinds>();
        return std::make_unique<TBkEvElementError>(BkFormatText(SBkUnknownFunction, name));
    }
    int lookups = 0;
};

// An entry of fixed value.
class FakeEntry : public TBkEvElement {
public:
    explicit FakeEntry(const TBkEvResult& r) : value(r) {}
    void Value(TBkFiFo&, TBkEvResult& result) override {
        ++evaluations;
        // Copied at each evaluation, so a new value assigned by a test is seen without preparing
        // again.
        result = value;
    }
    TBkEvResult value;
    int evaluations = 0;
};

class FakeEnvironment : public IBkEvEnvironment {
public:
    // The name must be in upper case, because Element raises its key before the lookup. Adding a
    // name again destroys the former entry, so no prepared expression may still refer to it.
    FakeEntry& add(const std::string& name, const TBkEvResult& value) {
        auto& e = entries[name];
        e = std::make_unique<FakeEntry>(value);
        return *e;
    }
    std::unique_ptr<TBkEvElement> Element(const std::string& name) override {
        std::string key = name;
        // Raises ASCII letters only, by the fixed distance of 32: 'p' (112) becomes 'P' (80). The
        // error text below keeps the name as it was passed.
        for (char& c : key)
            if (c >= 'a' && c <= 'z')
                c = char(c - 32);
        auto it = entries.find(key);
        if (it == entries.end())
            return std::make_unique<TBkEvElementError>(BkFormatText(SBkUnknownFunction, name));
        return std::make_unique<TBkEvElementWrapper>(it->second.get());
    }
    // The count goes up and down instead of being a flag, so a missing or doubled release shows as
    // a value other than 0.
    void Prepare() override { ++prepareCount; }
    void Unprepare() override { --prepareCount; }

    std::map<std::string, std::unique_ptr<FakeEntry>> entries;
    int prepareCount = 0;
};

// Installs a library and a global environment for one test, then puts back what was there.
struct Installed {
    FakeLibrary library;
    FakeEnvironment global;
    // Initialised before the constructor body runs, so these hold the former pointers and not the
    // fakes.
    IBkFunctionLibrary* savedLibrary = BkFunctionLibrary();
    IBkEvEnvironment* savedGlobal = BkGlobalEnvironment();
    Installed() {
        SetBkFunctionLibrary(&library);
        SetBkGlobalEnvironment(&global);
    }
    ~Installed() {
        // Runs before the members are destroyed, so the global slots do not point at dead fakes.
        SetBkFunctionLibrary(savedLibrary);
        SetBkGlobalEnvironment(savedGlobal);
    }
};

} // namespace ev_doubles
