// Scans of a board in number order (chunks of 250 index entries, the
// threshold), backwards, with deletions in between, and by addressee.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "hudson_fixture.h"
#include "msgbase/hudson/hudson_msg_base.h"
#include "platform/fault_injection.h"

namespace tv::msgbase {
namespace {

namespace fx = tv::testing::hudson_fixture;
using fx::HudsonTest;
using tv::testing::Bytes;

// Drives the scans of a Hudson base through files that the fixture writes, then checks the visited
// numbers and the bytes left on disk. A board scan runs as ScanFrom, then ScanFound before each
// use and ScanNext or ScanPrevious to move, while LoadHeader fetches the record the scan stands
// on. Deletion works on the current position and changes the index, addressee, header and counter
// files together under a lock. Fault hooks and a second lock holder bring about the refusals.
class HudsonScanTest : public HudsonTest {
 protected:
  static std::vector<int> Forward(MsgBase& base, int from) {
    std::vector<int> numbers;
    for (base.ScanFrom(from); base.ScanFound(); base.ScanNext()) {
      base.LoadHeader();
      numbers.push_back(base.MessageNumber());
    }
    return numbers;
  }
};

TEST_F(HudsonScanTest, ScanTakesTheBoardsEntriesAboveTheThresholdInFileOrder) {
  fx::Base files;
  // The numbers step back from 5 to 4 on purpose. A scan visits rising numbers only, so 4 is left
  // out of the scan from 1 and also of the scan from 3, although it is above that start.
  for (int n : {1, 2, 5, 4}) {
    files.Add({.number = static_cast<std::uint16_t>(n), .board = 3});
    files.Add({.number = static_cast<std::uint16_t>(n + 100), .board = 4});
  }
  files.Add({.number = 9, .board = 3, .indexNumber = 0xFFFF});  // deleted entry
  files.Write();
  auto base = Opened(3);

  EXPECT_EQ(Forward(*base, 1), (std::vector<int>{1, 2, 5}));
  EXPECT_EQ(Forward(*base, 3), (std::vector<int>{5}));
  // The deleted entry carries 0xFFFF, which is higher than 6, and still must not be taken for a
  // message.
  EXPECT_EQ(Forward(*base, 6), (std::vector<int>{}));
  // The threshold is one below the start and wraps in 16 bits from 0 to 65535, which no number
  // exceeds. A walk over the whole board therefore starts at 1.
  EXPECT_EQ(Forward(*base, 0), (std::vector<int>{}));  // threshold 65535
}

TEST_F(HudsonScanTest, ScanFromStandsOnTheHeaderRecordItFound) {
  fx::Base files;
  files.Add({.number = 1, .board = 2});
  files.Add({.number = 2, .board = 1});
  files.Add({.number = 3, .board = 2});
  files.Write();
  auto base = Opened(2);
  // Message 2 belongs to board 1, so the scan of board 2 goes on to message 3. Positions count
  // header records of the whole base from 0, which makes that record 2.
  base->ScanFrom(2);
  ASSERT_TRUE(base->ScanFound());
  EXPECT_EQ(base->CurrentPosition(), 2);
  base->GoToPosition(0);
  base->LoadHeader();
  EXPECT_EQ(base->MessageNumber(), 1);
}

TEST_F(HudsonScanTest, ScanCrossesIndexChunksAndScanPreviousWalksBack) {
  fx::Base files;
  for (int n = 1; n <= 600; ++n) {
    files.Add({.number = static_cast<std::uint16_t>(2 * n), .board = 7, .text = "x\r"});
    // Every third message is followed by one of board 8. That gives 800 index entries, so the scan
    // needs four chunks of 250 and has to skip foreign entries in each.
    if (n % 3 == 0) files.Add({.number = static_cast<std::uint16_t>(2 * n + 1), .board = 8, .text = "y\r"});
  }
  files.Write();
  auto base = Opened(7);

  const std::vector<int> all = Forward(*base, 1);
  ASSERT_EQ(all.size(), 600u);
  for (int n = 1; n <= 600; ++n) ASSERT_EQ(all[n - 1], 2 * n);
  // No message of board 7 has the number 999; the scan starts at the next higher one.
  EXPECT_EQ(Forward(*base, 999)[0], 1000);

  // 1200 is the last message of the board, so the walk back crosses every chunk border in the
  // other direction.
  base->ScanFrom(1200);
  ASSERT_TRUE(base->ScanFound());
  std::vector<int> back;
  for (; base->ScanFound(); base->ScanPrevious()) {
    base->LoadHeader();
    back.push_back(base->MessageNumber());
  }
  ASSERT_EQ(back.size(), 600u);
  for (int n = 600; n >= 1; --n) ASSERT_EQ(back[600 - n], 2 * n);
}

TEST_F(HudsonScanTest, ScanPreviousAfterTheScanRanOutReturnsToTheLastMessage) {
  fx::Base files;
  files.Add({.number = 1, .board = 1});
  files.Add({.number = 2, .board = 1});
  files.Add({.number = 3, .board = 2});
  files.Write();
  auto base = Opened(1);
  base->ScanFrom(2);
  base->ScanNext();
  ASSERT_FALSE(base->ScanFound());
  // The scan found message 2 and then ran out. One step back lands on message 1, not on 2 again,
  // and the threshold does not hold it back.
  base->ScanPrevious();
  ASSERT_TRUE(base->ScanFound());
  base->LoadHeader();
  EXPECT_EQ(base->MessageNumber(), 1);  // below the threshold 2
  base->ScanPrevious();
  EXPECT_FALSE(base->ScanFound());
}

TEST_F(HudsonScanTest, DeletingEachMessageMidScanVisitsEveryMessageOnce) {
  fx::Base files;
  std::vector<std::size_t> otherRecords;
  // With the 5 messages of board 9 there are 265 index entries, so the deletions go on past the
  // first chunk of 250.
  for (int n = 1; n <= 260; ++n) {
    files.Add({.number = static_cast<std::uint16_t>(n), .board = 2, .to = "Fax Person"});
    if (n % 50 == 0) otherRecords.push_back(files.Add({.number = static_cast<std::uint16_t>(1000 + n), .board = 9}));
  }
  files.Write();
  const Bytes infoBefore = fx::ReadBaseFile("MSGINFO.BBS");
  const Bytes indexBefore = fx::ReadBaseFile("MSGIDX.BBS");
  const Bytes headersBefore = fx::ReadBaseFile("MSGHDR.BBS");
  auto base = Opened(2);

  std::vector<int> seen;
  for (base->ScanFrom(1); base->ScanFound(); base->ScanNext()) {
    base->LoadHeader();
    seen.push_back(base->MessageNumber());
    // Deleting overwrites the index entry the scan stands on with 0xFFFF. ScanNext must still find
    // its way from there, without skipping or repeating a message.
    ASSERT_EQ(base->DeleteMessage(), 0);
  }
  ASSERT_EQ(seen.size(), 260u);
  for (int n = 1; n <= 260; ++n) EXPECT_EQ(seen[n - 1], n);

  const Bytes index = fx::ReadBaseFile("MSGIDX.BBS");
  const Bytes to = fx::ReadBaseFile("MSGTOIDX.BBS");
  const Bytes headers = fx::ReadBaseFile("MSGHDR.BBS");
  // Record r is the same message in all three files: 3 bytes in the index, 36 in the addressee
  // list and 187 in the header file.
  for (std::size_t r = 0; r < index.size() / 3; ++r) {
    const bool other = index[r * 3 + 2] == 9;
    if (other) {
      EXPECT_TRUE(std::equal(index.begin() + r * 3, index.begin() + r * 3 + 3, indexBefore.begin() + r * 3));
      EXPECT_TRUE(std::equal(headers.begin() + r * 187, headers.begin() + r * 187 + 187,
                             headersBefore.begin() + r * 187));
      EXPECT_EQ(fx::TextAt(to, r * 36), "Fax Person");
    } else {
      EXPECT_EQ(fx::WordAt(index, r * 3), 0xFFFF) << r;
      // Only the number in the entry is replaced; the board byte stays.
      EXPECT_EQ(index[r * 3 + 2], 2);
      EXPECT_EQ(fx::TextAt(to, r * 36), "* Deleted *");
      EXPECT_EQ(headers[r * 187 + 24] & 1, 1);
    }
  }
  const Bytes info = fx::ReadBaseFile("MSGINFO.BBS");
  // 265 messages less 260 leave 5, all of them on board 9.
  EXPECT_EQ(fx::WordAt(info, 4), fx::WordAt(infoBefore, 4) - 260);
  EXPECT_EQ(fx::WordAt(info, 4 + 2 * 2), 0);
  EXPECT_EQ(fx::WordAt(info, 4 + 2 * 9), 5);
  EXPECT_EQ(fx::WordAt(info, 2), 1250);  // highNumber unchanged
  // The count covers the whole base: the open board 2 is empty, yet 5 messages remain.
  EXPECT_EQ(base->MessageCount(), 5);
  EXPECT_TRUE(Forward(*base, 1).empty());
}

// The second deletion did not delete anything: it says so, and writes nothing.
TEST_F(HudsonScanTest, ASecondDeletionOfTheSameMessageIsRefusedAndLeavesTheCounters) {
  fx::Base files;
  files.Add({.number = 1, .board = 4});
  files.Add({.number = 2, .board = 4});
  files.Write();
  auto base = Opened(4);
  base->ScanFrom(1);
  base->LoadHeader();
  ASSERT_EQ(base->DeleteMessage(), 0);
  // The first deletion also marks the header in memory, not just the record on disk.
  EXPECT_TRUE(base->HasDeleted());
  EXPECT_EQ(base->DeleteMessage(), kHudsonAlreadyDeleted);
  const Bytes info = fx::ReadBaseFile("MSGINFO.BBS");
  // Two messages less one deletion: each counter has gone down once, not twice.
  EXPECT_EQ(fx::WordAt(info, 4), 1);
  EXPECT_EQ(fx::WordAt(info, 4 + 2 * 4), 1);
}

// The other process gives its lock up after our second attempt: the
// deletion must have been refused and retried, then succeed.
TEST_F(HudsonScanTest, DeleteWaitsForALockHeldByAnotherProcess) {
  fx::Base files;
  files.Add({.number = 1, .board = 1});
  files.Write();
  auto base = Opened(1);
  base->ScanFrom(1);
  base->LoadHeader();
  fx::ClassicLockHolder other(fx::BaseFilePath("MSGINFO.BBS"), 407);
  ASSERT_TRUE(other.Locked());
  int attempts = 0;
  // The hook runs ahead of each file operation, and nullopt lets the operation go through.
  // Attempts 1 and 2 meet the foreign lock; on the third the lock is given up just before the
  // attempt is made.
  platform::SetFaultHook([&](platform::FileOp op) -> std::optional<platform::DosError> {
    if (op == platform::FileOp::Lock && ++attempts == 3) other.Release();
    return std::nullopt;
  });
  const ErrorCode deleted = base->DeleteMessage();
  // The hook refers to local variables of this test, so it must be gone before they are.
  platform::SetFaultHook(nullptr);
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(attempts, 3);
  EXPECT_EQ(fx::WordAt(fx::ReadBaseFile("MSGIDX.BBS"), 0), 0xFFFF);
  EXPECT_EQ(fx::WordAt(fx::ReadBaseFile("MSGINFO.BBS"), 4), 0);
  EXPECT_FALSE(fx::ClassicLockRefused(fx::BaseFilePath("MSGINFO.BBS"), 406));  // released
}

TEST_F(HudsonScanTest, DeleteWithoutTheLockChangesNothing) {
  fx::Base files;
  files.Add({.number = 1, .board = 1});
  files.Write();
  auto base = Opened(1);
  base->ScanFrom(1);
  base->LoadHeader();
  const Bytes index = fx::ReadBaseFile("MSGIDX.BBS");
  const Bytes info = fx::ReadBaseFile("MSGINFO.BBS");
  platform::SetFaultHook([](platform::FileOp op) -> std::optional<platform::DosError> {
    if (op == platform::FileOp::Lock) return platform::kAccessDenied;
    return std::nullopt;
  });
  // Every attempt is refused, so the deletion has to give up with an error instead of waiting
  // forever.
  EXPECT_EQ(base->DeleteMessage(), kHudsonLockFailed);
  platform::SetFaultHook(nullptr);
  EXPECT_EQ(fx::ReadBaseFile("MSGIDX.BBS"), index);
  EXPECT_EQ(fx::ReadBaseFile("MSGINFO.BBS"), info);
}

TEST_F(HudsonScanTest, DeleteOfAMissingRecordFailsAndReleasesTheLock) {
  fx::Base files;
  files.Add({.number = 1, .board = 1});
  files.Write();
  auto base = Opened(1);
  const Bytes info = fx::ReadBaseFile("MSGINFO.BBS");
  // The base has record 0 only.
  base->GoToPosition(5);
  EXPECT_NE(base->DeleteMessage(), 0);
  EXPECT_EQ(fx::ReadBaseFile("MSGINFO.BBS"), info);
  // The failure path must give the lock back too, or other processes would stay shut out.
  EXPECT_FALSE(fx::ClassicLockRefused(fx::BaseFilePath("MSGINFO.BBS"), 406));
}

TEST_F(HudsonScanTest, DeleteCountsDownTheBoardOfTheRecordOnDisk) {
  fx::Base files;
  files.Add({.number = 1, .board = 1});
  files.Add({.number = 2, .board = 2});
  files.Write();
  auto base = Opened(1);
  base->ScanFrom(1);
  base->LoadHeader();  // board 1 in memory
  // This moves the position but loads nothing: memory still holds message 1 of board 1, while the
  // position names message 2 of board 2. The counter to lower must come from the record on disk.
  base->GoToPosition(1);
  ASSERT_EQ(base->DeleteMessage(), 0);
  const Bytes index = fx::ReadBaseFile("MSGIDX.BBS");
  // Entry 1 of the index starts at byte 3 and has its board in byte 5.
  EXPECT_EQ(fx::WordAt(index, 3), 0xFFFF);
  EXPECT_EQ(index[5], 2);
  const Bytes info = fx::ReadBaseFile("MSGINFO.BBS");
  EXPECT_EQ(fx::WordAt(info, 4 + 2 * 1), 1);
  EXPECT_EQ(fx::WordAt(info, 4 + 2 * 2), 0);
}

TEST_F(HudsonScanTest, ScanToNameFindsTheAddresseeOnEveryBoardInAnyCase) {
  fx::Base files;
  files.Add({.number = 1, .board = 1, .to = "JOHN DOE"});
  files.Add({.number = 2, .board = 5, .to = "someone"});
  files.Add({.number = 3, .board = 6, .to = "John Doe"});
  files.Add({.number = 4, .board = 6, .to = "John Doe", .msgFlags = 0x10});  // received: passed over
  files.Add({.number = 5, .board = 7, .to = "John Doe", .toEntry = "* Received *"});
  files.Add({.number = 6, .board = 2, .to = "Johnny"});
  files.Add({.number = 7, .board = 3, .to = "John Doe", .toEntry = "* Deleted *"});
  for (int n = 8; n < 120; ++n) files.Add({.number = static_cast<std::uint16_t>(n), .board = 1, .to = "Other"});
  files.Add({.number = 120, .board = 9, .to = "jd"});  // past the first chunk of 100
  files.Write();
  auto base = Opened(1);

  std::vector<int> found;
  // Blanks around the name and its case do not matter, and either of the two names may match. The
  // loop needs no LoadHeader, since the name scan leaves the header of its find loaded.
  for (base->ScanToNameFirst("  john doe ", "JD"); base->ScanToNameFound(); base->ScanToNameNext())
    found.push_back(base->MessageNumber());
  // The hits lie on boards 1, 6 and 9 although board 1 is open. "Johnny" shows that a common
  // beginning is not enough, and messages 5 and 7 are hidden by the marks in their addressee
  // entries.
  EXPECT_EQ(found, (std::vector<int>{1, 3, 120}));

  base->ScanToNameFirst("Nobody", "");
  EXPECT_FALSE(base->ScanToNameFound());
}

}  // namespace
}  // namespace tv::msgbase
