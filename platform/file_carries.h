#pragma once
// What a file carries besides its bytes (group, owner, mode, access control list, extended
// attributes), given by the file writer to a file that replaces another, and what it says when
// it cannot give it all.
#include "platform/file_writer.h"

#include <string>
#include <sys/stat.h>
#include <vector>

namespace platform {

// Gives the new file `fd` what the older file at `path` (as `old` says it is) carries besides its
// bytes: its group, its owner, its extended attributes (the access list among them) and its
// mode, as far as the process may; what it could not give goes to `notKept` (may be null). A
// group it cannot give gets no more rights than everyone has, and an owner or a group it cannot
// give takes its set-id bit with it: the file's rights were meant for them. An access list the
// folder's default gave the new file goes where the older file had none.
void keepWhatItCarries(int fd, const std::string& path, const struct stat& old,
                       std::vector<TNotKept>* notKept);

// Tells what saves could not keep, through the notice in place (setNotKeptNotice).
void sayNotKept(const std::vector<TNotKeptFile>& files);

} // namespace platform
