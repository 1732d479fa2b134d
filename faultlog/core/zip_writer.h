#pragma once
// The archive that carries a report's attachments ("BugReport.zip"): deflated entries, enciphered
// with the zip format's traditional encryption when a password is given.
#include <QString>
#include <string>

namespace faultlog {

class TZipWriter {
public:
    // Deletes a file already at `archivePath` and starts a new archive. The archive is written
    // beside it under a temporary name and appears at `archivePath` only once it is complete.
    TZipWriter(const QString& archivePath, const std::string& password);
    ~TZipWriter();
    TZipWriter(const TZipWriter&) = delete;
    TZipWriter& operator=(const TZipWriter&) = delete;

    // Adds the whole file as one entry. False when the file cannot be read in full or the entry
    // cannot be written; the archive then goes on without it.
    bool AddFile(const QString& path, const QString& nameInArchive);

    // Finishes the archive (the destructor does it too); false when it could not be written.
    bool Close();

private:
    QString archivePath_;
    QString tempPath_;
    std::string password_;
    void* zip_ = nullptr;
    bool failed_ = false;
};

int MhZipStartCount();

} // namespace faultlog
