// The DWARF and ELF readers and the disassembler, opened at their first use or ahead of it
// (code_libraries.h). Kept out of the batch build with the headers they check their prototypes
// against.
#include "faultlog/core/code_libraries.h"
#include "platform/on_demand_library.h"

#include <Zydis/Zydis.h>
#include <cstdio>
#include <elfutils/libdw.h>
#include <gelf.h>

namespace {
// Constant initialisation makes these three usable from the start-up code of other units, whatever
// order that runs in.
constinit platform::TOnDemandLibrary dwarfLibrary("libdw.so.1");
constinit platform::TOnDemandLibrary elfLibrary("libelf.so.1");
// The decoder fills structures laid out by the Zydis header, so this name and the header's version
// have to change together.
constinit platform::TOnDemandLibrary disassemblerLibrary("libZydis.so.4.0");
} // namespace

// The ELF reader.
KX_ON_DEMAND_DEFINITION Elf* elf_begin(int fd, Elf_Cmd command, Elf* parent) {
    // The wrappers bear the libraries' own names and prototypes and pass arguments and results
    // through unchanged, so callers write ordinary library calls and the libraries' rules for
    // errors and ownership apply. Here that means elf_version must have been called first, or no
    // handle is given.
    return KX_ON_DEMAND_CALL(elfLibrary, elf_begin)(fd, command, parent);
}

KX_ON_DEMAND_DEFINITION int elf_end(Elf* elf) {
    // Leaves the file descriptor open; closing it remains the caller's task.
    return KX_ON_DEMAND_CALL(elfLibrary, elf_end)(elf);
}

KX_ON_DEMAND_DEFINITION int elf_getphdrnum(Elf* elf, size_t* count) {
    // The return value only tells success; the number arrives through the pointer, and is right
    // even where the file header's 16-bit field is too small for it.
    return KX_ON_DEMAND_CALL(elfLibrary, elf_getphdrnum)(elf, count);
}

KX_ON_DEMAND_DEFINITION unsigned int elf_version(unsigned int version) {
    return KX_ON_DEMAND_CALL(elfLibrary, elf_version)(version);
}

KX_ON_DEMAND_DEFINITION GElf_Phdr* gelf_getphdr(Elf* elf, int index, GElf_Phdr* header) {
    // Fills the caller's header in the 64-bit form for 32-bit files too. Null means failure.
    return KX_ON_DEMAND_CALL(elfLibrary, gelf_getphdr)(elf, index, header);
}

// The DWARF reader.
KX_ON_DEMAND_DEFINITION Dwarf_Die* dwarf_addrdie(Dwarf* dwarf, Dwarf_Addr address, Dwarf_Die* result) {
    // Gives the compilation unit that covers the address, not the routine; dwarf_getscopes narrows
    // it down from there.
    return KX_ON_DEMAND_CALL(dwarfLibrary, dwarf_addrdie)(dwarf, address, result);
}

KX_ON_DEMAND_DEFINITION Dwarf_Attribute* dwarf_attr(Dwarf_Die* die, unsigned int name,
                                                    Dwarf_Attribute* result) {
    // Looks at this entry alone, unlike dwarf_attr_integrate.
    return KX_ON_DEMAND_CALL(dwarfLibrary, dwarf_attr)(die, name, result);
}

KX_ON_DEMAND_DEFINITION Dwarf_Attribute* dwarf_attr_integrate(Dwarf_Die* die, unsigned int name,
                                                              Dwarf_Attribute* result) {
    // Also follows the links to an abstract origin or a specification. An inlined copy or a member
    // defined outside its class often has its name only there.
    return KX_ON_DEMAND_CALL(dwarfLibrary, dwarf_attr_integrate)(die, name, result);
}

KX_ON_DEMAND_DEFINITION Dwarf* dwarf_begin(int fd, Dwarf_Cmd command) {
    return KX_ON_DEMAND_CALL(dwarfLibrary, dwarf_begin)(fd, command);
}

KX_ON_DEMAND_DEFINITION int dwarf_cfi_addrframe(Dwarf_CFI* cache, Dwarf_Addr address,
                                                Dwarf_Frame** frame) {
    // The frame is allocated for the caller, who releases it with free. The address is one of the
    // file's own, without the module's load offset.
    return KX_ON_DEMAND_CALL(dwarfLibrary, dwarf_cfi_addrframe)(cache, address, frame);
}

KX_ON_DEMAND_DEFINITION int dwarf_cfi_end(Dwarf_CFI* cache) {
    // For tables obtained from dwarf_getcfi_elf; they are ended before the ELF handle they were
    // read from.
    return KX_ON_DEMAND_CALL(dwarfLibrary, dwarf_cfi_end)(cache);
}

KX_ON_DEMAND_DEFINITION int dwarf_child(Dwarf_Die* die, Dwarf_Die* result) {
    // 0 means a child was found, 1 that there is none, and -1 an error, so the result must not be
    // tested as a truth value.
    return KX_ON_DEMAND_CALL(dwarfLibrary, dwarf_child)(die, result);
}

KX_ON_DEMAND_DEFINITION int dwarf_decl_line(Dwarf_Die* declaration, int* line) {
    return KX_ON_DEMAND_CALL(dwarfLibrary, dwarf_decl_line)(declaration, line);
}

KX_ON_DEMAND_DEFINITION const char* dwarf_diename(Dwarf_Die* die) {
    // The text belongs to the debug data and is valid until dwarf_end; a caller that needs it
    // longer copies it.
    return KX_ON_DEMAND_CALL(dwarfLibrary, dwarf_diename)(die);
}

KX_ON_DEMAND_DEFINITION int dwarf_end(Dwarf* dwarf) {
    return KX_ON_DEMAND_CALL(dwarfLibrary, dwarf_end)(dwarf);
}

KX_ON_DEMAND_DEFINITION const char* dwarf_formstring(Dwarf_Attribute* attribute) {
    return KX_ON_DEMAND_CALL(dwarfLibrary, dwarf_formstring)(attribute);
}

KX_ON_DEMAND_DEFINITION const char* dwarf_filesrc(Dwarf_Files* files, size_t index,
                                                  Dwarf_Word* mtime, Dwarf_Word* length) {
    return KX_ON_DEMAND_CALL(dwarfLibrary, dwarf_filesrc)(files, index, mtime, length);
}

KX_ON_DEMAND_DEFINITION int dwarf_formudata(Dwarf_Attribute* attribute, Dwarf_Word* value) {
    return KX_ON_DEMAND_CALL(dwarfLibrary, dwarf_formudata)(attribute, value);
}

KX_ON_DEMAND_DEFINITION int dwarf_frame_cfa(Dwarf_Frame* frame, Dwarf_Op** ops, size_t* count) {
    // The operations live no longer than the frame, so they are evaluated before it is freed.
    return KX_ON_DEMAND_CALL(dwarfLibrary, dwarf_frame_cfa)(frame, ops, count);
}

KX_ON_DEMAND_DEFINITION int dwarf_frame_register(Dwarf_Frame* frame, int number, Dwarf_Op held[3],
                                                 Dwarf_Op** ops, size_t* count) {
    // The operations may lie in the caller's array, which must outlive their use. With a count of
    // zero, the pointer decides: null means the register kept its value, the array itself means
    // the value is lost.
    return KX_ON_DEMAND_CALL(dwarfLibrary, dwarf_frame_register)(frame, number, held, ops, count);
}

KX_ON_DEMAND_DEFINITION int dwarf_get_units(Dwarf* dwarf, Dwarf_CU* unit, Dwarf_CU** next,
                                            Dwarf_Half* version, uint8_t* type, Dwarf_Die* unitDie,
                                            Dwarf_Die* subDie) {
    // A walk starts with a null unit and passes each next unit back in; 1 marks the end and -1 an
    // error.
    return KX_ON_DEMAND_CALL(dwarfLibrary, dwarf_get_units)(dwarf, unit, next, version, type,
                                                            unitDie, subDie);
}

KX_ON_DEMAND_DEFINITION Dwarf_CFI* dwarf_getcfi_elf(Elf* elf) {
    // Reads the exception-handling tables of the ELF file, so frames can be unwound in modules
    // stripped of debug information.
    return KX_ON_DEMAND_CALL(dwarfLibrary, dwarf_getcfi_elf)(elf);
}

KX_ON_DEMAND_DEFINITION Elf* dwarf_getelf(Dwarf* dwarf) {
    // For a handle from dwarf_begin, the ELF handle belongs to it and goes with dwarf_end; ending
    // it separately would release it twice.
    return KX_ON_DEMAND_CALL(dwarfLibrary, dwarf_getelf)(dwarf);
}

KX_ON_DEMAND_DEFINITION int dwarf_getscopes(Dwarf_Die* unitDie, Dwarf_Addr pc, Dwarf_Die** scopes) {
    // Returns the number of scopes, innermost first, in an array the caller releases with free.
    return KX_ON_DEMAND_CALL(dwarfLibrary, dwarf_getscopes)(unitDie, pc, scopes);
}

KX_ON_DEMAND_DEFINITION int dwarf_getsrcfiles(Dwarf_Die* unitDie, Dwarf_Files** files,
                                              size_t* count) {
    return KX_ON_DEMAND_CALL(dwarfLibrary, dwarf_getsrcfiles)(unitDie, files, count);
}

KX_ON_DEMAND_DEFINITION Dwarf_Line* dwarf_getsrc_die(Dwarf_Die* unitDie, Dwarf_Addr address) {
    // An address between two line records gets the one below it, so a return address need not
    // start a line.
    return KX_ON_DEMAND_CALL(dwarfLibrary, dwarf_getsrc_die)(unitDie, address);
}

KX_ON_DEMAND_DEFINITION int dwarf_haspc(Dwarf_Die* die, Dwarf_Addr pc) {
    // An error is -1, which is also nonzero: only a result above 0 means the address is inside.
    return KX_ON_DEMAND_CALL(dwarfLibrary, dwarf_haspc)(die, pc);
}

KX_ON_DEMAND_DEFINITION int dwarf_lineno(Dwarf_Line* line, int* number) {
    return KX_ON_DEMAND_CALL(dwarfLibrary, dwarf_lineno)(line, number);
}

KX_ON_DEMAND_DEFINITION const char* dwarf_linesrc(Dwarf_Line* line, Dwarf_Word* mtime,
                                                  Dwarf_Word* length) {
    return KX_ON_DEMAND_CALL(dwarfLibrary, dwarf_linesrc)(line, mtime, length);
}

KX_ON_DEMAND_DEFINITION int dwarf_siblingof(Dwarf_Die* die, Dwarf_Die* result) {
    // Same results as dwarf_child: 0 for found, 1 for no more, -1 for an error.
    return KX_ON_DEMAND_CALL(dwarfLibrary, dwarf_siblingof)(die, result);
}

KX_ON_DEMAND_DEFINITION int dwarf_tag(Dwarf_Die* die) {
    return KX_ON_DEMAND_CALL(dwarfLibrary, dwarf_tag)(die);
}

// The disassembler.
KX_ON_DEMAND_DEFINITION ZyanStatus ZydisCalcAbsoluteAddress(const ZydisDecodedInstruction* instruction,
                                                            const ZydisDecodedOperand* operand,
                                                            ZyanU64 address, ZyanU64* result) {
    // Takes the address of the instruction itself and adds its length: a 5-byte call at 0x1000
    // with displacement 0x10 gives 0x1015.
    return KX_ON_DEMAND_CALL(disassemblerLibrary, ZydisCalcAbsoluteAddress)(instruction, operand,
                                                                            address, result);
}

KX_ON_DEMAND_DEFINITION ZyanStatus ZydisDecoderDecodeFull(const ZydisDecoder* decoder,
                                                          const void* buffer, ZyanUSize length,
                                                          ZydisDecodedInstruction* instruction,
                                                          ZydisDecodedOperand operands[ZYDIS_MAX_OPERAND_COUNT]) {
    // The array parameter is only a pointer, so the caller must provide room for the full maximum
    // of operands.
    return KX_ON_DEMAND_CALL(disassemblerLibrary, ZydisDecoderDecodeFull)(decoder, buffer, length,
                                                                          instruction, operands);
}

KX_ON_DEMAND_DEFINITION ZyanStatus ZydisDecoderDecodeInstruction(const ZydisDecoder* decoder,
                                                                 ZydisDecoderContext* context,
                                                                 const void* buffer, ZyanUSize length,
                                                                 ZydisDecodedInstruction* instruction) {
    // Decodes without operands, which is cheaper when only the length or mnemonic is wanted.
    return KX_ON_DEMAND_CALL(disassemblerLibrary, ZydisDecoderDecodeInstruction)(
        decoder, context, buffer, length, instruction);
}

KX_ON_DEMAND_DEFINITION ZyanStatus ZydisDecoderInit(ZydisDecoder* decoder, ZydisMachineMode mode,
                                                    ZydisStackWidth width) {
    // Has to succeed before the decoder is used; the machine mode and stack width must suit each
    // other.
    return KX_ON_DEMAND_CALL(disassemblerLibrary, ZydisDecoderInit)(decoder, mode, width);
}

KX_ON_DEMAND_DEFINITION const char* ZydisMnemonicGetString(ZydisMnemonic mnemonic) {
    return KX_ON_DEMAND_CALL(disassemblerLibrary, ZydisMnemonicGetString)(mnemonic);
}

KX_ON_DEMAND_DEFINITION ZydisRegisterClass ZydisRegisterGetClass(ZydisRegister reg) {
    return KX_ON_DEMAND_CALL(disassemblerLibrary, ZydisRegisterGetClass)(reg);
}

KX_ON_DEMAND_DEFINITION const char* ZydisRegisterGetString(ZydisRegister reg) {
    return KX_ON_DEMAND_CALL(disassemblerLibrary, ZydisRegisterGetString)(reg);
}

namespace faultlog {

void OpenCodeLibraries() {
    // A failure is reported and the loop goes on, so one missing library does not keep the others
    // from being opened. The caller gets no result.
    for (platform::TOnDemandLibrary* library : {&elfLibrary, &dwarfLibrary, &disassemblerLibrary})
        if (!library->Open())
            std::fprintf(stderr, "The library %s could not be opened: %s\n", library->Soname(),
                         library->Error());
}

} // namespace faultlog
