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
#include <climits>
#include <vector>

#include "platform/host_names.h"

namespace tv::platform {
namespace {

constexpr std::size_t kMaxWatchedDirs = 16;
// A process that watched a directory waits as it ends until the kernel has
// retired its watches, about 20 ms: more than a short-lived program (one
// tarvelin-msg post) spends on all its lookups. So a process asks the file
// system until its lookups, or the directory entries they listed, show that
// it looks names up at length, and only then starts watching.
constexpr std::size_t kLookupsBeforeWatching = 256;
constexpr std::size_t kListedBeforeWatching = 16384;
constexpr std::size_t kMaxKnownChildren = 64;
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

// FNV-1a over the name with A-Z folded to a-z; never 0 (an empty slot).
// Two names that share it only make a count too high.
std::uint32_t FoldedHash(std::string_view name) {
  std::uint32_t hash = 0x811C9DC5u;
  for (char c : name) hash = (hash ^ static_cast<unsigned char>(LowerAscii(c))) * 0x01000193u;
  return hash == 0 ? 1 : hash;
}

// A second hash (MurmurHash3's 32-bit finaliser over FNV-1a with another
// basis) over the name as spelt; never 0 (spelling unknown).
std::uint32_t SpellingHash(std::string_view name) {
  std::uint32_t hash = 0x050C5D1Fu;
  for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 0x01000193u;
  hash ^= hash >> 16;
  hash *= 0x85EBCA6Bu;
  hash ^= hash >> 13;
  hash *= 0xC2B2AE35u;
  hash ^= hash >> 16;
  return hash == 0 ? 1 : hash;
}

HostDirId IdOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// The entries of one directory whose names mix upper- and lower-case letters,
// by folded name: how many there are, and the spelling of the one entry when
// there is one and it is known. Open addressing on the folded hash, 12 to 24
// bytes a name. Names in one letter case, as DOS programs and this one make
// them (a work directory of "17.txt", a Fido area of "1.MSG"), are not kept:
// their two spellings are asked of the file system, so that the table does
// not grow with such a directory.
class FoldedNames {
 public:
  struct Slot {
    std::uint32_t folded = 0;  // 0: empty
    std::uint32_t count = 0;
    std::uint32_t spelling = 0;  // SpellingHash of the single entry, 0 when unknown
  };

  const Slot* Find(std::uint32_t folded) const {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = Home(folded);; i = Next(i)) {
      if (slots_[i].folded == folded) return &slots_[i];
      if (slots_[i].folded == 0) return nullptr;
    }
  }

  void Add(std::string_view name) {
    Slot& slot = FindOrInsert(FoldedHash(name));
    const std::uint32_t spelling = SpellingHash(name);
    if (slot.count == 1 && slot.spelling == spelling) return;  // a rename over the same name
    slot.spelling = ++slot.count == 1 ? spelling : 0;
  }

  void Remove(std::string_view name) {
    if (slots_.empty()) return;
    const std::uint32_t folded = FoldedHash(name);
    std::size_t i = Home(folded);
    while (slots_[i].folded != folded) {
      if (slots_[i].folded == 0) return;
      i = Next(i);
    }
    if (--slots_[i].count > 0) {
      slots_[i].spelling = 0;  // which of the variants is left is not known
      return;
    }
    Erase(i);
  }

 private:
  std::size_t Home(std::uint32_t folded) const { return folded & (slots_.size() - 1); }
  std::size_t Next(std::size_t i) const { return (i + 1) & (slots_.size() - 1); }
  std::size_t Distance(std::size_t from, std::size_t to) const { return (to - from) & (slots_.size() - 1); }

  Slot& FindOrInsert(std::uint32_t folded) {
    if ((used_ + 1) * 4 > slots_.size() * 3) Grow();
    std::size_t i = Home(folded);
    while (slots_[i].folded != 0 && slots_[i].folded != folded) i = Next(i);
    if (slots_[i].folded == 0) {
      slots_[i].folded = folded;
      ++used_;
    }
    return slots_[i];
  }

  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    for (const Slot& slot : old) {
      if (slot.folded == 0) continue;
      std::size_t i = Home(slot.folded);
      while (slots_[i].folded != 0) i = Next(i);
      slots_[i] = slot;
    }
  }

  // Backward-shift deletion: a later slot of the run moves into the hole
  // when its home is not between the hole and itself, so that no search
  // stops early.
  void Erase(std::size_t hole) {
    --used_;
    for (std::size_t i = Next(hole); slots_[i].folded != 0; i = Next(i)) {
      if (Distance(Home(slots_[i].folded), i) < Distance(hole, i)) continue;
      slots_[hole] = slots_[i];
      hole = i;
    }
    slots_[hole] = Slot{};
  }

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

// Whether a name holds upper- and lower-case letters both.
bool MixesLetterCase(std::string_view name) { return LowerCased(name) != name && UpperCased(name) != name; }

std::optional<FoldedNames> Listed(const char* dir) {
  DIR* handle = opendir(dir);
  if (handle == nullptr) return std::nullopt;
  FoldedNames names;
  while (const dirent* entry = readdir(handle))
    if (MixesLetterCase(entry->d_name)) names.Add(entry->d_name);
  closedir(handle);
  return names;
}

// The entry of `dir` whose name equals `name` but for letter case that
// sorts first by byte value.
std::optional<std::string> CaseVariantIn(const std::string& dir, std::string_view name, std::size_t& listed) {
  DIR* handle = opendir(dir.empty() ? "." : dir.c_str());
  if (handle == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = readdir(handle)) {
    ++listed;
    const std::string_view candidate(entry->d_name);
    if (!EqualIgnoringCase(candidate, name)) continue;
    if (!best || candidate < std::string_view(*best)) best = std::string(candidate);
  }
  closedir(handle);
  return best;
}

// Whether the entry exists, and its identity when it is a directory (a
// symbolic link is followed anew at every lookup: what it names may change
// without a notice here).
bool Examine(const std::string& hostPath, std::optional<HostDirId>& dir) {
  struct stat st;
  dir.reset();
  if (lstat(hostPath.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) dir = IdOf(st);
  return true;
}

// The lookup without a cache: the exact name, the upper-cased name (upper-
// case letters sort before lower-case ones), the lower-cased name when it is
// the only variant, else a listing.
std::optional<std::string> SpellingAsked(const std::string& hostDir, std::string_view name,
                                         std::optional<std::size_t> variants, std::optional<HostDirId>& dir,
                                         bool absentAsSpelt, std::size_t& listed) {
  dir.reset();
  if (!absentAsSpelt && Examine(JoinedHostPath(hostDir, name), dir)) return std::string(name);
  if (variants == 0) return std::nullopt;
  const std::string upper = UpperCased(name);
  if (upper != name && Examine(JoinedHostPath(hostDir, upper), dir)) return upper;
  const std::string lower = LowerCased(name);
  if (variants == 1 && lower != name && Examine(JoinedHostPath(hostDir, lower), dir)) return lower;
  std::optional<std::string> spelling = CaseVariantIn(hostDir, name, listed);
  if (spelling) Examine(JoinedHostPath(hostDir, *spelling), dir);
  return spelling;
}

// A name of the directory looked up before, with what was learnt of it;
// forgotten at the directory's next change.
struct KnownChild {
  std::string name;
  std::string spelling;
  std::optional<HostDirId> id;
};

struct WatchedDir {
  int watch = -1;
  HostDirId id;
  FoldedNames names;
  std::vector<KnownChild> children;
  std::uint64_t lastUse = 0;
};

class NameCache {
 public:
  static NameCache& TheCache() {
    static NameCache cache;
    return cache;
  }

  void Refresh() {
    if (opened_ && fd_ >= 0) ApplyNotices(-1);
  }

  std::optional<std::string> Spelling(const std::string& hostDir, std::optional<HostDirId>& dir,
                                      std::string_view name, bool absentAsSpelt) {
    WatchedDir* watched = WatchedFor(hostDir, dir);
    if (watched == nullptr) return SpellingAsked(hostDir, name, std::nullopt, dir, absentAsSpelt, listed_);
    const auto known = std::find_if(watched->children.begin(), watched->children.end(),
                                    [&](const KnownChild& child) { return child.name == name; });
    if (known != watched->children.end()) {
      dir = known->id;
      return known->spelling;
    }
    std::optional<std::string> spelling = SpellingInWatched(hostDir, *watched, name, dir, absentAsSpelt);
    if (spelling) Remember(*watched, name, *spelling, dir);
    return spelling;
  }

  // Among the entries named so but for letter case: the exact name, the
  // upper-cased one (which sorts before every other variant), one that mixes
  // letter case (the first, from a listing), the lower-cased one.
  static std::optional<std::string> SpellingInWatched(const std::string& hostDir, const WatchedDir& watched,
                                                      std::string_view name, std::optional<HostDirId>& dir,
                                                      bool absentAsSpelt) {
    dir.reset();
    if (!absentAsSpelt && Examine(JoinedHostPath(hostDir, name), dir)) return std::string(name);
    const std::string upper = UpperCased(name);
    if (upper != name && Examine(JoinedHostPath(hostDir, upper), dir)) return upper;
    if (watched.names.Find(FoldedHash(name)) != nullptr) {
      std::size_t listed = 0;
      std::optional<std::string> spelling = CaseVariantIn(hostDir, name, listed);
      if (spelling) Examine(JoinedHostPath(hostDir, *spelling), dir);
      return spelling;
    }
    const std::string lower = LowerCased(name);
    if (lower != name && Examine(JoinedHostPath(hostDir, lower), dir)) return lower;
    return std::nullopt;
  }

  std::optional<std::size_t> Count(const std::string& hostDir, std::string_view name) {
    Refresh();
    std::optional<HostDirId> dir;
    lookups_ = std::max(lookups_, kLookupsBeforeWatching);  // asked of the watched names themselves
    WatchedDir* watched = WatchedFor(hostDir, dir);
    if (watched == nullptr) return std::nullopt;
    const FoldedNames::Slot* slot = watched->names.Find(FoldedHash(name));
    std::size_t count = slot == nullptr ? 0 : slot->count;
    const std::string upper = UpperCased(name), lower = LowerCased(name);
    std::optional<HostDirId> unused;
    count += Examine(JoinedHostPath(hostDir, upper), unused);
    if (lower != upper) count += Examine(JoinedHostPath(hostDir, lower), unused);
    return count;
  }

  // A child of fork() shares the parent's notice queue; reading it would
  // take notices the parent needs, so the child starts a queue of its own.
  void ForgetInheritedQueue() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    opened_ = false;
    dirs_.clear();
    lookups_ = 0;
    listed_ = 0;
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

  static void Remember(WatchedDir& watched, std::string_view name, const std::string& spelling,
                       const std::optional<HostDirId>& id) {
    if (watched.children.size() >= kMaxKnownChildren) watched.children.clear();
    watched.children.push_back({std::string(name), spelling, id});
  }

  WatchedDir* WatchedFor(const std::string& hostDir, const std::optional<HostDirId>& known) {
    if (lookups_ < kLookupsBeforeWatching && listed_ < kListedBeforeWatching) {
      ++lookups_;
      return nullptr;
    }
    if (!Ready()) return nullptr;
    const char* path = hostDir.empty() ? "." : hostDir.c_str();
    HostDirId id;
    if (known) {
      id = *known;
    } else {
      struct stat st;
      if (stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
      id = IdOf(st);
    }
    WatchedDir* watched = Find(id);
    if (watched == nullptr) watched = Watch(path, id);
    if (watched != nullptr) watched->lastUse = ++useClock_;
    return watched;
  }

  WatchedDir* Find(const HostDirId& id) {
    for (WatchedDir& dir : dirs_)
      if (dir.id == id) return &dir;
    return nullptr;
  }

  // Sets a watch, then lists: the listing is kept only when no notice for
  // the directory arrived while it was taken.
  WatchedDir* Watch(const char* dir, const HostDirId& id) {
    if (!OnLocalFileSystem(dir)) return nullptr;
    if (dirs_.size() >= kMaxWatchedDirs) DropLeastRecentlyUsed();
    const int watch = inotify_add_watch(fd_, dir, kWatchedChanges);
    if (watch < 0) return nullptr;
    struct stat now;
    if (stat(dir, &now) == 0 && IdOf(now) == id) {
      for (int attempt = 0; attempt < kListingAttempts; ++attempt) {
        std::optional<FoldedNames> names = Listed(dir);
        if (!names) break;
        if (!ApplyNotices(watch)) {
          dirs_.push_back({watch, id, std::move(*names), {}, 0});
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
  // (or the queue overflowed). A read that leaves room for another notice
  // has taken all that were queued when it was made.
  bool ApplyNotices(int watchOfInterest) {
    constexpr ssize_t kLargestNotice = sizeof(inotify_event) + NAME_MAX + 1;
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
      if (got <= static_cast<ssize_t>(buffer.size()) - kLargestNotice) return concerned;
    }
  }

  void Apply(const inotify_event& notice) {
    if (notice.mask & IN_Q_OVERFLOW) return DropAll();
    const auto it = std::find_if(dirs_.begin(), dirs_.end(), [&](const WatchedDir& d) { return d.watch == notice.wd; });
    if (it == dirs_.end()) return;
    if (notice.mask & kWatchEnded) return Drop(it, (notice.mask & IN_IGNORED) != 0);
    it->children.clear();
    if (notice.len == 0) return;
    const std::string_view name(notice.name);
    if (!MixesLetterCase(name)) return;
    if (notice.mask & (IN_CREATE | IN_MOVED_TO)) it->names.Add(name);
    if (notice.mask & (IN_DELETE | IN_MOVED_FROM)) it->names.Remove(name);
  }

  bool opened_ = false;
  int fd_ = -1;
  std::size_t lookups_ = 0;  // before watching
  std::size_t listed_ = 0;   // entries the lookups before watching listed
  std::vector<WatchedDir> dirs_;
  std::uint64_t useClock_ = 0;
};

}  // namespace

void RefreshNameCache() { NameCache::TheCache().Refresh(); }

std::optional<std::string> SpellingOnDisk(const std::string& hostDir, std::optional<HostDirId>& dir,
                                          std::string_view name, bool absentAsSpelt) {
  return NameCache::TheCache().Spelling(hostDir, dir, name, absentAsSpelt);
}

std::optional<std::size_t> CaseFoldedNameCount(const std::string& hostDir, std::string_view name) {
  return NameCache::TheCache().Count(hostDir, name);
}

}  // namespace tv::platform
