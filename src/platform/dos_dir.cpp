#include "platform/dos_dir.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <optional>

#include "platform/dos_clock.h"
#include "platform/dos_path.h"

namespace tv::platform {
namespace {

// Entries with one of these bits are found only when the mask names it.
constexpr std::uint8_t kAttrSearchedOnRequest = kAttrHidden | kAttrSystem | kAttrDirectory;

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool HasWildcard(std::string_view pattern) { return pattern.find_first_of("*?") != std::string_view::npos; }

bool IsDotEntry(std::string_view name) { return name == "." || name == ".."; }

// "*" matches any run of characters, "?" any one character.
bool GlobMatches(std::string_view name, std::string_view pattern) {
  std::size_t n = 0, p = 0;
  std::size_t starAt = std::string_view::npos, resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || LowerAscii(pattern[p]) == LowerAscii(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      resumeAt = n;
    } else if (starAt != std::string_view::npos) {
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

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

std::optional<DirEntry> EntryFor(const std::string& hostPath, std::string_view name) {
  struct stat st;
  if (stat(hostPath.c_str(), &st) != 0) return std::nullopt;  // vanished, or a dangling link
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
  return (entry.attributes & kAttrSearchedOnRequest & ~attributeMask) == 0;
}

std::string Joined(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

}  // namespace

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  if (GlobMatches(name, pattern)) return true;
  // DOS reads a trailing ".*" as "any extension or none": "*.*" is every
  // name and "README.*" matches "README".
  constexpr std::string_view kAnyExtension = ".*";
  if (pattern.size() >= kAnyExtension.size() && pattern.substr(pattern.size() - kAnyExtension.size()) == kAnyExtension) {
    return GlobMatches(name, pattern.substr(0, pattern.size() - kAnyExtension.size()));
  }
  return false;
}

void ForEachFile(std::string_view dosPattern, std::uint8_t attributeMask,
                 const std::function<void(const DirEntry&)>& found) {
  const std::string normalised = NormalisedDosPath(dosPattern);
  const std::size_t slash = normalised.find_last_of('/');
  const std::string dirPart = slash == std::string::npos ? "" : normalised.substr(0, slash + 1);
  const std::string namePattern = slash == std::string::npos ? normalised : normalised.substr(slash + 1);
  if (namePattern.empty() || IsDotEntry(namePattern)) return;

  if (!HasWildcard(namePattern)) {
    // One name: the entry it resolves to, whatever its letter case.
    const std::string host = HostPath(normalised);
    const std::size_t cut = host.find_last_of('/');
    const std::string_view name = cut == std::string::npos ? std::string_view(host) : std::string_view(host).substr(cut + 1);
    if (std::optional<DirEntry> entry = EntryFor(host, name); entry && WantedBy(*entry, attributeMask)) found(*entry);
    return;
  }

  const std::string hostDir = dirPart.empty() ? "" : HostPath(dirPart);
  DIR* handle = opendir(hostDir.empty() ? "." : hostDir.c_str());
  if (handle == nullptr) return;
  while (const dirent* item = readdir(handle)) {
    const std::string_view name(item->d_name);
    if (IsDotEntry(name) || !MatchesPattern(name, namePattern)) continue;
    std::optional<DirEntry> entry = EntryFor(Joined(hostDir, name), name);
    if (entry && WantedBy(*entry, attributeMask)) found(*entry);
  }
  closedir(handle);
}

std::vector<DirEntry> FindFiles(std::string_view dosPattern, std::uint8_t attributeMask) {
  std::vector<DirEntry> entries;
  ForEachFile(dosPattern, attributeMask, [&](const DirEntry& entry) { entries.push_back(entry); });
  std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

}  // namespace tv::platform
