/*
 * Turns the words of a batch line into what Linux can start and open. A program name becomes a
 * short list of candidate host paths; the first executable one wins and the finder remembers it.
 * Arguments are sorted by shape, in the order DOS path, switch, Linux path, bare name. A DOS path
 * is mapped whether or not its file exists, while a Linux path or bare name changes only when the
 * mapped name exists.
 */
#include "batch/command_mapping.h"

#include <array>
#include <vector>

#include "batch/batch_line.h"
#include "common/text_helpers.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/dos_process.h"

namespace tv::batch {
namespace {

constexpr std::array<std::string_view, 3> kProgramExtensions = {".EXE", ".COM", ".BAT"};

bool HasDrive(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

bool IsDosPath(std::string_view name) { return name.find('\\') != std::string_view::npos || HasDrive(name); }

// An absolute Linux path, not a DOS switch such as /Q.
bool IsLinuxPath(std::string_view name) { return !name.empty() && name.front() == '/' && !IsSwitch(name); }

bool Exists(const std::string& hostPath) {
  platform::FileIdentity identity;
  return platform::IdentityOf(hostPath, identity) == platform::kOk;
}

// An empty directory leaves the name relative, and a directory already ending in "/" gets no
// second one, which the prefix comparison in MapArgument relies on.
std::string Joined(const std::string& dir, std::string_view name) {
  return dir.empty() || dir.back() == '/' ? dir + std::string(name) : dir + "/" + std::string(name);
}

// The name as written, then without a DOS program extension.
std::vector<std::string> NameCandidates(std::string_view name) {
  std::vector<std::string> names{std::string(name)};
  for (const std::string_view extension : kProgramExtensions) {
    // The name must be longer than the extension, so ".EXE" alone is not cut to an empty name.
    // "FAX.exe" yields "FAX.exe" and then "FAX".
    if (name.size() > extension.size() &&
        common::UpperCase(name.substr(name.size() - extension.size())) == extension)
      names.emplace_back(name.substr(0, name.size() - extension.size()));
  }
  return names;
}

std::optional<std::string> FirstExecutable(const std::vector<std::string>& hostCandidates) {
  for (const std::string& candidate : hostCandidates)
    if (platform::IsExecutableFile(candidate)) return candidate;
  return std::nullopt;
}

std::optional<std::string> Lookup(std::string_view dosName) {
  std::vector<std::string> candidates;
  if (IsDosPath(dosName) || dosName.find('/') != std::string_view::npos) {
    for (const std::string& name : NameCandidates(dosName))
      candidates.push_back(platform::HostPath(platform::FullPathOf(name)));
    return FirstExecutable(candidates);
  }
  // Made absolute here: the program found is the one started from the work directory.
  for (const std::string& dir : platform::ExecutableSearchPath()) {
    // Both spellings are tried in one directory before the next, so "FAX" in the first directory
    // wins over "FAX.EXE" in the second.
    candidates.clear();
    for (const std::string& name : NameCandidates(dosName))
      candidates.push_back(platform::HostPath(platform::FullPathOf(Joined(dir, name))));
    if (std::optional<std::string> found = FirstExecutable(candidates)) return found;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ProgramFinder::Find(std::string_view dosName) {
  const std::string key(dosName);
  const auto known = found_.find(key);
  // A failed lookup is remembered as well, so a program installed later is not noticed by this
  // finder.
  if (known != found_.end()) return known->second;
  return found_[key] = Lookup(dosName);
}

std::string MapFileName(std::string_view dosName, const std::string& hostWorkDir) {
  if (IsDosPath(dosName) || IsLinuxPath(dosName)) return platform::HostPath(platform::FullPathOf(dosName));
  return platform::HostPath(Joined(hostWorkDir, dosName));
}

std::string MapArgument(std::string_view argument, const std::string& hostWorkDir) {
  if (IsDosPath(argument)) return MapFileName(argument, hostWorkDir);
  if (argument.empty() || IsSwitch(argument)) return std::string(argument);
  if (IsLinuxPath(argument)) {
    const std::string existing = platform::HostPath(argument);
    return Exists(existing) ? existing : std::string(argument);
  }
  const std::string exact = Joined(hostWorkDir, argument);
  const std::string variant = platform::HostPath(exact);  // an exact match wins over a case variant
  const std::string prefix = Joined(hostWorkDir, "");
  // With work directory "/fax" and argument "a.txt", a variant "/fax/A.TXT" that exists gives
  // "A.TXT". If the mapping changed the directory part too, the prefix no longer fits and the
  // argument stays as written.
  if (variant == exact || !Exists(variant) || variant.compare(0, prefix.size(), prefix) != 0)
    return std::string(argument);
  return variant.substr(prefix.size());
}

std::string HostDirectory(std::string_view dosDir) {
  std::string host = platform::HostPath(platform::FullPathOf(dosDir));
  // The root "/" keeps its slash; removing it would leave an empty path.
  if (host.size() > 1 && host.back() == '/') host.pop_back();
  return host;
}

}  // namespace tv::batch
