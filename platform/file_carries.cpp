/*
 * Moves ownership, extended attributes and mode from a replaced file to the open descriptor of its
 * successor, and words what could not be moved. The order matters: group and owner go first,
 * because whether they took decides how far the access list and then the mode are narrowed. Losses
 * are gathered as TNotKept entries, which sayNotKept passes to the installed notice or, without
 * one, to a message box or stderr. That notice is shared between threads behind a mutex.
 */
#include "platform/file_carries.h"

#include "platform/dialogs.h"
#include "platform/thread_call.h"

#include <QCoreApplication>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <endian.h>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

std::string nameOfUser(uid_t uid) {
    struct passwd pw {};
    struct passwd* found = nullptr;
    std::string buffer(16384, '\0');
    // An id without an entry is no error for getpwuid_r: it returns 0 and leaves `found` null, so
    // both are checked and the number stands for the name.
    if (::getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->pw_name;
    return std::to_string(uid);
}

std::string nameOfGroup(gid_t gid) {
    struct group gr {};
    struct group* found = nullptr;
    std::string buffer(16384, '\0');
    if (::getgrgid_r(gid, &gr, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->gr_name;
    return std::to_string(gid);
}

constexpr char kAccessList[] = "system.posix_acl_access";

// The names of the extended attributes `list` gives (llistxattr, flistxattr); none where the
// file system keeps none.
template <typename List> std::vector<std::string> attributeNames(const List& list) {
    // Asks for the size, then for the names. The list may grow between the two calls, which gives
    // ERANGE, so the pair is tried up to eight times before giving up with no names.
    std::vector<std::string> names;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = list(nullptr, 0);
        if (size <= 0)
            return names;
        std::string text(static_cast<size_t>(size), '\0');
        const ssize_t n = list(text.data(), text.size());
        if (n < 0 && errno == ERANGE)
            continue; // grown meanwhile
        if (n < 0)
            return names;
        // The names lie end to end, each closed by a zero byte: "user.a", zero, "user.b", zero
        // gives two names.
        for (size_t at = 0; at < static_cast<size_t>(n);) {
            const size_t end = text.find('\0', at);
            if (end == std::string::npos)
                break;
            if (end > at)
                names.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return names;
    }
    return names;
}

// An attribute's value as `get` gives it (lgetxattr, fgetxattr): 0, or the system's reason.
template <typename Get> int attributeValue(const Get& get, std::string& value) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0)
            return errno;
        value.assign(static_cast<size_t>(size), '\0');
        const ssize_t n = get(value.data(), value.size());
        if (n < 0 && errno == ERANGE)
            continue;
        if (n < 0)
            return errno;
        // The value may have shrunk since its size was asked for; the unused tail must not be
        // compared or written.
        value.resize(static_cast<size_t>(n));
        return 0;
    }
    return ERANGE;
}

// An access list as the kernel keeps it in its attribute: a version, then entries of a tag, the
// permissions and an id, little-endian.
constexpr uint16_t kAclGroupObj = 0x04, kAclOther = 0x20;
// In bytes. Within an entry the tag is at 0 and the permissions at 2, so a list of 28 bytes holds
// (28 - 4) / 8 = 3 entries.
constexpr size_t kAclHeader = 4, kAclEntry = 8;

// The permissions (0 to 7) of the first entry with this tag, or -1 when there is none. memcpy is
// used since the string's bytes need not be aligned for a uint16_t.
int aclPermissions(const std::string& list, uint16_t tag) {
    for (size_t at = kAclHeader; at + kAclEntry <= list.size(); at += kAclEntry) {
        uint16_t t = 0, perm = 0;
        std::memcpy(&t, list.data() + at, 2);
        std::memcpy(&perm, list.data() + at + 2, 2);
        if (le16toh(t) == tag)
            return le16toh(perm) & 7;
    }
    return -1;
}

// Changes only the permissions of matching entries; the list keeps its size, order and ids.
void setAclPermissions(std::string& list, uint16_t tag, int perm) {
    for (size_t at = kAclHeader; at + kAclEntry <= list.size(); at += kAclEntry) {
        uint16_t t = 0;
        std::memcpy(&t, list.data() + at, 2);
        if (le16toh(t) == tag) {
            const uint16_t p = htole16(static_cast<uint16_t>(perm));
            std::memcpy(list.data() + at + 2, &p, 2);
        }
    }
}

} // namespace

void keepWhatItCarries(int fd, const std::string& path, const struct stat& old,
                       std::vector<TNotKept>* notKept) {
    struct stat now {};
    if (::fstat(fd, &now) != 0)
        return;
    const auto lost = [&](TNotKept::Kind kind, std::string detail) {
        if (notKept)
            notKept->push_back({kind, std::move(detail)});
    };
    // The group first: a user may give their own file a group of theirs, not another owner.
    const bool groupKept =
        now.st_gid == old.st_gid || ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
    if (!groupKept)
        lost(TNotKept::Group, nameOfGroup(old.st_gid));
    // An id of -1 leaves that id alone, so owner and group can succeed or fail independently.
    const bool ownerKept =
        now.st_uid == old.st_uid || ::fchown(fd, old.st_uid, static_cast<gid_t>(-1)) == 0;
    if (!ownerKept)
        lost(TNotKept::Owner, nameOfUser(old.st_uid));
    const char* from = path.c_str();
    const std::vector<std::string> had =
        attributeNames([&](char* list, size_t size) { return ::llistxattr(from, list, size); });
    const std::vector<std::string> has =
        attributeNames([&](char* list, size_t size) { return ::flistxattr(fd, list, size); });
    // An access list the folder's default gave the new file, where the older file had none.
    if (std::find(had.begin(), had.end(), kAccessList) == had.end() &&
        std::find(has.begin(), has.end(), kAccessList) != has.end())
        (void)::fremovexattr(fd, kAccessList);
    int groupObj = -1; // what the older file's list gave its group, where the list was not kept
    bool listKept = false;
    for (const std::string& name : had) {
        const bool isList = name == kAccessList;
        const TNotKept::Kind kind = isList ? TNotKept::Acl : TNotKept::Attribute;
        std::string value;
        if (attributeValue(
                [&](void* v, size_t size) { return ::lgetxattr(from, name.c_str(), v, size); },
                value) != 0) {
            lost(kind, name);
            continue;
        }
        // The group entry will now apply to whatever group the new file has, so it keeps only
        // rights that others have too: group 7 with other 4 becomes 4.
        if (isList && !groupKept) {
            const int other = aclPermissions(value, kAclOther);
            const int group = aclPermissions(value, kAclGroupObj);
            if (other >= 0 && group >= 0)
                setAclPermissions(value, kAclGroupObj, group & other);
        }
        std::string there;
        // An equal value counts as kept without a write, which the process may have no right to
        // make.
        const bool same =
            attributeValue(
                [&](void* v, size_t size) { return ::fgetxattr(fd, name.c_str(), v, size); },
                there) == 0 &&
            there == value;
        if (same || ::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) == 0) {
            listKept = listKept || isList;
            continue;
        }
        // Taken from `value`, so it is already narrowed if the group was not kept.
        if (isList)
            groupObj = aclPermissions(value, kAclGroupObj);
        lost(kind, name);
    }
    // Without the file type: 0100674 gives 0674. If the list was lost and its group entry was 4,
    // the step below makes that 0644.
    mode_t mode = old.st_mode & 07777;
    // Without its list the group's bits (the list's mask) would give the group what the list
    // gave its named users and groups.
    if (groupObj >= 0)
        mode = (mode & ~mode_t(070)) | mode_t(groupObj << 3);
    // The group keeps only bits that others have as well: 0664 becomes 0644. With the list in
    // place the group bits are its mask, and its group entry was narrowed above, so they stay.
    if (!groupKept) {
        mode &= ~mode_t(S_ISGID);
        if (!listKept)
            mode = (mode & ~mode_t(070)) | ((mode & 07) << 3 & (mode & 070));
    }
    if (!ownerKept)
        mode &= ~mode_t(S_ISUID);
    // Read afresh, since changing the owner or the access list can alter the mode.
    if (::fstat(fd, &now) == 0 && (now.st_mode & 07777) != mode)
        (void)::fchmod(fd, mode);
    // Judged by the mode found, not by fchmod's result, so a file system that ignores the call is
    // noticed. The comparison is with the narrowed mode, so bits dropped on purpose are not
    // reported here; the text shows the older file's mode.
    if (::fstat(fd, &now) == 0 && (now.st_mode & 07777) != mode) {
        char text[8];
        std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(old.st_mode & 07777));
        lost(TNotKept::Mode, text);
    }
}

namespace {

// Guards notKeptNotice, which one thread may replace while another saves.
std::mutex notKeptLock;
TNotKeptNotice notKeptNotice;

QString writerText(const char* text) {
    return QCoreApplication::translate("FileWriter", text);
}

// The text is built at once and captured by value, so the queued box does not depend on `files`
// still existing.
void sayNotKeptDefault(const std::vector<TNotKeptFile>& files) {
    const std::string text = NotKeptMessage(files);
    if (!QCoreApplication::instance()) {
        std::fprintf(stderr, "%s\n", text.c_str());
        return;
    }
    queueOnMainThread([said = QString::fromStdString(text)] {
        MessageBox(said, QCoreApplication::applicationName(), MB_OK | MB_ICONWARNING);
    });
}

} // namespace

// The notice is copied under the lock and called outside it; one that calls setNotKeptNotice would
// otherwise block on the mutex its own thread holds.
void sayNotKept(const std::vector<TNotKeptFile>& files) {
    TNotKeptNotice said;
    {
        std::lock_guard lock(notKeptLock);
        said = notKeptNotice;
    }
    if (said)
        said(files);
    else
        sayNotKeptDefault(files);
}

// One paragraph for each file with a line for each loss, then a single closing sentence.
std::string NotKeptMessage(const std::vector<TNotKeptFile>& files) {
    QString text;
    for (const TNotKeptFile& file : files) {
        if (!text.isEmpty())
            text += "\n\n";
        text += writerText("\"%1\" was saved, but it could not keep all that the file it replaced "
                           "carried besides its bytes:")
                    .arg(QString::fromStdString(file.fileName));
        for (const TNotKept& n : file.notKept) {
            const QString detail = QString::fromStdString(n.detail);
            text += "\n- ";
            switch (n.kind) {
            case TNotKept::Owner:
                text += writerText("its owner \"%1\"").arg(detail);
                break;
            case TNotKept::Group:
                text += writerText("its group \"%1\"").arg(detail);
                break;
            case TNotKept::Mode:
                text += writerText("its permissions (mode %1)").arg(detail);
                break;
            case TNotKept::Acl:
                // Takes no detail, which for a list is only the attribute's name.
                text +=
                    writerText("its access control list (the rights of further users and groups)");
                break;
            case TNotKept::Attribute:
                text += writerText("its extended attribute \"%1\"").arg(detail);
                break;
            }
        }
    }
    text += "\n\n" + writerText("Who may read or change it may differ from before.");
    return text.toStdString();
}

// Hands back the former notice so that a caller can restore it; an empty one brings back the
// default.
TNotKeptNotice setNotKeptNotice(TNotKeptNotice said) {
    std::lock_guard lock(notKeptLock);
    return std::exchange(notKeptNotice, std::move(said));
}

} // namespace platform
