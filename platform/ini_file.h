#pragma once
// The class library's INI file object: sections of "key=value" lines, names matched without regard
// to case. Each write goes to the file at once, through a temporary file renamed over the old one.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

class EIniFileException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TIniFile {
public:
    // A missing file reads as empty; it is created by the first write.
    explicit TIniFile(std::string fileName);

    const std::string& FileName() const { return fileName_; }

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    // A value that is not a decimal (or "0x" hexadecimal) number gives the default.
    int32_t ReadInteger(const std::string& section, const std::string& key,
                        int32_t defaultValue) const;
    bool ValueExists(const std::string& section, const std::string& key) const;

    // Raise EIniFileException when the file cannot be written.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int32_t value);

private:
    void load();
    void save() const;
    // Index of the section header line, or -1.
    long findSection(const std::string& section) const;
    // Index of the key line within the section starting after `header`, or -1.
    long findKey(long header, const std::string& key) const;

    std::string fileName_;
    std::vector<std::string> lines_;
};

} // namespace platform
