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

// What INI files and the registry-backed store have in common: sections of named values.
class TCustomIniFile {
public:
    virtual ~TCustomIniFile() = default;

    virtual std::string ReadString(const std::string& section, const std::string& key,
                                   const std::string& defaultValue) const = 0;
    virtual int32_t ReadInteger(const std::string& section, const std::string& key,
                                int32_t defaultValue) const = 0;
    // Stored as "1" or "0"; any other integer than 0 reads as true, no number as the default.
    virtual bool ReadBool(const std::string& section, const std::string& key,
                          bool defaultValue) const;
    virtual bool ValueExists(const std::string& section, const std::string& key) const = 0;

    virtual void WriteString(const std::string& section, const std::string& key,
                             const std::string& value) = 0;
    virtual void WriteInteger(const std::string& section, const std::string& key,
                              int32_t value) = 0;
    virtual void WriteBool(const std::string& section, const std::string& key, bool value);
    // Removes the section with all its values; a missing section is no error.
    virtual void EraseSection(const std::string& section) = 0;
    // Brings the store up to date with what was written.
    virtual void UpdateFile() = 0;
};

class TIniFile : public TCustomIniFile {
public:
    // A missing file reads as empty; it is created by the first write. The name is UTF-8.
    explicit TIniFile(std::string fileName);

    const std::string& FileName() const { return fileName_; }

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const override;
    // A value that is not a decimal (or "0x" hexadecimal) number gives the default.
    int32_t ReadInteger(const std::string& section, const std::string& key,
                        int32_t defaultValue) const override;
    bool ValueExists(const std::string& section, const std::string& key) const override;

    // Raise EIniFileException when the file cannot be written (the message names the file and
    // the reason; the file stays as it was).
    void WriteString(const std::string& section, const std::string& key,
                     const std::string& value) override;
    void WriteInteger(const std::string& section, const std::string& key, int32_t value) override;
    void EraseSection(const std::string& section) override;
    // Every write reaches the file at once, so there is nothing left to flush.
    void UpdateFile() override {}

private:
    void load();
    void save() const;
    // Index of the section header line, or -1.
    long findSection(const std::string& section) const;
    // Index of the key line within the section starting after `header`, or -1.
    long findKey(long header, const std::string& key) const;

    std::string fileName_;
    std::vector<std::string> lines_;
    int readError_ = 0; // errno of a file that is there but could not be read
};

} // namespace platform
