#pragma once
// One x86 instruction (32-bit or 64-bit code) into its length and an assembler text: lower-case
// mnemonics in 8 columns, hexadecimal numbers with "$", "byte ptr " and its kin only where no
// register tells the size, and "DB      $xx, ...  //" for bytes that are no instruction.
// Symbols and comments come from the owner: each notification may return a comment, which the
// text carries after "  ; ".
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace faultlog {

class TDisAsm {
public:
    // Gets the value (an address, a displacement or an immediate) and returns a comment, or an
    // empty text for none.
    using TNotify = std::function<std::string(uint64_t value)>;

    explicit TDisAsm(bool code64 = sizeof(void*) == 8);

    bool Code64() const { return code64_; }

    // Absolute memory offsets (the moffs forms, and RIP-relative operands shown as their target).
    TNotify OnOperandOffset;
    TNotify OnJumpTarget;
    TNotify OnCallTarget;
    // Displacements and other 32-bit values in operands.
    TNotify OnValue32;
    // Immediates of the operand size (not the sign-extended 8-bit form).
    TNotify OnImmediate;

    // Decodes the instruction at `address` of this process; only readable bytes are used.
    void Disassemble(const void* address, int32_t& size, std::string& text) const;
    // Decodes from a copy of code whose first byte lives at `address`.
    void Disassemble(const uint8_t* bytes, size_t length, uint64_t address, int32_t& size,
                     std::string& text) const;

private:
    bool code64_;
};

// The length of the instruction at `bytes` (at most `length` of them are looked at); 0 when they
// are no instruction.
size_t InstructionLength(const uint8_t* bytes, size_t length, bool code64 = sizeof(void*) == 8);
// The same for code of this process, reading only readable bytes.
size_t InstructionLengthAt(const void* address, bool code64 = sizeof(void*) == 8);

} // namespace faultlog
