// Binding, opening, creating and the consistency check of a Hudson base; the
// area lock as other processes see it.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <optional>

#include "hudson_fixture.h"
#include "msgbase/hudson/hudson_msg_base.h"
#include "platform/fault_injection.h"

namespace tv::msgbase {
namespace {

namespace fx = tv::testing::hudson_fixture;
using fx::HudsonTest;
using tv::testing::Bytes;

// Bound(n) leaves the call of OpenArea to the test, for cases where its result matters; Opened(n)
// hands back a base that is ready for use.
class HudsonAreaTest : public HudsonTest {};

TEST_F(HudsonAreaTest, OpenOnEmptyDirectoryCreatesTheFiveFilesInLowerCase) {
  std::filesystem::create_directory("msgbase");
  auto base = Opened(1);

  for (const char* name : {"msghdr.bbs", "msgidx.bbs", "msgtoidx.bbs", "msgtxt.bbs"}) {
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::path("msgbase") / name)) << name;
    EXPECT_EQ(std::filesystem::file_size(std::filesystem::path("msgbase") / name), 0u) << name;
  }
  // The info record is 406 bytes of little-endian words. The tests below rely on the highest
  // number at offset 2 and the message count at offset 4.
  Bytes expected(406, 0);
  expected[0] = 1;  // lowNumber 1, every other word 0
  EXPECT_EQ(tv::testing::ReadBytes("msgbase/msginfo.bbs"), expected);
  EXPECT_EQ(base->MessageCount(), 0);
  EXPECT_EQ(base->HighestNumber(), 0);
  base->ScanFrom(1);
  EXPECT_FALSE(base->ScanFound());
}

TEST_F(HudsonAreaTest, BoardNumberOutsideOneTo200IsRefusedAndNothingIsCreated) {
  std::filesystem::create_directory("msgbase");
  // The first three characters are the board number and the rest is the directory. 0 and 201 lie
  // just outside the range, and blanks or letters give no valid number.
  for (const char* area : {"000MSGBASE\\", "201MSGBASE\\", "   MSGBASE\\", "ABCMSGBASE\\"}) {
    HudsonMsgBase base;
    base.BindArea(area);
    EXPECT_EQ(base.OpenArea(), kHudsonBadBoard) << area;
  }
  // The board is checked before any file is created, so a refused designation leaves the directory
  // empty.
  EXPECT_TRUE(std::filesystem::is_empty("msgbase"));
  for (int board : {1, 200}) {
    HudsonMsgBase base;
    base.BindArea(AreaText(board));
    EXPECT_EQ(base.OpenArea(), 0) << board;
  }
}

TEST_F(HudsonAreaTest, BoardTextWithBlanksAndDirectoryWithoutBackslash) {
  fx::Base files;
  files.Add({.number = 7, .board = 5});
  files.Write();
  HudsonMsgBase base;
  // The three-character board field is " 5 ", so blanks may stand on either side of the digit. The
  // message lies on board 5, and finding it shows that the number was read correctly.
  base.BindArea(" 5 MSGBASE");
  ASSERT_EQ(base.OpenArea(), 0);
  base.ScanFrom(1);
  ASSERT_TRUE(base.ScanFound());
  base.LoadHeader();
  EXPECT_EQ(base.MessageNumber(), 7);
}

// The factory upper-cases the whole designation; the directory is found in
// whatever case it has on the disk.
TEST_F(HudsonAreaTest, UpperCasedAbsoluteDesignationFindsTheLowerCaseDirectory) {
  fx::Base files;
  files.Add({.number = 3, .board = 1});
  files.Write();
  std::string area = "001" + std::filesystem::absolute("msgbase").string() + "/";
  // The whole path changes case, including the directories above msgbase, so each level has to be
  // matched without regard to case. The cast is needed because toupper is undefined for negative
  // char values.
  for (char& c : area) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  HudsonMsgBase base;
  base.BindArea(area);
  ASSERT_EQ(base.OpenArea(), 0);
  base.ScanFrom(1);
  ASSERT_TRUE(base.ScanFound());
  base.LoadHeader();
  EXPECT_EQ(base.MessageNumber(), 3);
}

TEST_F(HudsonAreaTest, InconsistentFilesAreRefused) {
  struct Case {
    const char* what;
    void (*spoil)(fx::Base&);
    const char* missing;
  };
  // The files must agree in record count: with two messages, an index cut by 3 bytes or an
  // addressee file grown by 36 no longer matches the headers. The info file of 405 bytes is one
  // short of its record.
  const Case cases[] = {
      {"index one record short", [](fx::Base& b) { b.index().resize(b.index().size() - 3); }, nullptr},
      {"addressee file one record long", [](fx::Base& b) { b.toIndex().resize(b.toIndex().size() + 36); }, nullptr},
      {"info record too short", [](fx::Base& b) { b.info().resize(405); }, nullptr},
      {"text file missing", [](fx::Base&) {}, "MSGTXT.BBS"},
      {"info file missing", [](fx::Base&) {}, "MSGINFO.BBS"},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty place, so files spoiled by the case before cannot affect it.
    std::filesystem::remove_all("msgbase");
    fx::Base files;
    files.Add({.number = 1});
    files.Add({.number = 2});
    c.spoil(files);
    files.Write();
    if (c.missing) std::filesystem::remove(fx::Base::Path(c.missing));
    HudsonMsgBase base;
    base.BindArea(AreaText(1));
    EXPECT_EQ(base.OpenArea(), kHudsonInconsistent) << c.what;
  }
}

// New files are made only where none exist. A lone header file of one 187-byte record is refused,
// and the directory still holds one entry afterwards, so the other four were not added beside it.
TEST_F(HudsonAreaTest, OnlyAHeaderFileIsInconsistentAndLeftAlone) {
  std::filesystem::create_directory("msgbase");
  tv::testing::WriteBytes("msgbase/MSGHDR.BBS", Bytes(187, 0));
  auto base = Bound(1);
  EXPECT_EQ(base->OpenArea(), kHudsonInconsistent);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("msgbase"), {}), 1);
}

// Opening creates missing files but not the directory that should hold them.
TEST_F(HudsonAreaTest, OpenFailsWhenTheDirectoryIsMissing) {
  auto base = Bound(1);
  EXPECT_NE(base->OpenArea(), 0);
}

TEST_F(HudsonAreaTest, MessageCountIsReadAfreshFromTheInfoFile) {
  fx::Base files;
  files.Add({.number = 1});
  files.Add({.number = 2});
  files.Write();
  auto base = Opened(1);
  EXPECT_EQ(base->MessageCount(), 2);
  EXPECT_EQ(base->HighestNumber(), 2);

  Bytes info = fx::ReadBaseFile("MSGINFO.BBS");
  // The count is changed on disk behind the open base. Getting 17 back with two messages stored
  // shows that the value is neither cached nor counted from the headers.
  fx::PutWord(info, 4, 17);
  tv::testing::WriteBytes(fx::BaseFilePath("MSGINFO.BBS"), info);
  EXPECT_EQ(base->MessageCount(), 17);
}

// The record fills bytes 0 to 405, so the locked bytes lie just past its end. Holding them keeps
// other lockers out without blocking reads of the counters, which is why byte 405 must stay free.
TEST_F(HudsonAreaTest, LockAreaHoldsBothBytes406And407AgainstOtherProcesses) {
  std::filesystem::create_directory("msgbase");
  auto base = Opened(1);
  const auto info = fx::BaseFilePath("MSGINFO.BBS");
  EXPECT_FALSE(fx::ClassicLockRefused(info, 406));
  EXPECT_FALSE(fx::ClassicLockRefused(info, 407));

  ASSERT_TRUE(base->LockArea());
  // Locks do not nest: a second call succeeds without adding a level, and the single unlock below
  // releases both bytes.
  EXPECT_TRUE(base->LockArea());  // already held
  EXPECT_TRUE(fx::ClassicLockRefused(info, 406));
  EXPECT_TRUE(fx::ClassicLockRefused(info, 407));
  EXPECT_FALSE(fx::ClassicLockRefused(info, 405));

  ASSERT_TRUE(base->UnlockArea());
  EXPECT_FALSE(fx::ClassicLockRefused(info, 406));
  EXPECT_FALSE(fx::ClassicLockRefused(info, 407));
}

TEST_F(HudsonAreaTest, LockRereadsTheCountersAndUnlockWritesThemBack) {
  fx::Base files;
  files.Add({.number = 1});
  files.Write();
  auto base = Opened(1);

  Bytes info = fx::ReadBaseFile("MSGINFO.BBS");
  fx::PutWord(info, 2, 40);  // another program saved messages meanwhile
  tv::testing::WriteBytes(fx::BaseFilePath("MSGINFO.BBS"), info);
  // Unlike the message count, the highest number comes from the copy in memory, which stays at 1
  // until the lock is taken and the record is read again.
  EXPECT_EQ(base->HighestNumber(), 1);
  ASSERT_TRUE(base->LockArea());
  EXPECT_EQ(base->HighestNumber(), 40);

  // This write ignores the lock, and the unlock replaces 41 with the 40 held in memory. Counters
  // changed on disk while the area is locked are therefore lost, so a program must hold the lock
  // before it updates them.
  fx::PutWord(info, 2, 41);
  tv::testing::WriteBytes(fx::BaseFilePath("MSGINFO.BBS"), info);
  ASSERT_TRUE(base->UnlockArea());
  EXPECT_EQ(fx::WordAt(fx::ReadBaseFile("MSGINFO.BBS"), 2), 40);  // the locked copy written back
}

TEST_F(HudsonAreaTest, LockRefusedByThePlatformIsReported) {
  std::filesystem::create_directory("msgbase");
  auto base = Opened(1);
  // Only lock operations fail; returning nullopt lets all other file operations run normally.
  platform::SetFaultHook([](platform::FileOp op) -> std::optional<platform::DosError> {
    if (op == platform::FileOp::Lock) return platform::kAccessDenied;
    return std::nullopt;
  });
  // EXPECT carries on after a failure, so the hook is still removed on the next line; an ASSERT
  // would leave the test with it installed.
  EXPECT_FALSE(base->LockArea());
  platform::SetFaultHook(nullptr);
  EXPECT_TRUE(base->LockArea());
}

}  // namespace
}  // namespace tv::msgbase
