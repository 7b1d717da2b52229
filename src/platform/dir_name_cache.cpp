#include "platform/dir_name_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tv::platform {
namespace {

constexpr std::size_t kMaxWatchedDirs = 16;
constexpr int kListingAttempts = 3;
constexpr std::uint32_t kWatchedChanges =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr std::uint32_t kWatchEnded = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

// statfs() magic numbers of local file systems, whose every change goes
// through this kernel and so raises a notice.
constexpr std::array<std::uint32_t, 13> kLocalFileSystems = {
    0xEF53,      // ext2, ext3, ext4
    0x58465342,  // xfs
    0x9123683E,  // btrfs
    0x01021994,  // tmpfs
    0x858458F6,  // ramfs
    0x794C7630,  // overlayfs
    0xF2F52010,  // f2fs
    0x2FC12FC1,  // zfs
    0x4D44,      // msdos, vfat
    0x2011BAB0,  // exfat
    0x7366746E,  // ntfs3
    0x3153464A,  // jfs
    0x52654973,  // reiserfs
};

bool OnLocalFileSystem(const char* dir) {
  struct statfs fs;
  if (statfs(dir, &fs) != 0) return false;
  const auto type = static_cast<std::uint32_t>(fs.f_type);
  return std::find(kLocalFileSystems.begin(), kLocalFileSystems.end(), type) != kLocalFileSystems.end();
}

// FNV-1a over the name with A-Z folded to a-z.
std::uint64_t FoldedHash(std::string_view name) {
  std::uint64_t hash = 0xCBF29CE484222325ULL;
  for (char c : name) {
    const char folded = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    hash = (hash ^ static_cast<unsigned char>(folded)) * 0x100000001B3ULL;
  }
  return hash;
}

using NameCounts = std::unordered_map<std::uint64_t, std::uint32_t>;

void CountIn(NameCounts& counts, std::string_view name) { ++counts[FoldedHash(name)]; }

void UncountIn(NameCounts& counts, std::string_view name) {
  const auto it = counts.find(FoldedHash(name));
  if (it == counts.end()) return;
  if (--it->second == 0) counts.erase(it);
}

std::optional<NameCounts> ListedCounts(const char* dir) {
  DIR* handle = opendir(dir);
  if (handle == nullptr) return std::nullopt;
  NameCounts counts;
  while (const dirent* entry = readdir(handle)) CountIn(counts, entry->d_name);
  closedir(handle);
  return counts;
}

struct WatchedDir {
  int watch = -1;
  dev_t device = 0;
  ino_t inode = 0;
  NameCounts counts;
  std::uint64_t lastUse = 0;
};

class NameCache {
 public:
  static NameCache& TheCache();

  std::optional<std::size_t> Count(const std::string& hostDir, std::string_view name) {
    if (!Ready()) return std::nullopt;
    ApplyNotices(-1);
    const char* dir = hostDir.empty() ? "." : hostDir.c_str();
    struct stat st;
    if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    WatchedDir* watched = Find(st);
    if (watched == nullptr) watched = Watch(dir, st);
    if (watched == nullptr) return std::nullopt;
    watched->lastUse = ++useClock_;
    const auto it = watched->counts.find(FoldedHash(name));
    return it == watched->counts.end() ? 0 : it->second;
  }

  // A child of fork() shares the parent's notice queue; reading it would
  // take notices the parent needs, so the child starts a queue of its own.
  void ForgetInheritedQueue() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    opened_ = false;
    dirs_.clear();
  }

 private:
  bool Ready() {
    if (!opened_) {
      opened_ = true;
      fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      static const bool registered = pthread_atfork(nullptr, nullptr, [] { TheCache().ForgetInheritedQueue(); }) == 0;
      (void)registered;
    }
    return fd_ >= 0;
  }

  WatchedDir* Find(const struct stat& st) {
    for (WatchedDir& dir : dirs_)
      if (dir.device == st.st_dev && dir.inode == st.st_ino) return &dir;
    return nullptr;
  }

  // Sets a watch, then lists: the listing is kept only when no notice for
  // the directory arrived while it was taken.
  WatchedDir* Watch(const char* dir, const struct stat& st) {
    if (!OnLocalFileSystem(dir)) return nullptr;
    if (dirs_.size() >= kMaxWatchedDirs) DropLeastRecentlyUsed();
    const int watch = inotify_add_watch(fd_, dir, kWatchedChanges);
    if (watch < 0) return nullptr;
    struct stat now;
    if (stat(dir, &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
      for (int attempt = 0; attempt < kListingAttempts; ++attempt) {
        std::optional<NameCounts> counts = ListedCounts(dir);
        if (!counts) break;
        if (!ApplyNotices(watch)) {
          dirs_.push_back({watch, st.st_dev, st.st_ino, std::move(*counts), 0});
          return &dirs_.back();
        }
      }
    }
    inotify_rm_watch(fd_, watch);
    return nullptr;
  }

  void Drop(std::vector<WatchedDir>::iterator it, bool watchEnded) {
    if (!watchEnded) inotify_rm_watch(fd_, it->watch);
    dirs_.erase(it);
  }

  void DropLeastRecentlyUsed() {
    const auto oldest = std::min_element(dirs_.begin(), dirs_.end(),
                                         [](const WatchedDir& a, const WatchedDir& b) { return a.lastUse < b.lastUse; });
    if (oldest != dirs_.end()) Drop(oldest, false);
  }

  void DropAll() {
    while (!dirs_.empty()) Drop(dirs_.begin(), false);
  }

  // Applies every queued notice; true when one concerned `watchOfInterest`
  // (or the queue overflowed).
  bool ApplyNotices(int watchOfInterest) {
    alignas(inotify_event) std::array<char, 16384> buffer;
    bool concerned = false;
    for (;;) {
      const ssize_t got = read(fd_, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return concerned;
      for (ssize_t at = 0; at < got;) {
        const auto* notice = reinterpret_cast<const inotify_event*>(buffer.data() + at);
        concerned |= notice->wd == watchOfInterest || (notice->mask & IN_Q_OVERFLOW) != 0;
        Apply(*notice);
        at += static_cast<ssize_t>(sizeof(inotify_event) + notice->len);
      }
    }
  }

  void Apply(const inotify_event& notice) {
    if (notice.mask & IN_Q_OVERFLOW) return DropAll();
    const auto it = std::find_if(dirs_.begin(), dirs_.end(), [&](const WatchedDir& d) { return d.watch == notice.wd; });
    if (it == dirs_.end()) return;
    if (notice.mask & kWatchEnded) return Drop(it, (notice.mask & IN_IGNORED) != 0);
    if (notice.len == 0) return;
    const std::string_view name(notice.name);
    if (notice.mask & (IN_CREATE | IN_MOVED_TO)) CountIn(it->counts, name);
    if (notice.mask & (IN_DELETE | IN_MOVED_FROM)) UncountIn(it->counts, name);
  }

  bool opened_ = false;
  int fd_ = -1;
  std::vector<WatchedDir> dirs_;
  std::uint64_t useClock_ = 0;
};

NameCache& NameCache::TheCache() {
  static NameCache cache;
  return cache;
}

}  // namespace

std::optional<std::size_t> CaseFoldedNameCount(const std::string& hostDir, std::string_view name) {
  return NameCache::TheCache().Count(hostDir, name);
}

}  // namespace tv::platform
