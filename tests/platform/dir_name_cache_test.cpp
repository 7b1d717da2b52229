#include "platform/dir_name_cache.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "support/heap_peak.h"
#include "support/inotify_watches.h"
#include "support/temp_dir.h"

namespace tv::platform {
namespace {

namespace fs = std::filesystem;
using tv::testing::WriteText;

// Another program's create: straight to the kernel, past all of our code.
void PeerCreates(const std::string& hostPath) {
  const int fd = ::open(hostPath.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0) << hostPath;
  ::close(fd);
}

class DirNameCacheTest : public tv::testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    fs::create_directories("work");
    WriteText("work/17.txt", "x");
    // The first lookup lists and watches the directory.
    ASSERT_EQ(HostPath("WORK\\18.TXT"), "work/18.txt");
    if (!CaseFoldedNameCount("work", "17.TXT")) GTEST_SKIP() << "directory cannot be watched here";
  }
};

TEST_F(DirNameCacheTest, CountsFollowOurOwnCreatesRenamesAndErasures) {
  EXPECT_EQ(CaseFoldedNameCount("work", "17.TXT"), 1u);
  EXPECT_EQ(CaseFoldedNameCount("work", "18.txt"), 0u);

  DosFile file;
  ASSERT_EQ(file.Create("WORK\\18.TXT"), kOk);
  ASSERT_EQ(file.Close(), kOk);
  EXPECT_EQ(CaseFoldedNameCount("work", "18.TXT"), 1u);
  EXPECT_EQ(HostPath("Work\\18.Txt"), "work/18.txt");

  ASSERT_EQ(RenameFile("WORK\\18.TXT", "WORK\\19.TXT"), kOk);
  EXPECT_EQ(CaseFoldedNameCount("work", "18.txt"), 0u);
  EXPECT_EQ(CaseFoldedNameCount("work", "19.txt"), 1u);
  EXPECT_TRUE(fs::exists(HostPath("WORK\\19.txt")));

  ASSERT_EQ(EraseFile("WORK\\19.TXT"), kOk);
  EXPECT_EQ(CaseFoldedNameCount("work", "19.txt"), 0u);
  EXPECT_FALSE(fs::exists(HostPath("WORK\\19.txt")));
}

TEST_F(DirNameCacheTest, NameAnotherProgramCreatesBetweenTwoLookupsIsFound) {
  // Only a listing knows these spellings: neither exact, upper- nor lower-case.
  EXPECT_EQ(HostPath("work\\peer.txt"), "work/peer.txt");
  PeerCreates("work/Peer.Txt");
  EXPECT_EQ(HostPath("work\\peer.txt"), "work/Peer.Txt");
  EXPECT_EQ(HostPath("WORK\\PEER.TXT"), "work/Peer.Txt");

  // A second variant that sorts first wins from the next lookup on.
  PeerCreates("work/PEER.txt");
  EXPECT_EQ(HostPath("work\\peer.txt"), "work/PEER.txt");
  ::unlink("work/PEER.txt");
  ::unlink("work/Peer.Txt");
  EXPECT_EQ(HostPath("WORK\\PEER.TXT"), "work/peer.txt");
}

TEST_F(DirNameCacheTest, ChildProcessLookupsDoNotTakeTheParentsNotices) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = ::open("work/Child.Txt", O_WRONLY | O_CREAT, 0644);
    ::close(fd);
    (void)HostPath("WORK\\OTHER.TXT");  // would read the shared notice queue
    _exit(fd >= 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(HostPath("WORK\\CHILD.TXT"), "work/Child.Txt");
}

// A watch costs a process about 20 ms as it ends: a short-lived one (posting
// one message) watches nothing, one that goes on looking names up starts.
TEST_F(DirNameCacheTest, AProcessWatchesOnlyOnceItLooksNamesUpAtLength) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int i = 0; i < 20; ++i)
      if (HostPath("WORK\\17.TXT") != "work/17.txt" || HostPath("WORK\\NEW.TXT") != "work/new.txt") _exit(2);
    if (tv::testing::DirectoriesWatched() != 0) _exit(3);
    for (int i = 0; i < 300; ++i) (void)HostPath("WORK\\N" + std::to_string(i) + ".TXT");
    _exit(tv::testing::DirectoriesWatched() > 0 ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}

TEST_F(DirNameCacheTest, DirectoryMadeAnewUnderTheSameNameIsListedAgain) {
  fs::remove_all("work");
  fs::create_directories("work");
  PeerCreates("work/Fresh.Txt");
  EXPECT_EQ(HostPath("WORK\\FRESH.TXT"), "work/Fresh.Txt");
  EXPECT_EQ(CaseFoldedNameCount("work", "17.txt"), 0u);
}

TEST_F(DirNameCacheTest, DirectoryReplacedByAnotherProgramIsFollowed) {
  EXPECT_EQ(HostPath("WORK\\17.TXT"), "work/17.txt");
  // The path's directory is learnt once; a peer then swaps another in.
  fs::create_directories("other");
  PeerCreates("other/Only.Txt");
  fs::rename("work", "old");
  fs::rename("other", "Work");
  EXPECT_EQ(HostPath("WORK\\ONLY.TXT"), "Work/Only.Txt");
  EXPECT_EQ(HostPath("work\\17.txt"), "Work/17.txt");
}

TEST_F(DirNameCacheTest, FileRenamedOverAnotherKeepsOneEntry) {
  PeerCreates("work/A.txt");
  EXPECT_EQ(HostPath("work\\a.txt"), "work/A.txt");
  PeerCreates("work/b.txt");
  fs::rename("work/b.txt", "work/A.txt");  // replaces A.txt
  EXPECT_EQ(HostPath("WORK\\A.TXT"), "work/A.txt");
  ::unlink("work/A.txt");
  EXPECT_EQ(CaseFoldedNameCount("work", "a.txt"), 0u);
  EXPECT_EQ(HostPath("WORK\\A.TXT"), "work/a.txt");
}

TEST_F(DirNameCacheTest, CountsStayTrueThroughManyCreatesAndErasures) {
  // Enough names to grow the table several times and to erase from the
  // middle of its probe runs.
  constexpr int kNames = 700;
  for (int i = 0; i < kNames; ++i) PeerCreates("work/N" + std::to_string(i) + ".txt");
  for (int i = 0; i < kNames; i += 3) ::unlink(("work/N" + std::to_string(i) + ".txt").c_str());
  for (int i = 0; i < kNames; ++i) {
    const std::size_t expected = i % 3 == 0 ? 0 : 1;
    ASSERT_EQ(CaseFoldedNameCount("work", "n" + std::to_string(i) + ".TXT"), expected) << i;
  }
  EXPECT_EQ(HostPath("WORK\\N1.TXT"), "work/N1.txt");
  EXPECT_EQ(HostPath("WORK\\N3.TXT"), "work/n3.txt");
}

// A work directory of exported files, or a Fido area of *.MSG files, holds
// names in one letter case: the cache keeps none of them.
TEST_F(DirNameCacheTest, ADirectoryOfNamesInOneLetterCaseCostsNoMemoryForThem) {
  constexpr int kNames = 20000;
  fs::create_directories("area");
  for (int i = 0; i < kNames; ++i) PeerCreates("area/" + std::to_string(i) + (i % 2 ? ".msg" : ".MSG"));
  PeerCreates("area/Mixed.Msg");
  tv::testing::ResetHeapPeak();
  EXPECT_EQ(HostPath("AREA\\NEW.MSG"), "area/new.msg");
  EXPECT_EQ(HostPath("AREA\\7.MSG"), "area/7.msg");
  EXPECT_EQ(HostPath("area\\8.msg"), "area/8.MSG");
  EXPECT_EQ(HostPath("AREA\\MIXED.MSG"), "area/Mixed.Msg");
  EXPECT_LT(tv::testing::HeapPeakSinceReset(), 64u * 1024);
}

TEST_F(DirNameCacheTest, LinkedDirectoryIsFollowedToWhereverItPointsNow) {
  fs::create_directories("x/far/one");
  fs::create_directories("x/near/one");
  PeerCreates("x/far/one/First.Txt");
  PeerCreates("x/near/one/Second.Txt");
  fs::create_directory_symlink("x/far/one", "Linked");
  EXPECT_EQ(HostPath("LINKED\\FIRST.TXT"), "Linked/First.Txt");
  // What the link leads to changes without a notice in the link's
  // directory or in the directory it led to.
  fs::rename("x/far", "x/old");
  fs::rename("x/near", "x/far");
  EXPECT_EQ(HostPath("LINKED\\SECOND.TXT"), "Linked/Second.Txt");
  EXPECT_EQ(HostPath("LINKED\\FIRST.TXT"), "Linked/first.txt");
}

}  // namespace
}  // namespace tv::platform
