/*
 * Answers the leak report's questions about raw addresses: whether memory can be read, whether a
 * block starts with a virtual-table pointer, and which routine holds a code address. The memory
 * map is parsed into sorted regions, which then guard the reads that the object test makes through
 * pointers found in a block. A stack is first cleaned, turning return addresses into call
 * addresses, and then cut at the creation point; the lookups behind both steps are cached, and a
 * module's symbols load at the first address inside it. The word filter at the end stands apart
 * and serves the allocations themselves.
 */
#include "faultlog/editor-build/leak_stacks.h"

#include "faultlog/core/call_stack.h"
#include "faultlog/editor-build/leak_blocks.h"
#include "platform/elf_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <fcntl.h>
#include <immintrin.h>
#include <unistd.h>

namespace faultlog {
namespace {

constexpr uintptr_t kPageSize = 4096;

// Leaves `at` on the first character that is no hex digit, which the caller then checks as the
// separator: "1f-" gives 1 * 16 + 15 = 31 with `at` on the dash.
uintptr_t hexValue(const std::string& text, size_t& at) {
    uintptr_t value = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0)
            break;
        value = value * 16 + static_cast<uintptr_t>(digit);
    }
    return value;
}

std::string demangledName(const std::string& mangled) {
    int status = 0;
    char* text = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    std::string result = status == 0 && text ? std::string(text) : mangled;
    std::free(text);
    return result;
}

// The virtual tables of the run time's class type records: a type record whose first word
// points at one of them describes a class.
const void* typeRecordTable(const std::type_info& type) {
    const void* table = nullptr;
    std::memcpy(&table, static_cast<const void*>(&type), sizeof table);
    return table;
}

// These classes exist only for their type records. The C++ run time has one kind of record for a
// class without bases, one for a single plain base and one for several bases, and the probes yield
// one of each.
struct TLeakProbeBase {
    virtual ~TLeakProbeBase() = default;
};
struct TLeakProbeSingle : TLeakProbeBase {};
struct TLeakProbeOther {
    virtual ~TLeakProbeOther() = default;
};
struct TLeakProbeMulti : TLeakProbeBase, TLeakProbeOther {};

bool isClassTypeRecordTable(const void* table) {
    static const void* const tables[] = {typeRecordTable(typeid(TLeakProbeBase)),
                                         typeRecordTable(typeid(TLeakProbeSingle)),
                                         typeRecordTable(typeid(TLeakProbeMulti))};
    return std::find(std::begin(tables), std::end(tables), table) != std::end(tables);
}

// The top-level parts of a qualified name, split at "::" outside brackets.
std::vector<std::string> qualifiedParts(const std::string& name) {
    std::vector<std::string> parts;
    // Only a "::" at depth 0 splits, so "ns::T<a::b>::T" gives "ns", "T<a::b>" and "T". A closing
    // bracket at depth 0, as in "operator>", is ignored so that the depth cannot fall below zero.
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '<' || c == '(' || c == '[' || c == '{')
            ++depth;
        else if ((c == '>' || c == ')' || c == ']' || c == '}') && depth > 0)
            --depth;
        else if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':') {
            parts.push_back(name.substr(start, i - start));
            start = i + 2;
            ++i;
        }
    }
    parts.push_back(name.substr(start));
    return parts;
}

std::string withoutTemplateArguments(const std::string& part) {
    const auto open = part.find('<');
    return open == std::string::npos ? part : part.substr(0, open);
}

// The routine's name without its parameter list, qualifiers and clone suffix.
std::string routineNameOf(const std::string& demangled) {
    std::string s = demangled;
    const auto clone = s.find(" [clone");
    if (clone != std::string::npos)
        s.erase(clone);
    int depth = 0;
    // Scanning from the end finds the last parameter list, so earlier parentheses stay in the
    // name: in "(anonymous namespace)::f(int)" the last ")" raises the depth to 1, its "(" brings
    // it back to 0, and "(anonymous namespace)::f" is returned.
    for (size_t i = s.size(); i-- > 0;) {
        const char c = s[i];
        if (c == ')' || c == '>' || c == ']' || c == '}') {
            ++depth;
        } else if (c == '(' || c == '<' || c == '[' || c == '{') {
            if (--depth == 0 && c == '(')
                return s.substr(0, i);
            if (depth < 0)
                return {};
        }
    }
    return {};
}

} // namespace

// ---- Memory map

bool TLeakMemoryMap::Load() {
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string text;
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    close(fd);
    Parse(text);
    return !regions_.empty();
}

void TLeakMemoryMap::Parse(const std::string& text) {
    regions_.clear();
    // The cache points into `regions_`, so it must be emptied whenever the regions change. A null
    // region marks an empty slot, since page 0 is a valid key.
    cachedPage_.fill(0);
    cachedRegion_.fill(nullptr);
    size_t line = 0;
    while (line < text.size()) {
        size_t end = text.find('\n', line);
        if (end == std::string::npos)
            end = text.size();
        const std::string row = text.substr(line, end - line);
        line = end + 1;
        size_t at = 0;
        TRegion r;
        r.Start = hexValue(row, at);
        if (at >= row.size() || row[at] != '-')
            continue;
        ++at;
        r.End = hexValue(row, at);
        // The space and the four permission letters take five characters, which keeps the two
        // reads below inside the row.
        if (at + 5 > row.size() || row[at] != ' ' || r.End <= r.Start)
            continue;
        r.Readable = row[at + 1] == 'r';
        r.Writable = row[at + 2] == 'w';
        // The kernel's variable page may fault on a read.
        if (row.find("[vvar]") != std::string::npos)
            r.Readable = false;
        regions_.push_back(r);
    }
    std::sort(regions_.begin(), regions_.end(),
              [](const TRegion& a, const TRegion& b) { return a.Start < b.Start; });
}

const TLeakMemoryMap::TRegion* TLeakMemoryMap::regionOf(uintptr_t address) const {
    const uintptr_t page = address / kPageSize;
    // Pages share slots: 5 and 69 both use slot 5, since 69 % 64 = 5, and the later one wins. This
    // const method writes the cache, so threads must not use one map at the same time.
    const size_t slot = page % kCacheSize;
    if (cachedRegion_[slot] && cachedPage_[slot] == page)
        return cachedRegion_[slot];
    // The only candidate is the region before the first one that starts past the address. With
    // 0x1000-0x3000 and 0x5000-0x6000, address 0x4000 steps back to the first region and is
    // refused, as 0x4000 >= 0x3000.
    const auto after = std::upper_bound(regions_.begin(), regions_.end(), address,
                                        [](uintptr_t a, const TRegion& r) { return a < r.Start; });
    if (after == regions_.begin())
        return nullptr;
    const TRegion* r = &*(after - 1);
    if (address >= r->End)
        return nullptr;
    cachedPage_[slot] = page;
    cachedRegion_[slot] = r;
    return r;
}

bool TLeakMemoryMap::covered(uintptr_t address, size_t length, bool readOnly) const {
    if (length == 0)
        return true;
    // Without this test a range that wraps past the top of the address space would have its end
    // below its start, and the loop would accept it unchecked.
    if (address + length < address)
        return false;
    const uintptr_t end = address + length;
    while (address < end) {
        const TRegion* r = regionOf(address);
        if (!r || !r->Readable || (readOnly && r->Writable))
            return false;
        // A range may run through several touching regions; the next lookup starts at the first
        // address not yet checked, and a gap there ends in a refusal.
        address = r->End;
    }
    return true;
}

bool TLeakMemoryMap::IsReadable(uintptr_t address, size_t length) const {
    return covered(address, length, false);
}

bool TLeakMemoryMap::IsReadOnly(uintptr_t address, size_t length) const {
    return covered(address, length, true);
}

// ---- Objects

const std::type_info* LeakObjectType(const void* block, size_t size, const TLeakMemoryMap& map) {
    if (size < sizeof(uintptr_t))
        return nullptr;
    uintptr_t table = 0;
    std::memcpy(&table, block, sizeof table);
    // A virtual-table pointer points past the offset to the object's top (0 for a whole object)
    // and the type record, in read-only memory.
    if (table % sizeof(uintptr_t) != 0 || table < 2 * sizeof(uintptr_t) ||
        !map.IsReadOnly(table - 2 * sizeof(uintptr_t), 3 * sizeof(uintptr_t)))
        return nullptr;
    // The range checked above is three words from table - 16, so words[-2], words[-1] and the
    // table's first entry can be read.
    const auto* words = reinterpret_cast<const uintptr_t*>(table);
    if (words[-2] != 0)
        return nullptr;
    const uintptr_t type = words[-1];
    if (type % sizeof(uintptr_t) != 0 || !map.IsReadable(type, 2 * sizeof(uintptr_t)))
        return nullptr;
    const auto* record = reinterpret_cast<const std::type_info*>(type);
    if (!isClassTypeRecordTable(typeRecordTable(*record)))
        return nullptr;
    // The report later reads the class name through this record, so the name's pointer is checked
    // as well, though only for its first byte.
    uintptr_t name = 0;
    std::memcpy(&name, reinterpret_cast<const char*>(type) + sizeof(uintptr_t), sizeof name);
    if (!map.IsReadable(name, 1))
        return nullptr;
    return record;
}

// ---- Routine names

std::string ConstructorClassOfName(const std::string& demangled) {
    const std::string name = routineNameOf(demangled);
    if (name.empty())
        return {};
    const std::vector<std::string> parts = qualifiedParts(name);
    if (parts.size() < 2)
        return {};
    const std::string routine = withoutTemplateArguments(parts.back());
    const std::string owner = withoutTemplateArguments(parts[parts.size() - 2]);
    if (routine.empty() || routine != owner)
        return {};
    // Removes the last part and the two colons before it: "ns::T<int>::T" has 13 characters, and
    // 13 - 1 - 2 = 10 leaves "ns::T<int>". The template arguments stay, because the report
    // compares the result with the demangled name of an object's class.
    return name.substr(0, name.size() - parts.back().size() - 2);
}

bool IsAllocationHelperName(const std::string& demangled) {
    if (demangled.rfind("operator new", 0) == 0)
        return true;
    const std::string name = routineNameOf(demangled);
    const std::vector<std::string> parts = qualifiedParts(name);
    return parts.size() >= 2 && parts.back() == "allocate" &&
           parts[parts.size() - 2].find("allocator") != std::string::npos;
}

// ---- Code

TLeakCode::TLeakCode(std::shared_ptr<const TFaultFacts> modules)
    : memory_(std::move(modules)), symbols_(memory_.Facts().Modules.size()) {}

uintptr_t TLeakCode::CallBefore(uintptr_t returnAddress) {
    if (!returnAddress)
        return 0;
    // A result of 0 is kept too, so a word that follows no call is tested only once.
    const auto known = calls_.find(returnAddress);
    if (known != calls_.end())
        return known->second;
    uint64_t target = 0;
    const auto start =
        static_cast<uintptr_t>(CallBeforeReturnAddress(memory_, returnAddress, target));
    calls_.emplace(returnAddress, start);
    return start;
}

uintptr_t TLeakCode::RoutineStart(uintptr_t address) {
    const auto known = routineStarts_.find(address);
    if (known != routineStarts_.end())
        return known->second;
    uintptr_t start = 0;
    const auto& modules = memory_.Facts().Modules;
    for (size_t i = 0; i < modules.size() && !start; ++i) {
        const TModuleFacts& m = modules[i];
        if (address < m.Base || address - m.Base >= m.Size)
            continue;
        TModuleSymbols& s = symbols_[i];
        if (!s.Loaded) {
            // Set before the file is read, so a module that yields no symbols is not opened again
            // for the next address.
            s.Loaded = true;
            s.Symbols = platform::TElfFile::Open(m.Path).Functions();
            s.Starts.reserve(s.Symbols.size());
            s.Ends.reserve(s.Symbols.size());
            for (const auto& f : s.Symbols) {
                s.Starts.push_back(f.Offset);
                // A symbol without a size covers only its first byte, so it cannot claim the
                // addresses after it.
                s.Ends.push_back(f.Size ? f.Offset + f.Size : f.Offset + 1);
            }
        }
        const uint64_t offset = address - m.Base;
        const auto after = std::upper_bound(s.Starts.begin(), s.Starts.end(), offset);
        // The nearest symbol that starts at or before the address and covers it.
        for (auto it = after; it != s.Starts.begin();) {
            --it;
            const size_t k = static_cast<size_t>(it - s.Starts.begin());
            // The nearest start need not cover the offset: with routines 0x100-0x400 and
            // 0x200-0x210, offset 0x300 fails the second and goes back to the first.
            if (offset < s.Ends[k]) {
                start = m.Base + s.Starts[k];
                if (!routines_.count(start)) {
                    TRoutine r;
                    r.Start = start;
                    r.Name = demangledName(s.Symbols[k].Name);
                    r.ConstructorClass = ConstructorClassOfName(r.Name);
                    r.AllocationHelper = IsAllocationHelperName(r.Name);
                    routines_.emplace(start, std::move(r));
                }
                break;
            }
            if (*it + (uint64_t{1} << 20) < offset)
                break; // no routine is that long
        }
    }
    routineStarts_.emplace(address, start);
    return start;
}

const TLeakCode::TRoutine& TLeakCode::routineOf(uintptr_t address) {
    // This call must come first, as it fills `routines_`. The reference returned stays valid while
    // later lookups add entries, because an unordered_map does not move its elements; an unknown
    // address gets the empty `none_`.
    const uintptr_t start = RoutineStart(address);
    const auto found = routines_.find(start);
    return start && found != routines_.end() ? found->second : none_;
}

const std::string& TLeakCode::ConstructorClass(uintptr_t address) {
    return routineOf(address).ConstructorClass;
}

bool TLeakCode::IsAllocationHelper(uintptr_t address) {
    return routineOf(address).AllocationHelper;
}

const std::string& TLeakCode::RoutineName(uintptr_t address) {
    return routineOf(address).Name;
}

TLeakStack TLeakCode::Clean(const TLeakStack& stack) {
    TLeakStack clean{};
    size_t n = 0;
    // Empty entries and stale words both give 0 and are dropped, so the calls end up side by side
    // and the first 0 marks the end, which CutAtCreation relies on.
    for (uintptr_t entry : stack)
        if (const uintptr_t call = CallBefore(entry))
            clean[n++] = call;
    return clean;
}

bool TLeakCode::CutAtCreation(TLeakStack& stack, bool object) {
    for (size_t c = 0; c < stack.size() && stack[c]; ++c) {
        // An address without a known routine is neither helper nor constructor, so the cut can
        // fall there.
        if (IsAllocationHelper(stack[c]) || (object && !ConstructorClass(stack[c]).empty()))
            continue;
        // For an object with the stack {operator new, T::T, make, main}, c is 2: the copy gives
        // {make, main, make, main}, and the fill clears the last two entries to leave {make, main,
        // 0, 0}.
        std::copy(stack.begin() + static_cast<long>(c), stack.end(), stack.begin());
        std::fill(stack.end() - static_cast<long>(c), stack.end(), 0);
        return true;
    }
    return false;
}

namespace {

// Without a branch per word: the words of a stack pass and fail at random, and a mispredicted
// branch per word cost more than the rest of an allocation. The bounds are a copy of the
// filter's, which a store to `out` cannot change: they stay in registers.
size_t keepCodeWordsOneByOne(const uintptr_t* words, size_t count, const TLeakWordFilter& filter,
                             uintptr_t* out) {
    const TLeakWordFilter bounds = filter;
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        const uintptr_t word = words[i];
        // Every word is written, but `kept` advances only for one that passes, so the next word
        // overwrites a rejected one: pass, fail, pass writes to places 0, 1, 1 and returns 2.
        // `out` therefore needs room for `count` words.
        out[kept] = word;
        kept += bounds.MayBeCode(word);
    }
    return kept;
}

// The same test four words at a time, where the processor has AVX2: every allocation of the
// program filters its stack's words, and one by one they were the most of its cost. Unsigned
// comparisons are made as signed ones of the values with their top bit flipped; a word is ruled
// out below the lowest code, or where its offset from a range's start is below the range's size.
__attribute__((target("avx2"))) size_t keepCodeWordsFourAtATime(const uintptr_t* words,
                                                                 size_t count,
                                                                 const TLeakWordFilter& filter,
                                                                 uintptr_t* out) {
    constexpr uintptr_t kTop = uintptr_t{1} << 63;
    using W = long long;
    const __m256i flip = _mm256_set1_epi64x(static_cast<W>(kTop));
    const __m256i lowest = _mm256_set1_epi64x(static_cast<W>(TLeakWordFilter::kLowestCode ^ kTop));
    const __m256i stackLow = _mm256_set1_epi64x(static_cast<W>(filter.StackLow));
    // One comparison tests both ends of the range. With 0x1000-0x3000 the size is 0x2000: word
    // 0x2500 has offset 0x1500 and is ruled out, 0x3000 has offset 0x2000 and stays, and 0x800
    // wraps to a huge offset and stays.
    const __m256i stackSize =
        _mm256_set1_epi64x(static_cast<W>((filter.StackHigh - filter.StackLow) ^ kTop));
    const __m256i heapLow = _mm256_set1_epi64x(static_cast<W>(filter.HeapLow));
    const __m256i heapSize =
        _mm256_set1_epi64x(static_cast<W>((filter.HeapHigh - filter.HeapLow) ^ kTop));
    size_t kept = 0, i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + i));
        const __m256i small = _mm256_cmpgt_epi64(lowest, _mm256_xor_si256(w, flip));
        const __m256i inStack = _mm256_cmpgt_epi64(
            stackSize, _mm256_xor_si256(_mm256_sub_epi64(w, stackLow), flip));
        const __m256i inHeap =
            _mm256_cmpgt_epi64(heapSize, _mm256_xor_si256(_mm256_sub_epi64(w, heapLow), flip));
        // Gives one bit per word, the lowest for words[i]: a value of 5 rules out the first and
        // third words, and the loop below keeps the second and fourth in their order.
        const unsigned ruledOut = static_cast<unsigned>(_mm256_movemask_pd(
            _mm256_castsi256_pd(_mm256_or_si256(small, _mm256_or_si256(inStack, inHeap)))));
        for (unsigned j = 0; j < 4; ++j) {
            out[kept] = words[i + j];
            kept += ((ruledOut >> j) & 1) ^ 1;
        }
    }
    // The last zero to three words go through the single-word test, so a change to the filter's
    // rule must be made in both versions.
    return kept + keepCodeWordsOneByOne(words + i, count - i, filter, out + kept);
}

} // namespace

size_t KeepCodeWords(const uintptr_t* words, size_t count, const TLeakWordFilter& filter,
                     uintptr_t* out) {
    // Asked before the run time's own start may have looked at the processor.
    static const bool fourAtATime = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    // The AVX2 version must stay behind this test, since its instructions fault on a processor
    // without them.
    return fourAtATime ? keepCodeWordsFourAtATime(words, count, filter, out)
                       : keepCodeWordsOneByOne(words, count, filter, out);
}

} // namespace faultlog
