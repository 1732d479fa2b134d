/*
 * Decodes one x86 instruction with Zydis and writes it as text with "$" hex numbers. The address
 * overload of Disassemble copies the bytes out of memory and passes them to the buffer overload,
 * which builds the mnemonic, then the operands through a Formatter. While formatting, the
 * Formatter offers addresses and values to the owner's callbacks and gathers their answers, which
 * end up as a trailing comment. The two length functions decode without making text, and report
 * bytes that do not decode as 0 instead of as a DB line.
 */
#include "faultlog/core/disassembler.h"

#include "platform/process_info.h"

#include <Zydis/Zydis.h>
#include <cstdio>
#include <vector>

namespace faultlog {
namespace {

constexpr size_t kMaxInstruction = ZYDIS_MAX_INSTRUCTION_LENGTH;

// The operands array must hold ZYDIS_MAX_OPERAND_COUNT entries, since the full decode takes no
// count from the caller. False means that the bytes form no complete valid instruction.
bool decode(bool code64, const uint8_t* bytes, size_t length, ZydisDecodedInstruction& ins,
            ZydisDecodedOperand* operands) {
    ZydisDecoder decoder;
    if (code64)
        ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64);
    else
        ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LEGACY_32, ZYDIS_STACK_WIDTH_32);
    return ZYAN_SUCCESS(ZydisDecoderDecodeFull(&decoder, bytes, length, &ins, operands));
}

// The digits are a minimum width: a larger value prints in full, so callers mask first when they
// need a fixed width. The buffer has room for the 16 digits of a 64-bit value.
std::string hex(uint64_t value, int digits) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%0*llX", digits, static_cast<unsigned long long>(value));
    return buffer;
}

// "+$xx" / "-$xx" of a signed 8-bit value.
std::string signedByte(int64_t value) {
    // The sign is printed apart from the magnitude: -8 gives "-$08" and -128 gives "-$80".
    const uint64_t magnitude = value < 0 ? static_cast<uint64_t>(-value) : uint64_t(value);
    return std::string(value < 0 ? "-$" : "+$") + hex(magnitude & 0xFF, 2);
}

std::string registerName(ZydisRegister reg) {
    const char* name = ZydisRegisterGetString(reg);
    if (!name)
        return "?";
    std::string text = name;
    // x87 stack registers as "st(1)".
    if (text.size() == 3 && text[0] == 's' && text[1] == 't')
        return "st(" + text.substr(2) + ")";
    return text;
}

// Takes bits and chooses by bytes: 32 bits are 4 bytes, "dword ptr ". Six bytes need their own
// case to get no prefix, because sizes not listed fall through to "byte ptr ".
std::string sizePrefix(uint16_t bits) {
    switch (bits / 8) {
    case 2:
        return "word ptr ";
    case 4:
        return "dword ptr ";
    case 6:
        return "";
    case 8:
        return "qword ptr ";
    case 10:
        return "tbyte ptr ";
    case 16:
        return "dqword ptr ";
    case 32:
        return "qqword ptr ";
    case 64:
        return "zword ptr ";
    default:
        return "byte ptr ";
    }
}

// Null when the instruction carries no segment prefix, so default segments are not spelled out.
const char* segmentOverride(const ZydisDecodedInstruction& ins) {
    const auto a = ins.attributes;
    if (a & ZYDIS_ATTRIB_HAS_SEGMENT_ES)
        return "es";
    if (a & ZYDIS_ATTRIB_HAS_SEGMENT_CS)
        return "cs";
    if (a & ZYDIS_ATTRIB_HAS_SEGMENT_SS)
        return "ss";
    if (a & ZYDIS_ATTRIB_HAS_SEGMENT_DS)
        return "ds";
    if (a & ZYDIS_ATTRIB_HAS_SEGMENT_FS)
        return "fs";
    if (a & ZYDIS_ATTRIB_HAS_SEGMENT_GS)
        return "gs";
    return nullptr;
}

bool isGeneralRegister(ZydisRegister reg) {
    switch (ZydisRegisterGetClass(reg)) {
    case ZYDIS_REGCLASS_GPR8:
    case ZYDIS_REGCLASS_GPR16:
    case ZYDIS_REGCLASS_GPR32:
    case ZYDIS_REGCLASS_GPR64:
        return true;
    default:
        return false;
    }
}

// Lives for one Disassemble call and holds references to the owner and the decoded instruction,
// which must outlive it. The comments keep the order in which the operands are formatted.
struct Formatter {
    const TDisAsm& owner;
    const ZydisDecodedInstruction& ins;
    uint64_t address;
    std::vector<std::string> comments;

    // An unset callback or an empty answer adds nothing, so no stray separator appears in the
    // final text.
    void note(const TDisAsm::TNotify& notify, uint64_t value) {
        if (!notify)
            return;
        std::string comment = notify(value);
        if (!comment.empty())
            comments.push_back(std::move(comment));
    }

    int addressDigits() const { return owner.Code64() ? 16 : 8; }

    std::string memory(const ZydisDecodedOperand& op, bool showSize) {
        const auto& m = op.mem;
        std::string text;
        if (showSize && m.type == ZYDIS_MEMOP_TYPE_MEM)
            text += sizePrefix(op.size);
        if (const char* seg = segmentOverride(ins))
            text += std::string(seg) + ":";
        // The displacement counts from the end of the instruction, so the target is shown instead:
        // at $1000, with length 7 and displacement $10, it is $1017.
        const bool ripRelative = m.base == ZYDIS_REGISTER_RIP || m.base == ZYDIS_REGISTER_EIP;
        if (ripRelative) {
            ZyanU64 target = 0;
            ZydisCalcAbsoluteAddress(&ins, &op, address, &target);
            note(owner.OnOperandOffset, target);
            return text + "[$" + hex(target, addressDigits()) + "]";
        }
        const int dispDigits = ins.address_width == 16 ? 4 : 8;
        // Zydis sign-extends displacements to 64 bits. The mask brings $FFFFFFFF80001000 back to
        // the $80001000 that 32-bit code means.
        const uint64_t dispMask = ins.address_width == 16 ? 0xFFFF : 0xFFFFFFFF;
        if (m.base == ZYDIS_REGISTER_NONE) {
            // An absolute displacement, with an index after it when there is one.
            const uint64_t value = static_cast<uint64_t>(m.disp.value) & dispMask;
            note(owner.OnValue32, value);
            text += "[$" + hex(value, dispDigits);
            if (m.index != ZYDIS_REGISTER_NONE) {
                text += "+" + registerName(m.index);
                if (m.scale > 1)
                    text += "*" + std::to_string(m.scale);
            }
            return text + "]";
        }
        text += "[" + registerName(m.base);
        if (m.index != ZYDIS_REGISTER_NONE) {
            text += "+" + registerName(m.index);
            if (m.scale > 1)
                text += "*" + std::to_string(m.scale);
        }
        if (m.disp.has_displacement) {
            // Byte displacements print as a short signed offset, such as "[ebp-$04]", and are not
            // offered to the callbacks.
            if (ins.raw.disp.size == 8) {
                text += signedByte(m.disp.value);
            } else if (!owner.Code64()) {
                // 32-bit code wraps: "+$FFFFFFF8" is the address 8 below.
                const uint64_t value = static_cast<uint64_t>(m.disp.value) & dispMask;
                note(owner.OnValue32, value);
                text += "+$" + hex(value, dispDigits);
            } else {
                // 64-bit code shows the sign instead of wrapping: -$100 prints as "-$00000100",
                // while the callback receives the sign-extended value.
                const int64_t value = m.disp.value;
                note(owner.OnValue32, static_cast<uint64_t>(value));
                const uint64_t magnitude =
                    value < 0 ? static_cast<uint64_t>(-value) : static_cast<uint64_t>(value);
                text += std::string(value < 0 ? "-$" : "+$") + hex(magnitude, dispDigits);
            }
        }
        return text + "]";
    }

    std::string immediate(const ZydisDecodedOperand& op, int index) {
        // Zydis keeps two raw immediates, so the index is held within 0 and 1.
        const auto& raw = ins.raw.imm[index < 2 ? index : 1];
        // A relative operand is shown as its destination: a 5-byte call at $00401000 with offset
        // $0B prints "$00401010". Calls and other branches go to different callbacks.
        if (op.imm.is_relative) {
            ZyanU64 target = 0;
            ZydisCalcAbsoluteAddress(&ins, &op, address, &target);
            if (!owner.Code64())
                target &= 0xFFFFFFFF;
            note(ins.mnemonic == ZYDIS_MNEMONIC_CALL ? owner.OnCallTarget : owner.OnJumpTarget,
                 target);
            return "$" + hex(target, addressDigits());
        }
        // The encoded size sets the number of digits; the operand's size stands in when no raw
        // size is recorded.
        const int rawBits = raw.size ? raw.size : op.size;
        // A byte extended to a wider operand keeps its sign, so "add esp" with the byte $F8 shows
        // "-$08". It returns before OnImmediate is asked.
        if (op.imm.is_signed && rawBits == 8 && std::max<int>(op.size, ins.operand_width) > 8)
            return signedByte(op.imm.value.s);
        // Shifting a 64-bit value by 64 is undefined in C++, hence the separate case for
        // full-width immediates.
        const uint64_t mask = rawBits >= 64 ? ~uint64_t{0} : ((uint64_t{1} << rawBits) - 1);
        note(owner.OnImmediate, op.imm.value.u);
        return "$" + hex(op.imm.value.u & mask, rawBits / 4);
    }
};

// Needs at least one byte, as the first is read unconditionally. Bytes $0F and $FF give "DB
// $0F, $FF  //".
std::string undefinedText(const uint8_t* bytes, size_t size) {
    std::string text = "DB      $" + hex(bytes[0], 2);
    for (size_t i = 1; i < size; ++i)
        text += ", $" + hex(bytes[i], 2);
    return text + "  //";
}

} // namespace

TDisAsm::TDisAsm(bool code64) : code64_(code64) {}

// Reads no more than the longest instruction, and less where readable memory ends sooner. An
// instruction cut off there fails to decode and becomes a DB line. Size 0 with empty text means
// nothing could be read, so a caller stepping by size must stop on it.
void TDisAsm::Disassemble(const void* address, int32_t& size, std::string& text) const {
    uint8_t bytes[kMaxInstruction];
    const size_t length = platform::readableLength(address, sizeof bytes);
    if (length == 0 || !platform::readMemory(address, bytes, length)) {
        size = 0;
        text.clear();
        return;
    }
    Disassemble(bytes, length, reinterpret_cast<uintptr_t>(address), size, text);
}

// The bytes may be a copy kept elsewhere; the address serves only to work out relative targets.
// For non-empty input the size is at least 1, even for undefined bytes, so a listing can move on.
void TDisAsm::Disassemble(const uint8_t* bytes, size_t length, uint64_t address, int32_t& size,
                          std::string& text) const {
    text.clear();
    size = 0;
    if (length == 0)
        return;
    ZydisDecodedInstruction ins;
    ZydisDecodedOperand operands[ZYDIS_MAX_OPERAND_COUNT];
    if (!decode(code64_, bytes, std::min(length, kMaxInstruction), ins, operands)) {
        // A two-byte opcode that is not one takes its escape byte along.
        size = bytes[0] == 0x0F && length >= 2 ? 2 : 1;
        text = undefinedText(bytes, static_cast<size_t>(size));
        return;
    }
    size = ins.length;

    std::string mnemonic;
    if (ins.attributes & ZYDIS_ATTRIB_HAS_LOCK)
        mnemonic = "lock ";
    if (ins.attributes & ZYDIS_ATTRIB_HAS_REPNE)
        mnemonic += "repne ";
    else if (ins.attributes & ZYDIS_ATTRIB_HAS_REPE)
        mnemonic += "repe ";
    else if (ins.attributes & ZYDIS_ATTRIB_HAS_REP)
        mnemonic += "rep ";
    mnemonic += ZydisMnemonicGetString(ins.mnemonic);

    // The size goes with a memory operand unless a general register from the reg field (or an
    // operand without a size, such as lea's) names it after that operand.
    bool showSize = true;
    // This pass runs before any formatting because a later operand can change the flag, and the
    // last one to set it wins. In 32-bit code, 89 18 ends on the register and gives "[eax],ebx";
    // 8B 18 ends on the memory operand and gives "ebx,dword ptr [eax]".
    for (int i = 0; i < ins.operand_count_visible; ++i) {
        const auto& op = operands[i];
        if (op.type == ZYDIS_OPERAND_TYPE_REGISTER &&
            op.encoding == ZYDIS_OPERAND_ENCODING_MODRM_REG && isGeneralRegister(op.reg.value))
            showSize = false;
        else if (op.type == ZYDIS_OPERAND_TYPE_MEMORY)
            showSize = op.mem.type == ZYDIS_MEMOP_TYPE_MEM && op.size > 0;
    }

    Formatter f{*this, ins, address, {}};
    std::string operandText;
    // Counts immediates only, to pair each with its raw encoding: enter has a 16-bit one, then an
    // 8-bit one.
    int immediateIndex = 0;
    for (int i = 0; i < ins.operand_count_visible; ++i) {
        const auto& op = operands[i];
        std::string one;
        switch (op.type) {
        case ZYDIS_OPERAND_TYPE_REGISTER:
            one = registerName(op.reg.value);
            break;
        case ZYDIS_OPERAND_TYPE_MEMORY:
            one = f.memory(op, showSize);
            break;
        case ZYDIS_OPERAND_TYPE_POINTER:
            one = "$" + hex(op.ptr.segment, 4) + ":$" + hex(op.ptr.offset, 8);
            break;
        case ZYDIS_OPERAND_TYPE_IMMEDIATE:
            one = f.immediate(op, immediateIndex++);
            break;
        default:
            break;
        }
        // Operand types not handled above leave no text, and must not leave a comma either.
        if (one.empty())
            continue;
        if (!operandText.empty())
            operandText += ",";
        operandText += one;
    }

    text = mnemonic;
    if (!operandText.empty()) {
        // Operands start at column 8, or one blank after a longer mnemonic: "mov" is padded to 8
        // characters, "prefetchnta" to 12.
        text.resize(std::max<size_t>(text.size() + 1, 8), ' ');
        text += operandText;
    }
    for (size_t i = 0; i < f.comments.size(); ++i)
        text += (i == 0 ? "  ; " : ", ") + f.comments[i];
}

// Returns 0 for empty, cut-off or invalid input, where Disassemble would report 1 or 2 bytes. The
// null context tells Zydis that no operands will be decoded afterwards.
size_t InstructionLength(const uint8_t* bytes, size_t length, bool code64) {
    if (length == 0)
        return 0;
    ZydisDecoder decoder;
    if (code64)
        ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64);
    else
        ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LEGACY_32, ZYDIS_STACK_WIDTH_32);
    ZydisDecodedInstruction ins;
    if (!ZYAN_SUCCESS(ZydisDecoderDecodeInstruction(&decoder, nullptr, bytes,
                                                    std::min(length, kMaxInstruction), &ins)))
        return 0;
    return ins.length;
}

// Unreadable memory also gives 0, so the result does not tell it apart from invalid code.
size_t InstructionLengthAt(const void* address, bool code64) {
    uint8_t bytes[kMaxInstruction];
    const size_t length = platform::readableLength(address, sizeof bytes);
    if (length == 0 || !platform::readMemory(address, bytes, length))
        return 0;
    return InstructionLength(bytes, length, code64);
}

} // namespace faultlog
