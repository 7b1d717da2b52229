/*
 * Searches a directory for names that match a DOS pattern and turns what stat reports into DOS
 * attributes, size and stamp. A pattern is split into directory and name part; a name without
 * wildcards is resolved directly, while one with wildcards is compared with each listed entry. The
 * attribute mask is applied last, just before the callback runs. FindFiles gathers and sorts what
 * ForEachFile delivers, and ForEachFileName avoids the stat wherever the listing already tells an
 * entry's kind.
 */
#include "platform/dos_dir.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <optional>

#include "platform/dos_clock.h"
#include "platform/dos_path.h"
#include "platform/host_names.h"

namespace tv::platform {
namespace {

// Entries with one of these bits are found only when the mask names it.
constexpr std::uint8_t kAttrSearchedOnRequest = kAttrHidden | kAttrSystem | kAttrDirectory;

bool HasWildcard(std::string_view pattern) { return pattern.find_first_of("*?") != std::string_view::npos; }

bool IsDotEntry(std::string_view name) { return name == "." || name == ".."; }

// "*" matches any run of characters, "?" any one character.
bool GlobMatches(std::string_view name, std::string_view pattern) {
  std::size_t n = 0, p = 0;
  // Where the last "*" stands in the pattern, and the first character of the name that it does not
  // yet cover.
  std::size_t starAt = std::string_view::npos, resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || LowerAscii(pattern[p]) == LowerAscii(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      resumeAt = n;
    } else if (starAt != std::string_view::npos) {
      // On a mismatch the last "*" takes one more character and matching resumes behind it. With
      // "*bd" and "abcbd", the "b" at 1 fits but "c" is not "d", so the search restarts at 2 and
      // succeeds from 3. Earlier stars need no retry, since the last one can absorb whatever they
      // would.
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The name is used up, so whatever pattern remains must have been stars: "a*" matches "a", "a?"
  // does not.
  return p == pattern.size();
}

// PackStamp clamps the year, so a file last changed in 1975 is stamped 1980 with its own month and
// day.
std::uint32_t StampOf(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  LocalDateTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  return PackStamp(t);
}

// A caller that already has the stat result passes it as known and saves a system call. stat
// follows symbolic links, so a link is described by the kind, size and time of its target, but
// under its own name.
std::optional<DirEntry> EntryFor(const std::string& hostPath, std::string_view name,
                                 std::optional<struct stat> known = std::nullopt) {
  struct stat st;
  if (known)
    st = *known;
  else if (stat(hostPath.c_str(), &st) != 0)
    return std::nullopt;  // vanished, or a dangling link
  DirEntry entry;
  entry.name = std::string(name);
  if (S_ISDIR(st.st_mode)) {
    entry.attributes |= kAttrDirectory;
  } else if (S_ISREG(st.st_mode)) {
    entry.attributes |= kAttrArchive;
    entry.size = st.st_size;
  } else {
    entry.attributes |= kAttrSystem;  // devices, pipes and sockets
  }
  if (!name.empty() && name.front() == '.') entry.attributes |= kAttrHidden;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) entry.attributes |= kAttrReadOnly;
  entry.stamp = StampOf(st.st_mtime);
  return entry;
}

bool WantedBy(const DirEntry& entry, std::uint8_t attributeMask) {
  // Each restricted bit of the entry must be in the mask. A hidden directory (0x12) searched with
  // mask 0x10 leaves 0x02 and is not found. Read-only and archive bits never exclude an entry.
  return (entry.attributes & kAttrSearchedOnRequest & ~attributeMask) == 0;
}

}  // namespace

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  if (GlobMatches(name, pattern)) return true;
  // DOS reads a trailing ".*" as "any extension or none": "*.*" is every
  // name and "README.*" matches "README".
  constexpr std::string_view kAnyExtension = ".*";
  if (pattern.size() >= kAnyExtension.size() && pattern.substr(pattern.size() - kAnyExtension.size()) == kAnyExtension) {
    // "README.*" is tried again as "README", and "*.*" as "*".
    return GlobMatches(name, pattern.substr(0, pattern.size() - kAnyExtension.size()));
  }
  return false;
}

namespace {

// The attributes that decide whether a search finds an entry, as far as the
// directory listing tells them: nullopt when only a stat can.
std::optional<std::uint8_t> SearchedAttributesOf(std::string_view name, unsigned char type) {
  std::uint8_t attributes = (!name.empty() && name.front() == '.') ? kAttrHidden : 0;
  switch (type) {
    case DT_REG:
      return attributes;
    case DT_DIR:
      return attributes | kAttrDirectory;
    case DT_LNK:
    case DT_UNKNOWN:
      // A link's attributes depend on its target, which the listing does not give.
      return std::nullopt;
    default:
      return attributes | kAttrSystem;
  }
}

// Every entry of the directory whose name matches the pattern, with its
// type as listed, in the directory's own order.
void ForEachListedMatch(const std::string& hostDir, std::string_view namePattern,
                        const std::function<void(std::string_view, unsigned char)>& found) {
  DIR* handle = opendir(hostDir.empty() ? "." : hostDir.c_str());
  // A directory that cannot be opened gives no matches, just as an empty one does.
  if (handle == nullptr) return;
  while (const dirent* item = readdir(handle)) {
    const std::string_view name(item->d_name);
    // The name points into readdir's buffer, which the next readdir may overwrite, so the callback
    // must copy it to keep it.
    if (!IsDotEntry(name) && MatchesPattern(name, namePattern)) found(name, item->d_type);
  }
  closedir(handle);
}

struct SplitPattern {
  std::string dirPart;  // with its final "/", or empty
  std::string namePattern;
};

SplitPattern SplitOf(std::string_view dosPattern) {
  const std::string normalised = NormalisedDosPath(dosPattern);
  const std::size_t slash = normalised.find_last_of('/');
  if (slash == std::string::npos) return {"", normalised};
  return {normalised.substr(0, slash + 1), normalised.substr(slash + 1)};
}

}  // namespace

void ForEachFile(std::string_view dosPattern, std::uint8_t attributeMask,
                 const std::function<void(const DirEntry&)>& found) {
  const SplitPattern pattern = SplitOf(dosPattern);
  if (pattern.namePattern.empty() || IsDotEntry(pattern.namePattern)) return;

  if (!HasWildcard(pattern.namePattern)) {
    // One name: the entry it resolves to, whatever its letter case.
    std::optional<struct stat> known;
    const std::string host = HostPath(pattern.dirPart + pattern.namePattern, known);
    // The entry is named from the resolved path, not from the pattern, so that it carries the
    // spelling found on the disk.
    const std::size_t cut = host.find_last_of('/');
    const std::string_view name = cut == std::string::npos ? std::string_view(host) : std::string_view(host).substr(cut + 1);
    if (std::optional<DirEntry> entry = EntryFor(host, name, known); entry && WantedBy(*entry, attributeMask))
      found(*entry);
    return;
  }

  // An empty directory part stays empty instead of going through HostPath; ForEachListedMatch
  // opens it as ".".
  const std::string hostDir = pattern.dirPart.empty() ? "" : HostPath(pattern.dirPart);
  ForEachListedMatch(hostDir, pattern.namePattern, [&](std::string_view name, unsigned char) {
    // An entry erased between the listing and this stat gives nullopt and is skipped.
    std::optional<DirEntry> entry = EntryFor(JoinedHostPath(hostDir, name), name);
    if (entry && WantedBy(*entry, attributeMask)) found(*entry);
  });
}

void ForEachFileName(std::string_view dosPattern, std::uint8_t attributeMask,
                     const std::function<void(std::string_view)>& found) {
  const SplitPattern pattern = SplitOf(dosPattern);
  // Without a wildcard there is no listing to take the kind from, so ForEachFile does the whole
  // search, the stat included.
  if (!HasWildcard(pattern.namePattern)) {
    ForEachFile(dosPattern, attributeMask, [&](const DirEntry& entry) { found(entry.name); });
    return;
  }
  const std::string hostDir = pattern.dirPart.empty() ? "" : HostPath(pattern.dirPart);
  ForEachListedMatch(hostDir, pattern.namePattern, [&](std::string_view name, unsigned char type) {
    std::optional<std::uint8_t> attributes = SearchedAttributesOf(name, type);
    if (!attributes) {
      const std::optional<DirEntry> entry = EntryFor(JoinedHostPath(hostDir, name), name);
      // Dangling links are dropped here, as ForEachFile drops them.
      if (!entry) return;
      attributes = entry->attributes;
    }
    // The same test as WantedBy, on bare attributes; the two must stay in step, or the names found
    // would differ from the entries found.
    if ((*attributes & kAttrSearchedOnRequest & ~attributeMask) == 0) found(name);
  });
}

std::vector<DirEntry> FindFiles(std::string_view dosPattern, std::uint8_t attributeMask) {
  std::vector<DirEntry> entries;
  ForEachFile(dosPattern, attributeMask, [&](const DirEntry& entry) { entries.push_back(entry); });
  // Sorting by byte value makes the result independent of the directory's order; capitals come
  // first, so "B" precedes "a".
  std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

}  // namespace tv::platform
