#include "platform/registry.h"

#include "platform/dialogs.h"
#include "platform/file_bytes.h"
#include "platform/file_writer.h"
#include "platform/program_folder.h"
#include "platform/thread_call.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>

namespace platform {
namespace {

std::mutex storeLock;

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Key paths are kept without leading or trailing backslashes and with single separators.
std::string normalise(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == '\\' && (out.empty() || out.back() == '\\'))
            continue;
        out.push_back(c);
    }
    while (!out.empty() && out.back() == '\\')
        out.pop_back();
    return out;
}

struct Value {
    std::string name;
    char type = 's'; // 's' string, 'd' 32-bit integer
    std::string data;
};

struct Key {
    std::string name;                    // display form of the full path
    std::map<std::string, Value> values; // by lower-case name
};

using Store = std::map<std::string, Key>; // by lower-case full path

std::string escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '=':
            out += "\\e";
            break;
        case ']':
            out += "\\b";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

std::string unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out.push_back(s[i]);
            continue;
        }
        switch (s[++i]) {
        case 'n':
            out.push_back('\n');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case 'e':
            out.push_back('=');
            break;
        case 'b':
            out.push_back(']');
            break;
        default:
            out.push_back(s[i]);
        }
    }
    return out;
}

// Format: "[escaped key path]" lines, then "escaped name=t:escaped data" lines.
Store parse(const std::string& bytes) {
    Store store;
    Key* key = nullptr;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find('\n', at);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(at, end - at);
        at = end + 1;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (line.empty() || line[0] == ';')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            std::string path = normalise(unescape(line.substr(1, line.size() - 2)));
            key = &store[lower(path)];
            key->name = path;
            continue;
        }
        size_t eq = line.find('=');
        if (!key || eq == std::string::npos || eq + 2 >= line.size() || line[eq + 2] != ':')
            continue;
        Value v;
        v.name = unescape(line.substr(0, eq));
        v.type = line[eq + 1];
        v.data = unescape(line.substr(eq + 3));
        key->values[lower(v.name)] = v;
    }
    return store;
}

// Called with storeLock held. A setting is read several times over (each read opens the key,
// reads it, and may copy the machine's value over): the same bytes of the same file give the
// same store, which is kept rather than parsed again. A missing file is an empty store; one that
// is there but cannot be read raises, so that no write puts a store without its values in its
// place.
Store load(const std::string& file) {
    static std::string lastFile;
    static std::string lastBytes;
    static Store lastStore;
    // A pipe or a device in the settings file's place would hold the program's start for good
    // (its read waits, or never ends), and no settings file is near this size.
    constexpr off_t kLargest = off_t{16} << 20;
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || st.st_size > kLargest))
        throw ERegistryException("Cannot read registry file \"" + file + "\": " +
                                 (S_ISREG(st.st_mode) ? "it is larger than 16 MB."
                                                      : "it is not a regular file."));
    int error = 0;
    std::optional<std::string> bytes = readFileBytes(file, &error);
    if (!bytes) {
        if (error == ENOENT || error == ENOTDIR)
            return {};
        throw ERegistryException("Cannot read registry file \"" + file + "\": " +
                                 systemErrorText(error) + ".");
    }
    if (file != lastFile || *bytes != lastBytes) {
        lastStore = parse(*bytes);
        lastFile = file;
        lastBytes = std::move(*bytes);
    }
    return lastStore;
}

void save(const std::string& file, const Store& store) {
    QFileInfo info(QString::fromStdString(file));
    // The folder's own reason (a full disk, a read-only file system, a home not the user's):
    // the write that follows could only say that the folder is missing.
    if (!makeFolders(info.absolutePath().toStdString())) {
        const int error = errno;
        throw ERegistryException(
            EFileWriteError(info.absoluteFilePath().toStdString(), error, true).what());
    }
    std::string bytes;
    for (const auto& [_, key] : store) {
        bytes += "[" + escape(key.name) + "]\n";
        for (const auto& [__, v] : key.values)
            bytes += escape(v.name) + "=" + v.type + ":" + escape(v.data) + "\n";
    }
    try {
        writeFileAtomically(info.absoluteFilePath().toStdString(), bytes);
    } catch (const EFileWriteError& e) {
        throw ERegistryException(e.what());
    }
}

std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

// Other running programs (a second Kanterix, Lexmill) change the same file: a change is read,
// made and written back under a lock on the file's folder (the file itself is replaced at each
// write), so that no program puts back the file without another's change, the port a user chose
// last. Where the folder cannot be locked (not made yet, a file system without locks) the change
// goes on as before; a program stopped in the middle of its write holds it up two seconds at most.
class FolderLock {
public:
    explicit FolderLock(const std::string& file, bool wanted = true) {
        if (!wanted)
            return;
        const std::string folder =
            QFileInfo(QString::fromStdString(file)).absolutePath().toStdString();
        fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0)
            return;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0 &&
               (errno == EWOULDBLOCK || errno == EINTR) &&
               std::chrono::steady_clock::now() < giveUp)
            ::usleep(1000);
    }
    ~FolderLock() {
        if (fd_ >= 0)
            ::close(fd_); // and the lock with it
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

// All keys on the way to `path` exist once it is created, as in the registry.
Key& ensureKey(Store& store, const std::string& path) {
    std::string partial;
    Key* key = nullptr;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos)
            end = path.size();
        partial = path.substr(0, end);
        key = &store[lower(partial)];
        if (key->name.empty())
            key->name = partial;
        start = end + 1;
    }
    return *key;
}

} // namespace

std::string registryFile(RootKey root) {
    if (root == RootKey::HKEY_CURRENT_USER)
        return envOr("KX_REGISTRY_USER", userConfigHome() + "/Velmora/user.registry");
    return envOr("KX_REGISTRY_MACHINE", "/etc/xdg/Velmora/machine.registry");
}

std::string TRegistry::resolve(const std::string& key) const {
    if (!key.empty() && key.front() == '\\')
        return normalise(key);
    if (current_)
        return normalise(*current_ + "\\" + key);
    return normalise(key);
}

void TRegistry::requireOpen() const {
    if (!current_)
        throw ERegistryException("No registry key is open");
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    std::string path = resolve(key);
    std::lock_guard lock(storeLock);
    std::string file = registryFile(root_);
    FolderLock changing(file, canCreate); // a key made is written
    Store store = load(file);
    if (!store.count(lower(path))) {
        if (!canCreate)
            return false;
        ensureKey(store, path);
        save(file, store);
    }
    current_ = path;
    readOnly_ = false;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
    if (!OpenKey(key, false))
        return false;
    readOnly_ = true;
    return true;
}

bool TRegistry::KeyExists(const std::string& key) const {
    std::lock_guard lock(storeLock);
    return load(registryFile(root_)).count(lower(resolve(key))) > 0;
}

bool TRegistry::CreateKey(const std::string& key) {
    std::string path = resolve(key);
    std::lock_guard lock(storeLock);
    std::string file = registryFile(root_);
    FolderLock changing(file);
    Store store = load(file);
    ensureKey(store, path);
    save(file, store);
    return true;
}

bool TRegistry::DeleteKey(const std::string& key) {
    std::string path = lower(resolve(key));
    std::lock_guard lock(storeLock);
    std::string file = registryFile(root_);
    FolderLock changing(file);
    Store store = load(file);
    bool found = false;
    for (auto it = store.begin(); it != store.end();) {
        if (it->first == path || it->first.rfind(path + "\\", 0) == 0) {
            it = store.erase(it);
            found = true;
        } else {
            ++it;
        }
    }
    if (found)
        save(file, store);
    return found;
}

bool TRegistry::ValueExists(const std::string& name) const {
    if (!current_)
        return false;
    std::lock_guard lock(storeLock);
    Store store = load(registryFile(root_));
    auto k = store.find(lower(*current_));
    return k != store.end() && k->second.values.count(lower(name));
}

bool TRegistry::DeleteValue(const std::string& name) {
    requireOpen();
    std::lock_guard lock(storeLock);
    std::string file = registryFile(root_);
    FolderLock changing(file);
    Store store = load(file);
    auto k = store.find(lower(*current_));
    if (k == store.end() || !k->second.values.erase(lower(name)))
        return false;
    save(file, store);
    return true;
}

std::vector<std::string> TRegistry::GetValueNames() const {
    std::vector<std::string> names;
    if (!current_)
        return names;
    std::lock_guard lock(storeLock);
    Store store = load(registryFile(root_));
    auto k = store.find(lower(*current_));
    if (k != store.end())
        for (const auto& [_, v] : k->second.values)
            names.push_back(v.name);
    return names;
}

std::vector<std::string> TRegistry::GetKeyNames() const {
    std::vector<std::string> names;
    if (!current_)
        return names;
    std::lock_guard lock(storeLock);
    std::string prefix = lower(*current_) + "\\";
    for (const auto& [path, key] : load(registryFile(root_)))
        if (path.rfind(prefix, 0) == 0 && path.find('\\', prefix.size()) == std::string::npos)
            names.push_back(key.name.substr(prefix.size()));
    return names;
}

std::string TRegistry::ReadString(const std::string& name) const {
    requireOpen();
    std::lock_guard lock(storeLock);
    Store store = load(registryFile(root_));
    auto k = store.find(lower(*current_));
    if (k == store.end())
        return {};
    auto v = k->second.values.find(lower(name));
    if (v == k->second.values.end())
        return {};
    if (v->second.type != 's')
        throw ERegistryException("Invalid data type for '" + name + "'");
    return v->second.data;
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
    requireOpen();
    if (readOnly_)
        throw ERegistryException("Failed to set data for '" + name + "'");
    std::lock_guard lock(storeLock);
    std::string file = registryFile(root_);
    FolderLock changing(file);
    Store store = load(file);
    Key& key = ensureKey(store, *current_);
    // Reads copy values over at every start: the value it holds already leaves the file alone.
    const auto held = key.values.find(lower(name));
    if (held != key.values.end() && held->second.name == name && held->second.type == 's' &&
        held->second.data == value)
        return;
    key.values[lower(name)] = Value{name, 's', value};
    save(file, store);
}

std::optional<int32_t> TRegistry::readIntegerValue(const std::string& name) const {
    requireOpen();
    std::lock_guard lock(storeLock);
    Store store = load(registryFile(root_));
    auto k = store.find(lower(*current_));
    if (k != store.end()) {
        auto v = k->second.values.find(lower(name));
        if (v != k->second.values.end() && v->second.type == 'd') {
            // Written as plain decimal; anything else (blanks, a suffix, out of range) is damage.
            const std::string& text = v->second.data;
            int32_t value = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (text.empty() || ec != std::errc() || end != text.data() + text.size())
                return std::nullopt;
            return value;
        }
    }
    throw ERegistryException("Invalid data type for '" + name + "'");
}

int32_t TRegistry::ReadInteger(const std::string& name) const {
    if (auto value = readIntegerValue(name))
        return *value;
    throw ERegistryException("Invalid integer value for '" + name + "'");
}

int32_t TRegistry::ReadInteger(const std::string& name, int32_t defaultValue) const {
    return readIntegerValue(name).value_or(defaultValue);
}

void TRegistry::WriteInteger(const std::string& name, int32_t value) {
    requireOpen();
    if (readOnly_)
        throw ERegistryException("Failed to set data for '" + name + "'");
    std::lock_guard lock(storeLock);
    std::string file = registryFile(root_);
    FolderLock changing(file);
    Store store = load(file);
    Key& key = ensureKey(store, *current_);
    key.values[lower(name)] = Value{name, 'd', std::to_string(value)};
    save(file, store);
}

namespace {
std::string readSettingFrom(RootKey root, const std::string& key, const std::string& name) {
    try {
        TRegistry reg(root);
        bool opened =
            root == RootKey::HKEY_CURRENT_USER ? reg.OpenKey(key, false) : reg.OpenKeyReadOnly(key);
        return opened ? reg.ReadString(name) : std::string();
    } catch (const ERegistryException&) {
        return {}; // a value of another type reads as empty
    }
}

// Settings whose file did not take them hold for the rest of the run: the port just chosen is
// the one the next command uses. By lower-case key path and value name.
std::mutex unkeptLock;
std::map<std::pair<std::string, std::string>, std::string> unkept;
std::atomic<bool> unkeptSaid{false};

std::pair<std::string, std::string> unkeptSlot(const std::string& key, const std::string& name) {
    return {lower(normalise(key)), lower(name)};
}

// Said once per run, at the first setting that could not be kept: the user learns that the
// next start will not have it, and why.
void sayUnkept(const std::string& reason) {
    if (unkeptSaid.exchange(true))
        return;
    const auto say = [text =
                          QString::fromStdString(reason) +
                          QStringLiteral(" The settings made now hold until the program ends.")] {
        MessageBox(text, QCoreApplication::applicationName(), MB_OK | MB_ICONWARNING);
    };
    if (isMainThread() || !QCoreApplication::instance())
        say();
    else
        queueOnMainThread(say);
}

// What keeping a value met: nothing, the file's refusal, or a fault from deep inside the write.
struct Kept {
    std::optional<std::string> refused;
    std::optional<std::string> fault;
};

Kept keep(const std::string& key, const std::string& name, const std::string& text) {
    try {
        TRegistry reg(RootKey::HKEY_CURRENT_USER);
        if (reg.OpenKey(key, true))
            reg.WriteString(name, text);
        return {};
    } catch (const ERegistryException& e) {
        return {e.what(), std::nullopt};
    } catch (const std::exception& e) {
        // Settings are read before the program's event loop runs, where nothing else would
        // catch it: the program goes on without the setting kept.
        return {std::nullopt, e.what()};
    }
}
} // namespace

std::string RegReadString(const std::string& key, const std::string& name) {
    {
        std::lock_guard lock(unkeptLock);
        if (auto held = unkept.find(unkeptSlot(key, name)); held != unkept.end())
            return held->second;
    }
    std::string value = readSettingFrom(RootKey::HKEY_CURRENT_USER, key, name);
    if (value.empty()) {
        value = readSettingFrom(RootKey::HKEY_LOCAL_MACHINE, key, name);
        // Only a copy: the machine's value is there to be read again, so a file that refuses it
        // says nothing.
        if (const Kept kept = keep(key, name, value); kept.fault)
            sayUnkept(*kept.fault);
    }
    return value;
}

void RegWriteString(const std::string& key, const std::string& name, const std::string& text) {
    const Kept kept = keep(key, name, text);
    const bool failed = kept.refused || kept.fault;
    {
        std::lock_guard lock(unkeptLock);
        if (failed)
            unkept[unkeptSlot(key, name)] = text;
        else
            unkept.erase(unkeptSlot(key, name));
    }
    if (failed)
        sayUnkept(kept.refused ? *kept.refused : *kept.fault);
}

void forgetUnkeptSettingsForTesting() {
    std::lock_guard lock(unkeptLock);
    unkept.clear();
    unkeptSaid = false;
}

} // namespace platform
