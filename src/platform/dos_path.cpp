#include "platform/dos_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "platform/dir_name_cache.h"
#include "platform/host_error.h"
#include "platform/host_names.h"

namespace tv::platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Only a letter before the colon counts as a drive. "C:FILE" becomes "FILE", which is relative to
// the process's current directory.
std::string_view WithoutDrive(std::string_view path) {
  const bool drive = path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (drive) path.remove_prefix(2);
  return path;
}

// Empty pieces are skipped, so "/a/b/" gives a and b; callers check for a leading or trailing
// separator themselves.
std::vector<std::string> Components(std::string_view normalised) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= normalised.size()) {
    std::size_t end = normalised.find('/', start);
    if (end == std::string_view::npos) end = normalised.size();
    if (end > start) parts.emplace_back(normalised.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool IsDotComponent(std::string_view name) { return name == "." || name == ".."; }

// Whether a path spelt without capitals exists exactly so: then every
// component is an exact match, which wins over any case variant, and the
// file system itself has answered, as of now, in one call and without the
// name cache. Names are made in lower case here and by DOS programs on a
// shared directory, so such a path mostly is the name on disk; one with
// capitals (a configured "C:\BBS\FAX\") mostly is not, and is looked up
// at once.
bool SpeltWithoutCapitals(const std::string& normalised) {
  return normalised.find('\0') == std::string::npos && LowerCased(normalised) == normalised;
}

// `known` is what that call learnt, unless the entry is a symbolic link
// (whose callers follow it).
bool ExistsAsSpelt(const std::string& normalised, std::optional<struct stat>& known) {
  struct stat st;
  if (!SpeltWithoutCapitals(normalised) || lstat(normalised.c_str(), &st) != 0) return false;
  if (!S_ISLNK(st.st_mode)) known = st;
  return true;
}

}  // namespace

std::string NormalisedDosPath(std::string_view dosPath) {
  std::string out;
  bool afterSeparator = false;
  for (char c : WithoutDrive(dosPath)) {
    if (IsSeparator(c)) {
      if (!afterSeparator) out += '/';
      afterSeparator = true;
    } else {
      out += c;
      afterSeparator = false;
    }
  }
  return out;
}

std::string HostPath(std::string_view dosPath) {
  std::optional<struct stat> unused;
  return HostPath(dosPath, unused);
}

std::string HostPath(std::string_view dosPath, std::optional<struct stat>& known) {
  known.reset();
  const std::string normalised = NormalisedDosPath(dosPath);
  if (normalised.empty() || ExistsAsSpelt(normalised, known)) return normalised;
  // Asked as spelt a moment ago: a last component reached through exact
  // spellings need not be asked so again.
  const bool askedAsSpelt = SpeltWithoutCapitals(normalised);
  const bool trailingSeparator = normalised.size() > 1 && normalised.back() == '/';
  std::string host = normalised.front() == '/' ? "/" : "";
  RefreshNameCache();
  bool onDisk = true;  // every component so far names an existing entry
  std::optional<HostDirId> dir;  // of `host`, when known
  const std::vector<std::string> components = Components(normalised);
  for (std::size_t i = 0; i < components.size(); ++i) {
    const std::string& component = components[i];
    std::string name = component;
    if (IsDotComponent(component)) {
      dir.reset();  // taken as it stands
    } else if (!onDisk) {
      name = LowerCased(component);
    } else if (std::optional<std::string> spelling = SpellingOnDisk(
                   host, dir, component, askedAsSpelt && JoinedHostPath(host, component) == normalised)) {
      name = *spelling;
    } else {
      onDisk = false;
      name = LowerCased(component);
    }
    host = JoinedHostPath(host, name);
  }
  if (trailingSeparator && host.back() != '/') host += '/';
  return host;
}

// Removes ".." together with the component before it as text, without following symbolic links; at
// the root it is dropped. In /home/bbs, ..\A becomes /home/A, with its letter case kept. If getcwd
// fails, the path comes back still relative.
std::string FullPathOf(std::string_view dosPath) {
  std::string normalised = NormalisedDosPath(dosPath);
  if (normalised.empty() || normalised.front() != '/') {
    std::vector<char> buffer(4096);
    if (getcwd(buffer.data(), buffer.size()) == nullptr) return normalised;
    normalised = JoinedHostPath(std::string(buffer.data()), normalised);
  }
  const bool trailingSeparator = normalised.size() > 1 && normalised.back() == '/';
  std::vector<std::string> kept;
  for (std::string& component : Components(normalised)) {
    if (component == ".") continue;
    if (component == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(std::move(component));
  }
  std::string full = "/";
  for (const std::string& component : kept) full = JoinedHostPath(full, component);
  if (trailingSeparator && full.back() != '/') full += '/';
  return full;
}

std::optional<struct stat> StatOf(std::string_view dosPath) {
  std::optional<struct stat> known;
  const std::string host = HostPath(dosPath, known);
  if (known || host.empty()) return known;
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return std::nullopt;
  return st;
}

bool IsDirectory(std::string_view dosPath) {
  const std::optional<struct stat> st = StatOf(dosPath);
  return st && S_ISDIR(st->st_mode);
}

bool IsWritableDirectory(std::string_view dosPath) {
  return IsDirectory(dosPath) && access(HostPath(dosPath).c_str(), W_OK | X_OK) == 0;
}

bool NameIsTaken(std::string_view dosPath) {
  std::optional<struct stat> known;
  const std::string host = HostPath(dosPath, known);
  struct stat st;
  return known || (!host.empty() && lstat(host.c_str(), &st) == 0);
}

// Device and inode decide when both names exist. Otherwise HostPath lower-cases the missing parts,
// so NEW.TXT and new.txt still count as one name.
bool NameTheSameFile(std::string_view a, std::string_view b) {
  struct stat stA, stB;
  if (stat(HostPath(a).c_str(), &stA) == 0 && stat(HostPath(b).c_str(), &stB) == 0) {
    return stA.st_dev == stB.st_dev && stA.st_ino == stB.st_ino;
  }
  // Names that do not both exist are compared as full paths.
  return HostPath(FullPathOf(a)) == HostPath(FullPathOf(b));
}

DosError MakeDirectory(std::string_view dosPath) {
  const std::string host = HostPath(dosPath);
  if (mkdir(host.c_str(), 0777) == 0) return kOk;
  const int err = errno;
  // DOS refuses to make a directory that exists with "access denied".
  return Pending(err == EEXIST ? kAccessDenied : HostError(err, host));
}

// Splits "not found" into the two DOS codes by looking at the parent: for /bbs/new/a.txt the
// result is kFileNotFound if /bbs/new is a directory, else kPathNotFound. Without a slash, or with
// just the leading one, the parent is the current directory or the root and is not checked.
DosError HostError(int err, const std::string& hostPath) {
  const DosError code = DosErrorFromErrno(err);
  if (code != kFileNotFound) return code;
  const std::size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return code;
  struct stat st;
  const std::string parent = hostPath.substr(0, slash);
  return (stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? kFileNotFound : kPathNotFound;
}

// Success passes through without touching the pending value, so an earlier error that nobody has
// taken yet survives.
DosError Pending(DosError code) {
  if (code != kOk) SetPendingIoResult(code);
  return code;
}

}  // namespace tv::platform
