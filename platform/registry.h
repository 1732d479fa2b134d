#pragma once
// The registry as the programs use it: two roots, HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE, each
// kept in a settings file of its own. Key paths and value names are those of Windows, matched
// without regard to case. Every write goes to a temporary file renamed over the old one.
//
// Files: $KX_REGISTRY_USER (default <userConfigHome()>/Velmora/user.registry) and
//        $KX_REGISTRY_MACHINE (default /etc/xdg/Velmora/machine.registry).
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

enum class RootKey { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };

class ERegistryException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string registryFile(RootKey root);

class TRegistry {
public:
    explicit TRegistry(RootKey root = RootKey::HKEY_CURRENT_USER) : root_(root) {}

    RootKey Root() const { return root_; }
    void SetRootKey(RootKey root) {
        CloseKey();
        root_ = root;
    }

    // Opens `key` (relative to the open key when it has no leading '\'); creates it when asked.
    bool OpenKey(const std::string& key, bool canCreate);
    bool OpenKeyReadOnly(const std::string& key);
    void CloseKey() { current_.reset(); }
    bool KeyExists(const std::string& key) const;
    bool CreateKey(const std::string& key);
    bool DeleteKey(const std::string& key);
    const std::optional<std::string>& CurrentPath() const { return current_; }

    bool ValueExists(const std::string& name) const;
    bool DeleteValue(const std::string& name);
    std::vector<std::string> GetValueNames() const;
    std::vector<std::string> GetKeyNames() const;

    // A missing value reads as "" (strings); a value of another type raises.
    std::string ReadString(const std::string& name) const;
    void WriteString(const std::string& name, const std::string& value);
    // A missing or mistyped integer raises ERegistryException, and so does one whose text is not
    // a whole number in the 32-bit range (a damaged file).
    int32_t ReadInteger(const std::string& name) const;
    // The same, but a damaged value reads as `defaultValue`.
    int32_t ReadInteger(const std::string& name, int32_t defaultValue) const;
    void WriteInteger(const std::string& name, int32_t value);
    bool ReadBool(const std::string& name) const { return ReadInteger(name) != 0; }
    void WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }

private:
    std::string resolve(const std::string& key) const;
    // The integer's number; nullopt when the stored text is not one.
    std::optional<int32_t> readIntegerValue(const std::string& name) const;
    void requireOpen() const;

    RootKey root_;
    std::optional<std::string> current_;
    bool readOnly_ = false;
};

// The programs' settings rule: the current user's value, else the machine-wide one, which is then
// copied to the current user's key even when empty. Registry failures read as "".
std::string RegReadString(const std::string& key, const std::string& name);
// A setting made by the user. One that its file cannot take (a full disk, a folder that cannot be
// written, no home) is said once per run in a box naming the file and the reason, and holds
// (RegReadString gives it) until the program ends.
void RegWriteString(const std::string& key, const std::string& name, const std::string& text);
// Tests: forget the settings held for the run, and that a failure was said.
void forgetUnkeptSettingsForTesting();

} // namespace platform
