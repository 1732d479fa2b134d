// The programs as shipped, which carry the library, honour none of the switches that the test
// programs read from their environment: the only variables of ours they know are the registry
// files' places and the debug output's target.
#include "file_bytes.h"

#include <cctype>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace shipped_programs_test {

bool nameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The names "KX_..." that end a text of a program's file (where the texts it passes to getenv
// lie).
std::set<std::string> variableNames(const std::string& bytes) {
    std::set<std::string> names;
    for (size_t at = bytes.find("KX_"); at != std::string::npos; at = bytes.find("KX_", at + 1)) {
        size_t end = at + 3;
        while (end < bytes.size() && nameCharacter(bytes[end]))
            ++end;
        const bool word = end > at + 3 && std::isupper(static_cast<unsigned char>(bytes[at + 3]));
        if (word && end < bytes.size() && bytes[end] == '\0' &&
            (at == 0 || !nameCharacter(bytes[at - 1])))
            names.insert(bytes.substr(at, end - at));
    }
    return names;
}

TEST(ShippedPrograms, KnowNoSwitchOfTheTestPrograms) {
    const std::set<std::string> known = {"KX_REGISTRY_USER", "KX_REGISTRY_MACHINE",
                                         "KX_DEBUG_OUTPUT"};
    for (const char* program : {"/lexmill/Lexmill", "/app/Kanterix"}) {
        const std::string bytes = file_bytes::readAll(std::string(KX_BINARY_DIR) + program);
        ASSERT_FALSE(bytes.empty()) << program;
        for (const std::string& name : variableNames(bytes))
            EXPECT_TRUE(known.count(name)) << program << " reads " << name;
    }
}

} // namespace shipped_programs_test
