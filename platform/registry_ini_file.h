#pragma once
// The INI interface over the registry: under the object's key, each section is a subkey and each
// value a named value of it. Integers and booleans are stored as integer values.
#include "platform/ini_file.h"
#include "platform/registry.h"

#include <cstdint>
#include <string>

namespace platform {

// The Windows handles of the two roots the registry holds.
constexpr uint32_t HKEY_CURRENT_USER_VALUE = 0x80000001u;
constexpr uint32_t HKEY_LOCAL_MACHINE_VALUE = 0x80000002u;

class TRegistryIniFile : public TCustomIniFile {
public:
    // `key` is taken from the root, with or without a leading backslash.
    explicit TRegistryIniFile(std::string key, RootKey root = RootKey::HKEY_CURRENT_USER);

    const std::string& FileName() const { return key_; }
    RootKey Root() const { return root_; }
    // Applies to the reads and writes that follow. A handle of another root raises
    // ERegistryException and keeps the current one.
    void SetRootKey(uint32_t rootKey);
    void SetRootKey(RootKey root) { root_ = root; }

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const override;
    // A value that holds no whole number gives the default.
    int32_t ReadInteger(const std::string& section, const std::string& key,
                        int32_t defaultValue) const override;
    bool ValueExists(const std::string& section, const std::string& key) const override;

    // Raise ERegistryException when the registry file cannot be written.
    void WriteString(const std::string& section, const std::string& key,
                     const std::string& value) override;
    void WriteInteger(const std::string& section, const std::string& key, int32_t value) override;
    void WriteBool(const std::string& section, const std::string& key, bool value) override;
    void EraseSection(const std::string& section) override;
    // The registry writes through at once.
    void UpdateFile() override {}

private:
    std::string sectionPath(const std::string& section) const;
    // Opens the section read-only; false when it does not exist.
    bool openSection(TRegistry& reg, const std::string& section) const;
    TRegistry openForWrite(const std::string& section);

    std::string key_;
    RootKey root_;
};

} // namespace platform
