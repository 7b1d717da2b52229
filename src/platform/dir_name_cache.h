// Case-insensitive name lookup: a name's exact, upper- and lower-cased
// spellings are asked of the file system, and whether a directory holds a
// spelling that mixes letter case is answered from those of its names, as
// the kernel's change notices (inotify) keep them current, instead of from
// a listing for every lookup. The names in one letter case are never held,
// so memory does not grow with a directory of them.
//
// A watch is set before the directory is listed, and every notice queued
// since is applied before each path is resolved, so a name that any process
// (ours or another) created, renamed or erased before the question is seen.
// File systems whose changes may come from other machines (NFS, SMB, FUSE,
// ...) send no notices for them and are never cached: there every lookup
// asks the file system. A process starts watching only once it has looked
// names up at length (256 lookups, or 16,384 directory entries listed for
// them): watches cost a short-lived program about 20 ms as it ends.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tv::platform {

// A directory as the host knows it, whatever path leads to it.
struct HostDirId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const HostDirId&, const HostDirId&) = default;
};

// Applies every change notice queued so far; lookups after it see every
// change made before it.
void RefreshNameCache();

// The name under which `name` exists in the directory `hostDir` ("" is the
// current directory): the exact name, else the case variant that sorts
// first by byte value, so that every run and every process picks the same
// one; nullopt when no entry matches. `dir` is the identity of `hostDir`
// when the caller knows it; on return it is the identity of the entry found
// when that is a directory, else nullopt. `absentAsSpelt`: the caller asked
// for `name` exactly so a moment ago and found nothing.
std::optional<std::string> SpellingOnDisk(const std::string& hostDir, std::optional<HostDirId>& dir,
                                          std::string_view name, bool absentAsSpelt = false);

// How many entries of the directory `hostDir` have the name `name` but for
// letter case. The count may be too high (after a rename that replaced an
// entry, or when two names share a hash), never too low. nullopt when the
// directory cannot be watched.
std::optional<std::size_t> CaseFoldedNameCount(const std::string& hostDir, std::string_view name);

}  // namespace tv::platform
