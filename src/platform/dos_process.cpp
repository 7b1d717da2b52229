/*
 * Starts a program directly with posix_spawn, blocks until it ends and hands back its exit code.
 * RunProgram builds the argument and environment arrays, and the spawned process switches its own
 * input and directory before the program begins. A failed start is the returned DosError, while
 * the way a started program ended goes only into the error level. The remaining functions check a
 * candidate file and split PATH into directories.
 */
#include "platform/dos_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/host_error.h"

extern char** environ;

namespace tv::platform {
namespace {

// Owns a posix_spawn file-actions object for the length of one start.
class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* Get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// A signal handler can interrupt waitpid while the child still runs, so EINTR waits again; any
// other failure counts as kSignalledErrorLevel.
int WaitForExit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return kSignalledErrorLevel;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : kSignalledErrorLevel;
}

// This process's environment with `replacements` put in place of the
// entries of their names.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& replacements) {
  std::vector<std::string> entries;
  const auto replaced = [&](const char* entry) {
    const std::string_view text(entry);
    for (const std::string& r : replacements) {
      const std::size_t equals = r.find('=');
      // The comparison includes the '=', so a replacement "PATH=/bin" drops "PATH=/usr/bin" but
      // keeps "PATHS=x".
      if (text.substr(0, equals + 1) == std::string_view(r).substr(0, equals + 1)) return true;
    }
    return false;
  };
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (!replaced(*entry)) entries.emplace_back(*entry);
  entries.insert(entries.end(), replacements.begin(), replacements.end());
  return entries;
}

}  // namespace

DosError RunProgram(const std::string& hostProgram, const std::vector<std::string>& arguments,
                    const std::string& hostWorkDir, int& errorLevel, const std::vector<std::string>& environment) {
  // Stays 0 when the start fails, so only the returned error tells that from a program that exited
  // with 0.
  errorLevel = 0;
  SpawnActions actions;
  // These calls only record steps for the child; this process keeps its own input and directory.
  if (posix_spawn_file_actions_addopen(actions.Get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0) != 0 ||
      posix_spawn_file_actions_addchdir_np(actions.Get(), hostWorkDir.c_str()) != 0) {
    return kNotEnoughMemory;
  }
  std::vector<std::string> words{hostProgram};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of words, which must stay unchanged until posix_spawn
  // returns; entries and envp follow the same rule.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> entries = EnvironmentWith(environment);
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int err = posix_spawn(&pid, hostProgram.c_str(), actions.Get(), nullptr, argv.data(), envp.data());
  if (err != 0) return HostError(err, hostProgram);
  errorLevel = WaitForExit(pid);
  return kOk;
}

bool IsExecutableFile(const std::string& hostPath) {
  struct stat st;
  return stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(hostPath.c_str(), X_OK) == 0;
}

std::vector<std::string> ExecutableSearchPath() {
  const char* path = std::getenv("PATH");
  const std::string text = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  std::vector<std::string> dirs;
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = text.find(':', start);
    // "/bin::/usr/bin" gives "/bin" and "/usr/bin". A PATH that is set but empty gives no
    // directories, not the default list.
    const std::string dir = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!dir.empty()) dirs.push_back(dir);
    if (colon == std::string::npos) return dirs;
    start = colon + 1;
  }
}

}  // namespace tv::platform
