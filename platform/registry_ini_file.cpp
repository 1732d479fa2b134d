/*
 * Maps INI sections and keys onto registry keys and values, so that a caller of the INI interface
 * reads and writes the registry. The object holds just a key and a root: each read or write builds
 * its own TRegistry on the current root and opens the section's key, so nothing stays open between
 * calls and a changed root takes effect at the next one. Reads open read-only and fall back to the
 * caller's default, while writes go through openForWrite, which creates a missing key. Both
 * reading methods convert when the stored value is of the other type.
 */
#include "platform/registry_ini_file.h"

#include <cerrno>
#include <cstdlib>

namespace platform {

TRegistryIniFile::TRegistryIniFile(std::string key, RootKey root)
    : key_(std::move(key)), root_(root) {}

void TRegistryIniFile::SetRootKey(uint32_t rootKey) {
    if (rootKey == HKEY_CURRENT_USER_VALUE)
        root_ = RootKey::HKEY_CURRENT_USER;
    else if (rootKey == HKEY_LOCAL_MACHINE_VALUE)
        root_ = RootKey::HKEY_LOCAL_MACHINE;
    else
        throw ERegistryException("Unsupported registry root key " + std::to_string(rootKey) +
                                 ": only HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE are available");
}

std::string TRegistryIniFile::sectionPath(const std::string& section) const {
    std::string path = key_;
    // The key's outer backslashes go, so that one stands before it and one before the section:
    // "\Software\App\" with "Main" gives "\Software\App\Main". The leading one makes the path
    // start at the root.
    while (!path.empty() && path.front() == '\\')
        path.erase(path.begin());
    while (!path.empty() && path.back() == '\\')
        path.pop_back();
    return "\\" + path + "\\" + section;
}

bool TRegistryIniFile::openSection(TRegistry& reg, const std::string& section) const {
    return reg.OpenKeyReadOnly(sectionPath(section));
}

TRegistry TRegistryIniFile::openForWrite(const std::string& section) {
    TRegistry reg(root_);
    if (!reg.OpenKey(sectionPath(section), true))
        throw ERegistryException("Unable to create registry key " + sectionPath(section));
    return reg;
}

std::string TRegistryIniFile::ReadString(const std::string& section, const std::string& key,
                                         const std::string& defaultValue) const {
    TRegistry reg(root_);
    if (!openSection(reg, section) || !reg.ValueExists(key))
        return defaultValue;
    try {
        return reg.ReadString(key);
    } catch (const ERegistryException&) {
        // An integer value read as text.
        return std::to_string(reg.ReadInteger(key, 0));
    }
}

int32_t TRegistryIniFile::ReadInteger(const std::string& section, const std::string& key,
                                      int32_t defaultValue) const {
    TRegistry reg(root_);
    if (!openSection(reg, section) || !reg.ValueExists(key))
        return defaultValue;
    try {
        return reg.ReadInteger(key, defaultValue);
    } catch (const ERegistryException&) {
        // A string value: its number, when it holds one.
        const std::string text = reg.ReadString(key);
        char* end = nullptr;
        errno = 0;
        const long long v = std::strtoll(text.c_str(), &end, 10);
        // The whole text must be a number that fits 32 bits: "42" gives 42, while "", "42x" and
        // "3000000000" give the default. errno is cleared beforehand because strtoll sets it on
        // overflow but does not reset it on success.
        if (text.empty() || *end != '\0' || errno || v < INT32_MIN || v > INT32_MAX)
            return defaultValue;
        return static_cast<int32_t>(v);
    }
}

bool TRegistryIniFile::ValueExists(const std::string& section, const std::string& key) const {
    TRegistry reg(root_);
    return openSection(reg, section) && reg.ValueExists(key);
}

void TRegistryIniFile::WriteString(const std::string& section, const std::string& key,
                                   const std::string& value) {
    openForWrite(section).WriteString(key, value);
}

void TRegistryIniFile::WriteInteger(const std::string& section, const std::string& key,
                                    int32_t value) {
    openForWrite(section).WriteInteger(key, value);
}

void TRegistryIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteInteger(section, key, value ? 1 : 0);
}

void TRegistryIniFile::EraseSection(const std::string& section) {
    TRegistry reg(root_);
    if (reg.KeyExists(sectionPath(section)))
        reg.DeleteKey(sectionPath(section));
}

} // namespace platform
