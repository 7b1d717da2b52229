// Opening and closing a JAM area, its designation, the area lock on byte 0
// of the header file and the counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "jam_fixture.h"
#include "msgbase/jam/jam_msg_base.h"
#include "platform/dos_clock.h"
#include "platform/fault_injection.h"

namespace tv::msgbase {
namespace {

namespace fx = tv::testing::jam_fixture;
using fx::JamTest;
using tv::testing::Bytes;

using JamAreaTest = JamTest;

TEST_F(JamAreaTest, OpenNeedsTheHeaderInfoAndAllThreeFiles) {
  std::filesystem::create_directories(fx::kDir);
  auto missing = Bound();
  EXPECT_FALSE(missing->AreaExists());
  EXPECT_EQ(missing->OpenArea(), platform::kFileNotFound);

  fx::Area area;
  area.Add({});
  area.Write();
  EXPECT_TRUE(Bound()->AreaExists());
  EXPECT_EQ(Bound()->OpenArea(), 0);

  std::filesystem::remove(fx::AreaFile(".JDX"));
  EXPECT_EQ(Bound()->OpenArea(), platform::kFileNotFound);

  area.Write();
  Bytes shortInfo = area.info();
  // The header info takes 1024 bytes, so a header file of 1000 ends 24 bytes too early and the
  // read comes up short.
  shortInfo.resize(1000);
  tv::testing::WriteBytes(fx::AreaFile(".JHR"), shortInfo);
  EXPECT_EQ(Bound()->OpenArea(), platform::kDiskRead);
}

// Opening and scanning accept "XAM" where "JAM" belongs; a wrong signature is reported by
// CheckArea alone, as the HeaderInfoSignature case of the check tests shows.
TEST_F(JamAreaTest, TheSignatureIsNotChecked) {
  fx::Area area;
  area.info()[0] = 'X';
  area.Add({});
  area.Write();
  auto base = Opened();
  EXPECT_EQ(fx::ScanNumbers(*base, 1), (std::vector<int>{1}));
}

// The kept part is "jam" (3) plus "/" (1) plus 120 letters, 124 in all. Files exist only under
// that name, so finding them through the 130-character designation shows that the last six letters
// were dropped.
TEST_F(JamAreaTest, BindAreaKeepsTheFirst124Characters) {
  const std::string kept = std::string(fx::kDir) + "/" + std::string(120, 'A');
  std::filesystem::create_directories(fx::kDir);
  tv::testing::WriteBytes(kept + ".JHR", fx::Area().HeaderFile());
  tv::testing::WriteBytes(kept + ".JDT", {});
  tv::testing::WriteBytes(kept + ".JDX", {});
  JamMsgBase base;
  base.BindArea(kept + "BCDEFG");  // 130 characters
  EXPECT_TRUE(base.AreaExists());
  EXPECT_EQ(base.OpenArea(), 0);
}

TEST_F(JamAreaTest, CloseClosesWhatIsOpenAndTheAreaCanBeOpenedAgain) {
  fx::Area area;
  area.Add({});
  area.Write();
  auto base = Opened();
  EXPECT_EQ(base->CloseArea(), 0);
  EXPECT_EQ(base->CloseArea(), 0);
  EXPECT_EQ(base->OpenArea(), 0);
  EXPECT_EQ(fx::ScanNumbers(*base, 1), (std::vector<int>{1}));
}

TEST_F(JamAreaTest, TheLockHoldsByte0OfTheHeaderFileAgainstOtherProcesses) {
  fx::Area area;
  area.Write();
  const auto header = fx::AreaFile(".JHR");
  auto base = Opened();
  EXPECT_FALSE(fx::ClassicLockRefused(header, 0));
  ASSERT_TRUE(base->LockArea());
  EXPECT_TRUE(base->LockArea());  // nested
  EXPECT_TRUE(fx::ClassicLockRefused(header, 0));
  // The lock covers a single byte, so byte 1 stays free.
  EXPECT_FALSE(fx::ClassicLockRefused(header, 1));
  EXPECT_TRUE(base->UnlockArea());
  EXPECT_TRUE(fx::ClassicLockRefused(header, 0));  // the outer lock still holds
  EXPECT_TRUE(base->UnlockArea());
  EXPECT_FALSE(fx::ClassicLockRefused(header, 0));
}

TEST_F(JamAreaTest, LockRereadsTheHeaderInfoAndUnlockWritesItBack) {
  fx::Area area;
  area.Add({});
  area.Add({});
  area.Write();
  auto base = Opened();
  EXPECT_EQ(base->MessageCount(), 2);

  Bytes header = area.HeaderFile();
  // 9 and 40 do not fit the two messages on disk, so the object can only get them by reading the
  // header info again.
  fx::PutDword(header, 12, 9);  // another program changed the counters
  fx::PutDword(header, 8, 40);
  tv::testing::WriteBytes(fx::AreaFile(".JHR"), header);
  EXPECT_EQ(base->MessageCount(), 2);  // the header info in memory

  // DeleteMessage works on the current message, so the scan and LoadHeader have to come first.
  base->ScanFrom(1);
  base->LoadHeader();
  ASSERT_TRUE(base->LockArea());
  EXPECT_EQ(base->MessageCount(), 9);
  EXPECT_EQ(base->DeleteMessage(), 0);  // nested inside the outer lock
  EXPECT_EQ(fx::DwordAt(fx::ReadAreaFile(".JHR"), 12), 9u);  // written only by the outermost unlock
  EXPECT_TRUE(base->UnlockArea());
  const Bytes after = fx::ReadAreaFile(".JHR");
  // The deletion starts from the values reread at locking: 9 - 1 = 8 active messages, and the
  // change counter goes from 40 to 41. With the header info from opening the count would have been
  // 2 - 1 = 1.
  EXPECT_EQ(fx::DwordAt(after, 12), 8u);
  EXPECT_EQ(fx::DwordAt(after, 8), 41u);
  EXPECT_TRUE(std::equal(after.begin() + 24, after.begin() + 1024, header.begin() + 24));  // reserved bytes kept
}

TEST_F(JamAreaTest, ALockHeldElsewhereIsWaitedForAndThenRefused) {
  fx::Area area;
  area.Write();
  auto base = Opened();
  int waits = 0;
  // Counts the delays instead of sleeping, so the test does not really wait.
  platform::SetDelayForTesting([&waits](unsigned) { ++waits; });
  {
    fx::ClassicLockHolder other(fx::AreaFile(".JHR"), 0);
    ASSERT_TRUE(other.Locked());
    EXPECT_FALSE(base->LockArea());
    EXPECT_FALSE(base->LockArea());  // nested in a lock that was not obtained
    // A refused lock is a nesting level too and needs its unlock; otherwise the LockArea after the
    // other holder is gone would still be nested in the refused one.
    EXPECT_TRUE(base->UnlockArea());
    EXPECT_TRUE(base->UnlockArea());
  }
  // The hook refers to the local counter, so it must be gone before the test returns.
  platform::SetDelayForTesting(nullptr);
  EXPECT_EQ(waits, 150);
  EXPECT_EQ(fx::ReadAreaFile(".JHR"), area.HeaderFile());  // nothing written without the lock
  EXPECT_TRUE(base->LockArea());
  EXPECT_TRUE(base->UnlockArea());
}

TEST_F(JamAreaTest, AHeaderInfoThatCannotBeReadAtLockingReleasesTheLock) {
  fx::Area area;
  area.Write();
  auto base = Opened();
  platform::SetFaultHook([](platform::FileOp op) -> std::optional<platform::DosError> {
    if (op == platform::FileOp::Read) return platform::kDiskRead;
    return std::nullopt;
  });
  EXPECT_FALSE(base->LockArea());
  platform::SetFaultHook(nullptr);
  // Probed before UnlockArea, so it is the failed LockArea itself that let go of byte 0.
  EXPECT_FALSE(fx::ClassicLockRefused(fx::AreaFile(".JHR"), 0));
  EXPECT_TRUE(base->UnlockArea());
  EXPECT_EQ(fx::ReadAreaFile(".JHR"), area.HeaderFile());
}

// A deletion cut short after the deleted attribute (or made by the
// attribute alone) leaves the index record live: the open writes its
// deletion mark and puts the count right, and a fax run's pass over the
// area then takes every live message once and the deleted one never.
TEST_F(JamAreaTest, OpeningFinishesADeletionMarkedOnlyInTheHeader) {
  fx::Area area;
  for (int i = 1; i <= 4; ++i)
    area.Add({.to = "Person " + std::to_string(i), .text = "Letter " + std::to_string(i) + "\r"});
  const std::size_t secondHeader = fx::DwordAt(area.index(), 8 + 4) - 1024;
  fx::PutDword(area.headers(), secondHeader + 52, fx::DwordAt(area.headers(), secondHeader + 52) | 0x80000000u);
  fx::PutDword(area.info(), 8, 7);
  area.Write();  // the count still holds the second message: the deletion stopped after the attribute

  Bytes index = area.index();
  auto base = Opened();
  fx::PutDword(index, 8, fx::kNone);
  EXPECT_EQ(fx::ReadAreaFile(".JDX"), index);
  EXPECT_EQ(fx::ReadAreaFile(".JDT"), area.text());
  const Bytes header = fx::ReadAreaFile(".JHR");
  EXPECT_TRUE(std::equal(header.begin() + 1024, header.end(), area.headers().begin(), area.headers().end()));
  EXPECT_EQ(fx::DwordAt(header, 12), 3u);  // active
  EXPECT_EQ(fx::DwordAt(header, 8), 8u);   // modification counter
  EXPECT_EQ(base->MessageCount(), 3);
  EXPECT_EQ(base->CheckArea(), AreaReport{});

  std::vector<std::string> taken;
  for (base->ScanFrom(1); base->ScanFound(); base->ScanNext()) {
    base->LoadHeader();
    taken.push_back(base->RecipientName());
    EXPECT_EQ(base->DeleteMessage(), 0) << taken.back();
  }
  EXPECT_EQ(taken, (std::vector<std::string>{"Person 1", "Person 3", "Person 4"}));
  EXPECT_TRUE(fx::ScanNumbers(*Opened(), 1).empty());
}

// Nothing is finished while another program holds the area lock, nor in an
// area with a record that is not sound; the scans pass over the deleted
// message all the same.
TEST_F(JamAreaTest, AHeaderOnlyDeletionWaitsForTheLockAndForASoundArea) {
  fx::Area area;
  area.Add({.attributes = 0x80800001u});
  area.Add({});
  area.Write();
  {
    fx::ClassicLockHolder other(fx::AreaFile(".JHR"), 0);
    ASSERT_TRUE(other.Locked());
    auto base = Opened();
    EXPECT_EQ(fx::ReadAreaFile(".JDX"), area.index());
    EXPECT_EQ(fx::ScanNumbers(*base, 1), std::vector<int>{2});
  }
  area.Add({.number = 9});  // message 3's header names another number
  area.Write();
  auto base = Opened();
  EXPECT_EQ(fx::ReadAreaFile(".JDX"), area.index());
  EXPECT_EQ(fx::ReadAreaFile(".JHR"), area.HeaderFile());
}

TEST_F(JamAreaTest, HighestNumberCountsWholeIndexRecordsFromTheBase) {
  fx::Area area(100);
  for (int i = 0; i < 5; ++i) area.Add({});
  area.Write();
  Bytes index = area.index();
  index.resize(index.size() + 3);  // a torn record at the end
  tv::testing::WriteBytes(fx::AreaFile(".JDX"), index);
  auto base = Opened();
  // The index file has 5 * 8 + 3 = 43 bytes, which hold 5 whole records, so the highest number is
  // 100 + 5 - 1 = 104.
  EXPECT_EQ(base->HighestNumber(), 104);
  EXPECT_EQ(base->MessageCount(), 5);
}

}  // namespace
}  // namespace tv::msgbase
