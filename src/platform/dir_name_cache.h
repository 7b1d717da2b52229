// The names a directory holds, letter case folded, kept current by the
// kernel's change notices (inotify) instead of listing the directory for
// every name that is looked up in it.
//
// A watch is set before the directory is listed, and every notice queued
// since is applied before each answer, so a name that any process (ours or
// another) created, renamed or erased before the question is counted. File
// systems whose changes may come from other machines (NFS, SMB, FUSE, ...)
// send no notices for them and are never cached.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tv::platform {

// How many entries of the directory `hostDir` ("" is the current directory)
// have the name `name` but for letter case. The count may be too high (after
// a rename that replaced an entry, or when two names share a hash), never
// too low. nullopt when the directory cannot be watched: the caller must
// list it.
std::optional<std::size_t> CaseFoldedNameCount(const std::string& hostDir, std::string_view name);

}  // namespace tv::platform
