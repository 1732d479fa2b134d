/*
 * Walks a stack from a starting instruction and register set, one caller at a time, using the
 * call-frame rules in the ELF files of the loaded modules. Each round finds the module around the
 * current address, computes the frame's address from the registers in hand, then recovers the
 * caller's registers from rules evaluated over the captured memory. The recovered set replaces the
 * old one as a whole and feeds the next round. A module's rules are opened once and kept under its
 * base address, so further walks on the same object reuse them. The walk ends at the outermost
 * frame, at the frame limit, or where something it needs is missing.
 */
#include "faultlog/core/stack_unwind.h"

#include "platform/process_info.h"

#include <cstdlib>
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <fcntl.h>
#include <gelf.h>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace faultlog {
namespace {

// DWARF's numbers of the x86-64 registers; 16 is the return address.
constexpr int kRegisterSlots = 17;
constexpr int kRbp = 6;
constexpr int kRsp = 7;
constexpr int kReturnAddress = 16;

// Slots are indexed by DWARF register number. A value counts only where its Known flag is set; an
// unknown slot holds zero, which must not be taken for the register's content.
struct TRegisterState {
    uint64_t Value[kRegisterSlots] = {};
    bool Known[kRegisterSlots] = {};
};

TRegisterState stateOf(const platform::TRegisters& r, TKnownRegisters known) {
    TRegisterState s;
    // DWARF's own order, with rdx and rcx before rbx and rsi before rdi; sorting this list would
    // hand the rules wrong registers. Slot 16 stays unknown here, since the starting address
    // travels separately as `pc`.
    const uint64_t values[] = {r.Rax, r.Rdx, r.Rcx, r.Rbx, r.Rsi, r.Rdi, r.Rbp, r.Rsp,
                               r.R8,  r.R9,  r.R10, r.R11, r.R12, r.R13, r.R14, r.R15};
    for (int i = 0; i < 16; ++i) {
        // rbx, rbp and r12 to r15: what a call preserves beside the stack pointer.
        const bool preserved = i == 3 || i == kRbp || (i >= 12 && i <= 15);
        s.Value[i] = values[i];
        s.Known[i] = known == TKnownRegisters::All || i == kRsp ||
                     (i == kRbp && known == TKnownRegisters::StackAndFramePointer) ||
                     (preserved && known == TKnownRegisters::Preserved);
    }
    return s;
}

// Evaluates a rule's expression; `isValue` tells a value from the address of a saved one.
bool evaluate(const Dwarf_Op* ops, size_t count, uint64_t cfa, const TRegisterState& s,
              const TFactsMemory& memory, uint64_t& result, bool& isValue) {
    // A fixed stack of 16 entries: a push beyond it makes the whole evaluation fail, as do an
    // unknown register, unreadable memory and an operation the code does not handle.
    uint64_t stack[16];
    size_t depth = 0;
    isValue = false;
    auto push = [&](uint64_t v) {
        if (depth == 16)
            return false;
        stack[depth++] = v;
        return true;
    };
    for (size_t i = 0; i < count; ++i) {
        const Dwarf_Op& op = ops[i];
        const uint8_t atom = op.atom;
        if (atom >= DW_OP_breg0 && atom <= DW_OP_breg31) {
            const int r = atom - DW_OP_breg0;
            // The operand is a signed offset kept in an unsigned field, and the sum wraps modulo
            // 2^64. An offset of -8 is stored as 0xFFFFFFFFFFFFFFF8, so a register holding 0x1000
            // gives 0xFF8.
            if (r >= kRegisterSlots || !s.Known[r] ||
                !push(s.Value[r] + static_cast<uint64_t>(static_cast<int64_t>(op.number))))
                return false;
            continue;
        }
        if (atom == DW_OP_bregx || atom == DW_OP_regx ||
            (atom >= DW_OP_reg0 && atom <= DW_OP_reg31)) {
            // The two forms with an operand carry the register number in it, while the short forms
            // carry it in the opcode itself. The form that adds an offset has that offset in the
            // second operand.
            const uint64_t r = atom == DW_OP_bregx || atom == DW_OP_regx
                                   ? op.number
                                   : static_cast<uint64_t>(atom - DW_OP_reg0);
            const uint64_t offset = atom == DW_OP_bregx ? op.number2 : 0;
            if (r >= kRegisterSlots || !s.Known[r] || !push(s.Value[r] + offset))
                return false;
            // A register itself (not an address computed from it) is the value.
            if (atom != DW_OP_bregx)
                isValue = true;
            continue;
        }
        if (atom >= DW_OP_lit0 && atom <= DW_OP_lit31) {
            if (!push(atom - DW_OP_lit0))
                return false;
            continue;
        }
        switch (atom) {
        // The register rules build on this address. While the frame address itself is being
        // computed the caller passes 0 here, as there is nothing to refer to yet.
        case DW_OP_call_frame_cfa:
            if (!push(cfa))
                return false;
            break;
        case DW_OP_const1u:
        case DW_OP_const2u:
        case DW_OP_const4u:
        case DW_OP_const8u:
        case DW_OP_constu:
        case DW_OP_const1s:
        case DW_OP_const2s:
        case DW_OP_const4s:
        case DW_OP_const8s:
        case DW_OP_consts:
            if (!push(op.number))
                return false;
            break;
        case DW_OP_plus_uconst:
            if (depth < 1)
                return false;
            stack[depth - 1] += op.number;
            break;
        // Replaces an address on top of the stack by the eight bytes captured there; memory
        // outside the capture fails the evaluation.
        case DW_OP_deref: {
            uint64_t v = 0;
            if (depth < 1 || !memory.Read(stack[depth - 1], &v, sizeof v))
                return false;
            stack[depth - 1] = v;
            break;
        }
        case DW_OP_stack_value:
            isValue = true;
            break;
        case DW_OP_plus:
        case DW_OP_minus:
        case DW_OP_and:
        case DW_OP_shl:
        case DW_OP_ge: {
            if (depth < 2)
                return false;
            // The top entry is the right operand. With 1 below 3, a shift gives 1 << 3 = 8, left
            // in the place of the 1. Shifts of 64 or more give 0 explicitly, because C++ leaves
            // them undefined, and the comparison is signed.
            const uint64_t b = stack[--depth], a = stack[depth - 1];
            stack[depth - 1] = atom == DW_OP_plus    ? a + b
                               : atom == DW_OP_minus ? a - b
                               : atom == DW_OP_and   ? a & b
                               : atom == DW_OP_shl
                                   ? (b < 64 ? a << b : 0)
                                   : uint64_t{static_cast<int64_t>(a) >= static_cast<int64_t>(b)};
            break;
        }
        default:
            return false;
        }
    }
    if (depth == 0)
        return false;
    // The answer is the top entry; an expression that leaves nothing on the stack has already
    // failed.
    result = stack[depth - 1];
    return true;
}

} // namespace

// The call-frame information of one module file, and where the file's addresses lie in the
// process.
class TFrameRules::TModuleFrames {
public:
    // Any failure just leaves cfi_ null, so FrameAt finds nothing for this module. The object is
    // kept all the same, and a file that could not be opened is not tried again on later frames.
    TModuleFrames(const std::string& path, uint64_t base) {
        // libelf demands this call before elf_begin, which fails without it.
        elf_version(EV_CURRENT);
        fd_ = open(platform::openablePath(path).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0)
            return;
        elf_ = elf_begin(fd_, ELF_C_READ_MMAP, nullptr);
        size_t headers = 0;
        if (!elf_ || elf_getphdrnum(elf_, &headers) != 0)
            return;
        for (size_t i = 0; i < headers; ++i) {
            GElf_Phdr ph;
            if (gelf_getphdr(elf_, static_cast<int>(i), &ph) && ph.p_type == PT_LOAD) {
                // The first loadable segment fixes the distance between file and process
                // addresses, its start rounded down to a 4096-byte page. A segment at 0x400040 in
                // a module based at 0x400000 gives a bias of 0; one at 0 gives the base itself.
                bias_ = base - (ph.p_vaddr & ~uint64_t{0xFFF});
                cfi_ = dwarf_getcfi_elf(elf_);
                return;
            }
        }
    }
    ~TModuleFrames() {
        // Released in the reverse order of opening, since the frame information reads from the ELF
        // handle and that handle from the descriptor.
        if (cfi_)
            dwarf_cfi_end(cfi_);
        if (elf_)
            elf_end(elf_);
        if (fd_ >= 0)
            close(fd_);
    }
    TModuleFrames(const TModuleFrames&) = delete;
    TModuleFrames& operator=(const TModuleFrames&) = delete;

    // The frame rules at a process address; null when the file has none for it.
    Dwarf_Frame* FrameAt(uint64_t address) const {
        Dwarf_Frame* frame = nullptr;
        // libdw looks up file addresses, so the bias comes off first. The frame returned is
        // allocated for the caller, who must free it.
        if (!cfi_ || dwarf_cfi_addrframe(cfi_, address - bias_, &frame) != 0)
            return nullptr;
        return frame;
    }

private:
    int fd_ = -1;
    Elf* elf_ = nullptr;
    Dwarf_CFI* cfi_ = nullptr;
    uint64_t bias_ = 0;
};

TFrameRules::TFrameRules(const TFactsMemory& memory) : memory_(memory) {}
TFrameRules::~TFrameRules() = default;

TUnwound UnwindStack(const TFactsMemory& memory, uint64_t pc, const platform::TRegisters& registers,
                     TKnownRegisters known, size_t maxFrames) {
    return TFrameRules(memory).Unwind(pc, registers, known, maxFrames);
}

TUnwound TFrameRules::Unwind(uint64_t pc, const platform::TRegisters& registers,
                             TKnownRegisters known, size_t maxFrames) {
    const TFactsMemory& memory = memory_;
    TUnwound out;
    TRegisterState s = stateOf(registers, known);
    // Set before the first step, so that a walk that stops at once still reports where it stood.
    out.StopStack = s.Value[kRsp];
    const auto& modules = memory.Facts().Modules;
    // The first frame stands at `pc` itself; the callers' at the call before their return
    // address.
    uint64_t lookup = pc;
    while (out.ReturnAddresses.size() < maxFrames) {
        const TModuleFacts* module = nullptr;
        // Comparing the distance from the base avoids computing an end address, which could
        // overflow.
        for (const TModuleFacts& m : modules)
            if (lookup >= m.Base && lookup - m.Base < m.Size)
                module = &m;
        if (!module)
            return out;
        auto& frames = files_[module->Base];
        if (!frames)
            frames = std::make_unique<TModuleFrames>(module->Path, module->Base);
        Dwarf_Frame* frame = frames->FrameAt(lookup);
        if (!frame)
            return out;
        std::unique_ptr<Dwarf_Frame, void (*)(void*)> owned(frame, free);

        Dwarf_Op* ops = nullptr;
        size_t count = 0;
        uint64_t cfa = 0;
        bool isValue = false;
        // The frame address must come first, because the rules for the saved registers are
        // expressed relative to it.
        if (dwarf_frame_cfa(frame, &ops, &count) != 0 ||
            !evaluate(ops, count, 0, s, memory, cfa, isValue))
            return out;

        // The caller's registers are collected apart from `s`: the rules all refer to the
        // registers of the inner frame, so writing them in place would spoil the rules still to be
        // evaluated.
        TRegisterState next;
        bool outermost = false; // the rules say there is no return address
        for (int r = 0; r < kRegisterSlots; ++r) {
            if (r == kRsp)
                continue;
            // libdw may build short rules in this storage and point `ops` at it, so it has to
            // outlive the evaluation below.
            Dwarf_Op held[3];
            if (dwarf_frame_register(frame, r, held, &ops, &count) != 0)
                continue; // unknown in the caller
            if (count == 0) {
                if (ops == nullptr) { // the same value
                    next.Value[r] = s.Value[r];
                    next.Known[r] = s.Known[r];
                } else if (r == kReturnAddress) { // undefined: no caller
                    outermost = true;
                }
                continue;
            }
            uint64_t v = 0;
            // A register that cannot be recovered merely stays unknown. It ends the walk only if
            // it is the return address or a later rule needs it.
            if (!evaluate(ops, count, cfa, s, memory, v, isValue))
                continue;
            // Without isValue the result is the place where the register was saved, so its content
            // is read from there. A frame address of 0x7010 with the return address saved 8 below
            // it means a read at 0x7008.
            if (!isValue && !memory.Read(v, &v, sizeof v))
                continue;
            next.Value[r] = v;
            next.Known[r] = true;
        }
        // The caller's stack pointer is the frame's address, as the x86-64 rules have it.
        next.Value[kRsp] = cfa;
        next.Known[kRsp] = true;
        // Either sign marks the outermost frame: a rule that leaves the return address undefined,
        // or a return address of zero. Nothing is added to the list for it.
        if (outermost || (next.Known[kReturnAddress] && next.Value[kReturnAddress] == 0)) {
            out.Complete = true;
            out.StopStack = cfa;
            return out;
        }
        if (!next.Known[kReturnAddress])
            return out; // its place was not captured
        // Equality is refused too: the frame address must rise strictly with each step, so damaged
        // stack data cannot send the walk round in a circle.
        if (cfa <= s.Value[kRsp])
            return out; // the stack must grow towards its top
        const uint64_t returnAddress = next.Value[kReturnAddress];
        out.ReturnAddresses.push_back(returnAddress);
        out.StopStack = cfa;
        s = next;
        // A call may be the last instruction of its function, and its return address then already
        // belongs to the next one. One byte back lies inside the call, where the caller's rules
        // apply.
        lookup = returnAddress - 1;
    }
    return out;
}

} // namespace faultlog
