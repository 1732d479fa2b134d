#pragma once
// Font files and collections made from the tables of an installed face, for the tests of the
// font reader and of the writers that use it: a family of its own name (so that fontconfig can
// be asked for it), shared tables, and directory entries that cover the whole file.
#include "classlib/fonts/font_file.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace font_collections {

using Bytes = std::vector<uint8_t>;
using Tables = std::vector<std::pair<std::string, Bytes>>;

inline void put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}
inline void put32(Bytes& b, size_t at, uint32_t v) {
    put16(b, at, static_cast<uint16_t>(v >> 16));
    put16(b, at + 2, static_cast<uint16_t>(v));
}

// A name table naming the family, its style "Regular", the full and the PostScript name.
inline Bytes nameTable(const std::string& family) {
    const std::pair<uint16_t, std::string> names[] = {
        {1, family}, {2, "Regular"}, {4, family + " Regular"}, {6, family + "-Regular"}};
    Bytes out(6 + 12 * std::size(names), 0);
    put16(out, 2, static_cast<uint16_t>(std::size(names)));
    put16(out, 4, static_cast<uint16_t>(out.size()));
    Bytes strings;
    size_t record = 6;
    for (const auto& [id, text] : names) {
        put16(out, record, 3);         // Windows
        put16(out, record + 2, 1);     // Unicode BMP
        put16(out, record + 4, 0x409); // English
        put16(out, record + 6, id);
        put16(out, record + 8, static_cast<uint16_t>(2 * text.size()));
        put16(out, record + 10, static_cast<uint16_t>(strings.size()));
        for (char c : text) {
            strings.push_back(0);
            strings.push_back(static_cast<uint8_t>(c));
        }
        record += 12;
    }
    out.insert(out.end(), strings.begin(), strings.end());
    return out;
}

// Every table of the installed face (its outlines too, which fontconfig needs), with its name
// table replaced by one naming `family`.
inline Tables faceTables(const std::string& family) {
    Tables tables;
    const auto face = classlib::TFontFile::ForName(u"Liberation Sans");
    if (!face)
        return tables;
    const Bytes& data = face->Data();
    const size_t n = static_cast<size_t>(data[4] << 8 | data[5]);
    for (size_t i = 0; i < n; ++i) {
        const std::string tag(reinterpret_cast<const char*>(&data[12 + 16 * i]), 4);
        const auto bytes = face->Table(tag);
        tables.emplace_back(tag,
                            tag == "name" ? nameTable(family) : Bytes(bytes.begin(), bytes.end()));
    }
    return tables;
}

// A font file, or with `collection` a collection of one face, of the tables in their order.
// `wholeFileEntries` more directory entries (tags "z000"...) each cover the whole file; the
// entries of the tags in `sharedWithPrevious` point at the bytes of the table before them.
inline Bytes fontFile(const Tables& tables, bool collection = false, size_t wholeFileEntries = 0,
                      const std::vector<std::string>& sharedWithPrevious = {}) {
    const size_t prefix = collection ? 16 : 0;
    const size_t entries = tables.size() + wholeFileEntries;
    Bytes out(prefix + 12 + 16 * entries, 0);
    if (collection) {
        out[0] = 't', out[1] = 't', out[2] = 'c', out[3] = 'f';
        put32(out, 4, 0x00010000);
        put32(out, 8, 1);
        put32(out, 12, static_cast<uint32_t>(prefix));
    }
    put32(out, prefix, 0x00010000);
    put16(out, prefix + 4, static_cast<uint16_t>(entries));
    size_t entry = prefix + 12;
    uint32_t lastOffset = 0, lastLength = 0;
    for (const auto& [tag, bytes] : tables) {
        std::copy(tag.begin(), tag.end(), out.begin() + static_cast<std::ptrdiff_t>(entry));
        const bool shared = std::find(sharedWithPrevious.begin(), sharedWithPrevious.end(), tag) !=
                            sharedWithPrevious.end();
        if (!shared) {
            lastOffset = static_cast<uint32_t>(out.size());
            lastLength = static_cast<uint32_t>(bytes.size());
            out.insert(out.end(), bytes.begin(), bytes.end());
            while (out.size() % 4)
                out.push_back(0);
        }
        put32(out, entry + 8, lastOffset);
        put32(out, entry + 12, lastLength);
        entry += 16;
    }
    for (size_t i = 0; i < wholeFileEntries; ++i, entry += 16) {
        const std::string tag = "z" + std::to_string(1000 + i).substr(1);
        std::copy(tag.begin(), tag.end(), out.begin() + static_cast<std::ptrdiff_t>(entry));
        put32(out, entry + 8, 0);
        put32(out, entry + 12, static_cast<uint32_t>(out.size()));
    }
    return out;
}

} // namespace font_collections
