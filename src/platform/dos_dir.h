// DOS directory search: a pattern with "*" and "?" in its last component and
// an attribute mask, names compared without regard to letter case.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tv::platform {

inline constexpr std::uint8_t kAttrReadOnly = 0x01;
inline constexpr std::uint8_t kAttrHidden = 0x02;   // a name starting with "."
inline constexpr std::uint8_t kAttrSystem = 0x04;
inline constexpr std::uint8_t kAttrVolume = 0x08;
inline constexpr std::uint8_t kAttrDirectory = 0x10;
inline constexpr std::uint8_t kAttrArchive = 0x20;

struct DirEntry {
  std::string name;      // as stored on the disk
  std::uint8_t attributes = 0;
  std::int64_t size = 0;
  std::uint32_t stamp = 0;  // packed DOS date-time of the last change
};

// Entries matching the pattern, sorted by name. Normal files always match;
// hidden, system and directory entries only when their bit is in the mask
// (DOS search semantics). "." and ".." are never returned. A name without
// wildcards finds the one entry it resolves to (dos_path.h). Read-only means
// no write permission bit is set; devices, pipes and sockets are system
// entries; regular files carry the archive bit.
//
// Patterns are not 8.3-bound: "*" matches any run of characters and "?" one
// character, so "*.MSG" finds "12.msg"; a trailing ".*" also matches names
// without an extension, so "*" and "*.*" find every name.
std::vector<DirEntry> FindFiles(std::string_view dosPattern, std::uint8_t attributeMask);

// The same search, giving each entry to `found` in the directory's own order
// instead of gathering them: for listings too long to hold twice.
void ForEachFile(std::string_view dosPattern, std::uint8_t attributeMask,
                 const std::function<void(const DirEntry&)>& found);

// The same search giving only the names: an entry is examined (stat) only
// when the listing does not tell its kind (symbolic links, file systems
// that list no entry types), so a long directory is searched in a few
// system calls.
void ForEachFileName(std::string_view dosPattern, std::uint8_t attributeMask,
                     const std::function<void(std::string_view)>& found);

// DOS wildcard match of a name against a pattern, letter case ignored.
bool MatchesPattern(std::string_view name, std::string_view pattern);

}  // namespace tv::platform
