// How many directories this process has under change notices: the watches
// of its inotify descriptors, as /proc/self/fdinfo lists them.
#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

#include "support/temp_dir.h"

namespace tv::testing {

inline std::size_t DirectoriesWatched() {
  namespace fs = std::filesystem;
  std::size_t watches = 0;
  for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (fs::read_symlink(fd.path(), error).string() != "anon_inode:inotify") continue;
    const std::string info = ReadText(fs::path("/proc/self/fdinfo") / fd.path().filename());
    for (std::size_t at = info.find("inotify wd:"); at != std::string::npos; at = info.find("inotify wd:", at + 1))
      ++watches;
  }
  return watches;
}

}  // namespace tv::testing
