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

    // Adds the whole file as one entry. False when the file cannot be read in full (the archive
    // then goes on without it) or when the entry cannot be written (which spoils the archive:
    // Close fails).
    bool AddFile(const QString& path, const QString& nameInArchive);

    // Finishes the archive (the destructor does it too); false when it could not be written.
    bool Close();
    // Why the archive could not be written: the system's reason (an errno value), 0 while
    // nothing failed.
    int Error() const { return error_; }

private:
    void failWith(int error);

    QString archivePath_;
    QString tempPath_;
    std::string password_;
    void* zip_ = nullptr;
    bool failed_ = false;
    int error_ = 0;
};

int MhZipStartCount();

} // namespace faultlog
