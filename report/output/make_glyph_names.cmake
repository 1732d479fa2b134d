# Writes the standard glyph-name table as C++ initialisers: {unicode, "name"}, in the list's own
# order (by glyph name). Entries of more than one character are left out.
file(STRINGS ${GLYPH_LIST} entries REGEX "^/[A-Za-z0-9_.]+ 16#[0-9A-Fa-f]+$")
set(out "// Generated from ${GLYPH_LIST}; do not edit.\n")
foreach(e IN LISTS entries)
    string(REGEX REPLACE "^/([A-Za-z0-9_.]+) 16#([0-9A-Fa-f]+)$" "{0x\\2, \"\\1\"},\n" line "${e}")
    string(APPEND out "${line}")
endforeach()
file(WRITE ${OUTPUT}.tmp "${out}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
