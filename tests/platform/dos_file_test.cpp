/*
 * Checks DosFile and the free functions that rename, erase and create files, against real files in
 * a temporary directory. Names are mostly given in DOS spelling and the outcome is read back under
 * the host name, so the case-blind lookup is exercised as well. A failure is returned and also
 * left as the pending I/O result, which tests take to check it or to clear it. Sharing modes and
 * byte-range locks are tried between several handles and against other processes, and a fault hook
 * stands in for system errors.
 */
#include "platform/dos_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/fault_injection.h"
#include "support/lock_holder.h"
#include "support/temp_dir.h"

namespace tv::platform {
namespace {

namespace fs = std::filesystem;
using tv::testing::ClassicLockPossibleElsewhere;
using tv::testing::LockHolder;
using tv::testing::ReadText;
using tv::testing::WriteText;

// Gives each test its temporary directory and undoes the state that would outlast it: the fault
// hook and the pending result.
class DosFileTest : public tv::testing::TempDirTest {
 protected:
  void TearDown() override {
    // A hook may refer to locals of the test body, which are gone by now, so it is removed before
    // anything else here can touch a file.
    SetFaultHook(nullptr);
    TakeIoResult();
    TempDirTest::TearDown();
  }
};

TEST_F(DosFileTest, OpenReportsDosErrors) {
  fs::create_directory("dir");
  struct Case {
    const char* name;
    std::uint8_t mode;
    DosError expected;
  };
  // A plain POSIX open of a directory succeeds for reading and fails for writing, so both modes
  // are tried: each must be refused with the same error.
  const Case cases[] = {
      {"MISSING.DAT", kReadOnlyDenyNone, kFileNotFound},
      {"NODIR\\MISSING.DAT", kReadWriteDenyNone, kPathNotFound},
      {"DIR", kReadOnlyDenyNone, kAccessDenied},
      {"DIR", kReadWriteDenyNone, kAccessDenied},
  };
  for (const Case& c : cases) {
    DosFile file;
    EXPECT_EQ(file.Open(c.name, c.mode), c.expected) << c.name;
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(TakeIoResult(), c.expected) << "the failure is left pending";
    EXPECT_EQ(TakeIoResult(), kOk) << "taking it clears it";
  }
}

// A link, FIFO or directory that another user put at a name: each way of
// opening gives a regular file or a refusal, never a wait for the other end
// of a FIFO, and nothing is ever made or written through a link.
TEST_F(DosFileTest, OnlyARegularFileIsEverOpenedAndNothingIsCreatedThroughALink) {
  fs::create_directory("elsewhere");
  WriteText("elsewhere/target.dat", "kept");
  // The target does not exist, so an open that creates through the link would make
  // elsewhere/missing.dat, which is checked for at the end.
  fs::create_symlink(fs::current_path() / "elsewhere/missing.dat", "dangling.dat");
  fs::create_symlink(fs::current_path() / "elsewhere/target.dat", "linked.dat");
  ASSERT_EQ(mkfifo("fifo.dat", 0666), 0);
  fs::create_directory("dir.dat");
  using Opening = std::function<DosError(DosFile&, const char*)>;
  // The openings run in this order on the same entries, and each must leave them usable for the
  // next one. The position in this list is also the index into a case's expected results.
  const std::vector<std::pair<std::string, Opening>> openings = {
      {"Open read-only", [](DosFile& f, const char* n) { return f.Open(n, kReadOnlyDenyNone); }},
      {"Open", [](DosFile& f, const char* n) { return f.Open(n, kReadWriteDenyNone); }},
      {"OpenOrCreate", [](DosFile& f, const char* n) { return f.OpenOrCreate(n); }},
      {"Open refusing links", [](DosFile& f, const char* n) { return f.Open(n, kReadOnlyDenyNone, Links::kRefuse); }},
      {"OpenOrCreate refusing links",
       [](DosFile& f, const char* n) { return f.OpenOrCreate(n, kReadWriteDenyNone, Links::kRefuse); }},
      {"Create refusing links",
       [](DosFile& f, const char* n) { return f.Create(n, kReadWriteDenyNone, Links::kRefuse); }},
      {"CreateNew", [](DosFile& f, const char* n) { return f.CreateNew(n); }},
      {"Create", [](DosFile& f, const char* n) { return f.Create(n); }},  // last: it empties the linked file
  };
  struct Case {
    const char* name;
    std::vector<DosError> expected;  // one per opening
  };
  constexpr DosError ok = kOk, denied = kAccessDenied, exists = kFileExists;
  // CreateNew answers kFileExists in each row, as the name itself is taken whatever it leads to.
  // For linked.dat the openings that follow links succeed and the three given Links::kRefuse are
  // denied.
  const Case cases[] = {
      {"DANGLING.DAT", {denied, denied, denied, denied, denied, denied, exists, denied}},
      {"LINKED.DAT", {ok, ok, ok, denied, denied, denied, exists, ok}},
      {"FIFO.DAT", {denied, denied, denied, denied, denied, denied, exists, denied}},
      {"DIR.DAT", {denied, denied, denied, denied, denied, denied, exists, denied}},
  };
  for (const Case& c : cases) {
    for (std::size_t i = 0; i < openings.size(); ++i) {
      // A new object for each attempt, so no handle from the previous opening is still held.
      DosFile file;
      const DosError result = openings[i].second(file, c.name);
      EXPECT_EQ(result, c.expected[i]) << c.name << ": " << openings[i].first;
      EXPECT_EQ(file.IsOpen(), result == kOk) << c.name << ": " << openings[i].first;
      // Taking the result also clears it, so a refusal cannot be mistaken for the outcome of the
      // next opening.
      EXPECT_EQ(TakeIoResult(), result) << c.name << ": " << openings[i].first;
    }
  }
  EXPECT_FALSE(fs::exists("elsewhere/missing.dat"));
  // The entries themselves must survive: a create that replaced the link or the FIFO with a
  // regular file would change these types.
  EXPECT_EQ(fs::symlink_status("dangling.dat").type(), fs::file_type::symlink);
  EXPECT_EQ(fs::symlink_status("linked.dat").type(), fs::file_type::symlink);
  EXPECT_EQ(fs::symlink_status("fifo.dat").type(), fs::file_type::fifo);
  EXPECT_EQ(ReadText("elsewhere/target.dat"), "") << "Create follows a link to a regular file only";
}

TEST_F(DosFileTest, TransfersBlocksAtItsOwnPosition) {
  DosFile file;
  ASSERT_EQ(file.Create("DATA.BIN"), kOk);
  ASSERT_EQ(file.Write("hello", 5), kOk);
  EXPECT_EQ(file.Position(), 5);
  ASSERT_EQ(file.Seek(8), kOk);  // past the end: the gap reads as zeros
  ASSERT_EQ(file.Write("XY", 2), kOk);
  std::int64_t size = 0;
  ASSERT_EQ(file.Size(size), kOk);
  EXPECT_EQ(size, 10);

  // From 3 the ten-byte file has seven bytes left: "lo", three zeros for the gap at 5 to 7, and
  // "XY". The read asks for 16 and gets 7.
  ASSERT_EQ(file.Seek(3), kOk);
  char buffer[16] = {};
  std::size_t got = 0;
  ASSERT_EQ(file.Read(buffer, sizeof buffer, got), kOk);  // short read at the end is a success
  EXPECT_EQ(got, 7u);
  // The length is given because the expected text holds zero bytes, at which a plain C string
  // would end.
  EXPECT_EQ(std::string(buffer, got), std::string("lo\0\0\0XY", 7));
  EXPECT_EQ(file.Position(), 10);
  // At the end of the file a read is still kOk; only the count of 0 tells the caller that nothing
  // is left.
  ASSERT_EQ(file.Read(buffer, 4, got), kOk);
  EXPECT_EQ(got, 0u);

  // The cut is at the length given, not at the position, which is 10 here.
  ASSERT_EQ(file.Truncate(4), kOk);
  ASSERT_EQ(file.Commit(), kOk);
  ASSERT_EQ(file.Close(), kOk);
  EXPECT_EQ(ReadText("data.bin"), "hell");
  // A second close is reported as an error and does no harm to the object.
  EXPECT_EQ(file.Close(), kFileNotOpen);
}

TEST_F(DosFileTest, AScratchFileHoldsDataWithoutEverTakingAName) {
  fs::create_directory("work");
  DosFile scratch;
  ASSERT_EQ(scratch.CreateScratch("WORK\\"), kOk);
  ASSERT_EQ(scratch.Write("kept for the run", 16), kOk);
  // The directory is looked at while the file is open and holds data, so a file that is merely
  // deleted on closing would fail here.
  EXPECT_TRUE(fs::is_empty("work"));
  // Position 5 skips "kept ", leaving 11 of the 16 bytes.
  ASSERT_EQ(scratch.Seek(5), kOk);
  char buffer[16] = {};
  std::size_t got = 0;
  ASSERT_EQ(scratch.Read(buffer, sizeof buffer, got), kOk);
  EXPECT_EQ(std::string(buffer, got), "for the run");
  ASSERT_EQ(scratch.Close(), kOk);
  EXPECT_TRUE(fs::is_empty("work"));
  EXPECT_EQ(scratch.CreateScratch("MISSING\\"), kPathNotFound);
  EXPECT_EQ(TakeIoResult(), kPathNotFound);
}

// The temporary directory is $TMPDIR's: a scratch file made there shows
// nothing, and a directory that is missing is error 3.
TEST_F(DosFileTest, ScratchFilesForTheTemporaryDirectoryGoToTmpdir) {
  fs::create_directory("tmp");
  const char* saved = std::getenv("TMPDIR");
  // Kept as a copy, since changing TMPDIR may invalidate the pointer. The pointer itself is used
  // later only to tell unset from empty.
  const std::string had = saved != nullptr ? saved : "";
  setenv("TMPDIR", (Dir() / "tmp").c_str(), 1);
  DosFile scratch;
  ASSERT_EQ(scratch.CreateScratch(TemporaryDirectory()), kOk);
  ASSERT_EQ(scratch.Write("scratch bytes", 13), kOk);
  EXPECT_TRUE(fs::is_empty("tmp"));
  // TemporaryDirectory must look at TMPDIR on each call: a value remembered from the first call
  // would make the next scratch file succeed.
  setenv("TMPDIR", (Dir() / "missing").c_str(), 1);
  DosFile elsewhere;
  EXPECT_EQ(elsewhere.CreateScratch(TemporaryDirectory()), kPathNotFound);
  if (saved != nullptr) setenv("TMPDIR", had.c_str(), 1);
  else unsetenv("TMPDIR");
}

TEST_F(DosFileTest, ReadOnlyOpenRefusesWrites) {
  WriteText("ro.dat", "abc");
  DosFile file;
  ASSERT_EQ(file.Open("RO.DAT", kReadOnlyDenyNone), kOk);
  // The open succeeded, so the refusal comes with the write, and the file keeps its text.
  EXPECT_EQ(file.Write("x", 1), kAccessDenied);
  EXPECT_EQ(ReadText("ro.dat"), "abc");
}

TEST_F(DosFileTest, DenyWriteExcludesOtherWriters) {
  WriteText("txt.dat", "text");
  struct Case {
    std::uint8_t first;
    std::uint8_t second;
    DosError expected;
  };
  // In these rows two opens clash when both may write and at least one denies writing, whichever
  // came first. A read-only open gets along with either kind of writer.
  const Case cases[] = {
      {kReadWriteDenyWrite, kReadWriteDenyWrite, kAccessDenied},
      {kReadWriteDenyWrite, kReadWriteDenyNone, kAccessDenied},
      {kReadWriteDenyWrite, kReadOnlyDenyNone, kOk},
      {kReadWriteDenyNone, kReadWriteDenyWrite, kAccessDenied},
      {kReadWriteDenyNone, kReadWriteDenyNone, kOk},
      {kReadOnlyDenyNone, kReadWriteDenyWrite, kOk},
  };
  for (const Case& c : cases) {
    DosFile first, second;
    ASSERT_EQ(first.Open("TXT.DAT", c.first), kOk);
    EXPECT_EQ(second.Open("TXT.DAT", c.second), c.expected) << int(c.first) << " then " << int(c.second);
    // Both are closed, so the reopening below meets no other handle; it shows that the denial ends
    // with the handle that made it.
    second.Close();
    first.Close();
    EXPECT_EQ(second.Open("TXT.DAT", c.second), kOk) << "free again once the first is closed";
  }
  TakeIoResult();
}

TEST_F(DosFileTest, OpeningRemembersSizeAndIdentityOfThatMoment) {
  WriteText("grow.dat", "0123456789");
  DosFile reader, writer;
  ASSERT_EQ(reader.Open("GROW.DAT", kReadOnlyDenyNone), kOk);
  ASSERT_EQ(writer.Open("grow.dat", kReadWriteDenyNone), kOk);
  ASSERT_EQ(writer.Seek(10), kOk);
  ASSERT_EQ(writer.Write("abc", 3), kOk);
  std::int64_t size = 0;
  // Size asks the file now and sees the writer's 10 + 3 bytes, while SizeWhenOpened keeps the 10
  // from the reader's open.
  ASSERT_EQ(reader.Size(size), kOk);
  EXPECT_EQ(size, 13);
  EXPECT_EQ(reader.SizeWhenOpened(), 10);

  // The handle keeps its file when the name is given to another.
  FileIdentity before, after, named;
  ASSERT_EQ(reader.Identity(before), kOk);
  ASSERT_EQ(EraseFile("GROW.DAT"), kOk);
  // The reader still holds the erased file, so the system cannot give its inode number to this new
  // one, and the identities are sure to differ.
  WriteText("grow.dat", "new");
  ASSERT_EQ(reader.Identity(after), kOk);
  ASSERT_EQ(IdentityOf("grow.dat", named), kOk);
  EXPECT_EQ(before, after);
  EXPECT_NE(after, named);

  DosFile created;
  ASSERT_EQ(created.Create("GROW.DAT"), kOk);  // truncates the new one
  EXPECT_EQ(created.SizeWhenOpened(), 0);
}

TEST_F(DosFileTest, CreateDoesNotTruncateAFileHeldDenyWrite) {
  WriteText("txt.dat", "text");
  DosFile holder, creator;
  ASSERT_EQ(holder.Open("TXT.DAT", kReadWriteDenyWrite), kOk);
  // The sharing check has to come before the truncation; otherwise the refused create would
  // already have emptied the holder's file.
  EXPECT_EQ(creator.Create("TXT.DAT"), kAccessDenied);
  EXPECT_EQ(ReadText("txt.dat"), "text");
}

TEST_F(DosFileTest, LockRefusedWhileAnotherProcessHoldsTheRange) {
  WriteText("msginfo.bbs", std::string(500, '\0'));
  // Both kinds of fcntl lock are held by the other process in turn, as either must keep our handle
  // out.
  for (int command : {F_OFD_SETLK, F_SETLK}) {
    SCOPED_TRACE(command == F_SETLK ? "classic lock" : "open-file-description lock");
    DosFile file;
    ASSERT_EQ(file.Open("MSGINFO.BBS", kReadWriteDenyNone), kOk);
    {
      // The holder has bytes 400 to 409. Byte 406 lies inside, 395 to 400 overlaps by one byte,
      // and 410 to 414 begins just behind, so only the last can be locked.
      LockHolder holder("msginfo.bbs", 400, 10, command);
      ASSERT_TRUE(holder.Locked());
      EXPECT_EQ(file.Lock(406, 1), kLockViolation);
      EXPECT_EQ(file.Lock(395, 6), kLockViolation);
      EXPECT_EQ(file.Lock(410, 5), kOk);
      EXPECT_EQ(file.Unlock(410, 5), kOk);
    }
    // The holder is gone at the end of its block, and the range that was refused is free again.
    EXPECT_EQ(file.Lock(406, 1), kOk);
    EXPECT_EQ(file.Unlock(406, 1), kOk);
  }
}

TEST_F(DosFileTest, OurLockKeepsOtherProcessesAndOtherHandlesOut) {
  WriteText("area.sqd", std::string(64, '\0'));
  DosFile file, other;
  ASSERT_EQ(file.Open("AREA.SQD", kReadWriteDenyNone), kOk);
  ASSERT_EQ(other.Open("area.sqd", kReadOnlyDenyNone), kOk);
  ASSERT_EQ(file.Lock(0, 1), kOk);
  EXPECT_FALSE(ClassicLockPossibleElsewhere("area.sqd", 0, 1));
  EXPECT_EQ(other.Lock(0, 1), kLockViolation) << "a second open of the file is a second locker";
  EXPECT_TRUE(ClassicLockPossibleElsewhere("area.sqd", 1, 1));

  DosFile third;
  ASSERT_EQ(third.Open("AREA.SQD", kReadWriteDenyNone), kOk);
  // Classic fcntl locks belong to the process and are dropped when it closes any descriptor of the
  // file; this lock must belong to the open handle instead.
  third.Close();  // closing another descriptor of the file keeps our lock
  EXPECT_FALSE(ClassicLockPossibleElsewhere("area.sqd", 0, 1));

  ASSERT_EQ(file.Unlock(0, 1), kOk);
  EXPECT_TRUE(ClassicLockPossibleElsewhere("area.sqd", 0, 1));
}

TEST_F(DosFileTest, RenameNeverReplacesAnExistingFile) {
  WriteText("a.txt", "A");
  WriteText("B.TXT", "B");
  // The target is spelt in another case than the existing B.TXT but still counts as taken. The
  // refusal leaves both files as they were.
  EXPECT_EQ(RenameFile("A.TXT", "b.txt"), kAccessDenied);
  EXPECT_EQ(ReadText("a.txt"), "A");
  EXPECT_EQ(ReadText("B.TXT"), "B");

  EXPECT_EQ(RenameFile("A.TXT", "NEW.TXT"), kOk);
  EXPECT_FALSE(fs::exists("a.txt"));
  EXPECT_EQ(ReadText("new.txt"), "A");

  // The source has moved by now, so its old name is missing. In the next call the source exists
  // and the target's directory does not, which gives the path error.
  EXPECT_EQ(RenameFile("A.TXT", "OTHER.TXT"), kFileNotFound);
  EXPECT_EQ(RenameFile("NEW.TXT", "NODIR\\NEW.TXT"), kPathNotFound);
  TakeIoResult();
}

TEST_F(DosFileTest, EraseRemovesTheFileInAnyCase) {
  WriteText("Rared.Tmp", "x");
  EXPECT_EQ(EraseFile("RARED.TMP"), kOk);
  EXPECT_FALSE(fs::exists("Rared.Tmp"));
  EXPECT_EQ(EraseFile("RARED.TMP"), kFileNotFound);
  EXPECT_EQ(TakeIoResult(), kFileNotFound);
}

TEST_F(DosFileTest, CreateUniqueFileMakesDistinctNewFiles) {
  fs::create_directory("area");
  std::string first, second;
  ASSERT_EQ(CreateUniqueFile("AREA\\", first), kOk);
  // The directory may be given with or without its final backslash; the name handed back has one
  // either way and keeps the caller's spelling.
  ASSERT_EQ(CreateUniqueFile("AREA", second), kOk);
  EXPECT_EQ(first.rfind("AREA\\", 0), 0u) << first;
  EXPECT_EQ(second.rfind("AREA\\", 0), 0u) << second;
  EXPECT_NE(first, second);
  EXPECT_EQ(std::distance(fs::directory_iterator("area"), fs::directory_iterator()), 2);
  DosFile file;
  EXPECT_EQ(file.Open(first, kReadOnlyDenyNone), kOk);
  std::string none;
  EXPECT_EQ(CreateUniqueFile("NOWHERE\\", none), kPathNotFound);
  // On failure the output name stays empty.
  EXPECT_EQ(none, "");
}

TEST_F(DosFileTest, FaultHookAnswersInsteadOfTheSystem) {
  WriteText("f.dat", "data");
  std::map<FileOp, int> attempts;
  // Counts each operation, then answers with an error for reads and locks; an empty optional lets
  // the real operation run.
  SetFaultHook([&](FileOp op) -> std::optional<DosError> {
    ++attempts[op];
    if (op == FileOp::Read) return kAccessDenied;
    if (op == FileOp::Lock) return kLockViolation;
    return std::nullopt;
  });
  DosFile file;
  ASSERT_EQ(file.Open("F.DAT", kReadWriteDenyNone), kOk);
  char buffer[4];
  // A value no read of 4 bytes could give, so the 0 below shows that a failed read sets the count.
  std::size_t got = 9;
  EXPECT_EQ(file.Read(buffer, 4, got), kAccessDenied);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(file.Position(), 0);
  EXPECT_EQ(file.Lock(0, 1), kLockViolation);
  EXPECT_EQ(file.Write("x", 1), kOk);
  // One attempt each: a failed read or a refused lock is not tried again.
  EXPECT_EQ(attempts[FileOp::Open], 1);
  EXPECT_EQ(attempts[FileOp::Read], 1);
  EXPECT_EQ(attempts[FileOp::Lock], 1);
  EXPECT_EQ(attempts[FileOp::Write], 1);
  EXPECT_EQ(attempts[FileOp::Create], 0);
}

}  // namespace
}  // namespace tv::platform

namespace tv::platform {
namespace {

class DosFileCreateNewTest : public tv::testing::TempDirTest {};

TEST_F(DosFileCreateNewTest, CreatesALowerCaseNameAndNeverTouchesAnExistingFile) {
  DosFile file;
  ASSERT_EQ(file.CreateNew("NEW.BAT"), kOk);
  ASSERT_EQ(file.Write("ab", 2), kOk);
  file.Close();
  EXPECT_EQ(tv::testing::ReadText("new.bat"), "ab");
  // The existing new.bat is found despite the different case. The refusal must leave the object
  // closed and the file's two bytes in place.
  EXPECT_EQ(file.CreateNew("New.Bat"), kFileExists);
  EXPECT_EQ(TakeIoResult(), kFileExists);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(tv::testing::ReadText("new.bat"), "ab");
  EXPECT_EQ(file.CreateNew("nodir/x.bat"), kPathNotFound);
  TakeIoResult();
}

}  // namespace
}  // namespace tv::platform
