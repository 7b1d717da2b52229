// Scans of a JAM area over its index: forward and backward over live
// records through the index window, deletion in the middle of a scan, and
// the scan by addressee.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jam_fixture.h"
#include "msgbase/jam/jam_msg_base.h"

namespace tv::msgbase {
namespace {

namespace fx = tv::testing::jam_fixture;
using fx::JamTest;
using tv::testing::Bytes;

using JamScanTest = JamTest;

// Far more messages than the index window holds: opening, the area check
// and a scan with every header loaded see each message once, in order.
TEST_F(JamScanTest, AnAreaOf16500MessagesOpensAndScansWhole) {
  // At eight bytes an index record, 16500 messages make an index of 132000 bytes, so record
  // offsets run well past 65535.
  constexpr int kMessages = 16500;
  fx::Area area;
  for (int i = 0; i < kMessages; ++i) area.Add({.text = "Text " + std::to_string(i) + "\r"});
  area.Write();
  auto base = Opened();
  EXPECT_EQ(base->MessageCount(), kMessages);
  EXPECT_EQ(base->HighestNumber(), kMessages);
  EXPECT_TRUE(base->CheckArea().empty());
  // The fixture numbers from 1 when no base is given, so record i carries number i + 1 and the
  // expected number simply counts along.
  int expected = 1;
  for (base->ScanFrom(1); base->ScanFound(); base->ScanNext()) {
    base->LoadHeader();
    ASSERT_EQ(base->LastReadError(), 0) << expected;
    ASSERT_EQ(base->MessageNumber(), expected);
    ++expected;
  }
  // A scan that stopped early would pass each check in the loop; the final count of 16501 shows
  // that it reached the last message.
  EXPECT_EQ(expected, kMessages + 1);
}

TEST_F(JamScanTest, ScansWalkTheIndexOverLiveRecordsWhoseHeadersAreNotDeleted) {
  // The base number is 100, so the record at index i carries 100 + i, whether it is live or not.
  fx::Area area(100);
  area.Add({});                                  // 100
  area.Add({.deletedInIndex = true});            // 101
  area.Add({.headerOffset = 0xFFFFFFFF});        // 102: no header
  area.Add({});                                  // 103
  area.Add({.attributes = 0x80000000});          // 104: deleted by its header alone
  area.Add({});                                  // 105
  area.Write();
  auto base = Opened();

  // The highest number is base plus records minus one, 100 + 6 - 1, whatever state the records are
  // in. The count leaves out 101, 102 and 104.
  EXPECT_EQ(base->HighestNumber(), 105);
  EXPECT_EQ(base->MessageCount(), 3);
  EXPECT_EQ(fx::ScanNumbers(*base, 1), (std::vector<int>{100, 103, 105}));
  EXPECT_EQ(fx::ScanNumbers(*base, 101), (std::vector<int>{103, 105}));
  // The start number is included in the search. As 104 is deleted by its header, the search moves
  // on to 105.
  EXPECT_EQ(fx::ScanNumbers(*base, 104), (std::vector<int>{105}));
  EXPECT_EQ(fx::ScanNumbers(*base, 106), (std::vector<int>{}));

  // ScanFrom(1) stops at 100 and ScanNext passes over 101 and 102. No header is loaded here, so
  // the position has to come from the scan itself.
  base->ScanFrom(1);
  base->ScanNext();
  EXPECT_EQ(base->CurrentPosition(), 103);  // the scan's number, header loaded or not
  // A direct jump replaces the position that the scan had reached, and LoadHeader follows the
  // jump.
  base->GoToPosition(100);
  base->LoadHeader();
  EXPECT_EQ(base->MessageNumber(), 100);

  // Going backward, 104 is passed over by its header attribute, 102 and 101 by their index
  // records. Beyond 100 the scan ends.
  base->ScanFrom(105);
  std::vector<int> back;
  for (; base->ScanFound(); base->ScanPrevious()) {
    base->LoadHeader();
    back.push_back(base->MessageNumber());
  }
  EXPECT_EQ(back, (std::vector<int>{105, 103, 100}));

  // A scan that has run off the end keeps a place just past the last record, so that one step back
  // finds 105 again.
  base->ScanFrom(105);
  base->ScanNext();
  EXPECT_FALSE(base->ScanFound());
  base->ScanPrevious();  // back from beyond the end
  ASSERT_TRUE(base->ScanFound());
  base->LoadHeader();
  EXPECT_EQ(base->MessageNumber(), 105);

  // A position far outside the area must be brought back to the last record before stepping. Taken
  // as it is, it would give an index offset of about 8,000,000,000, which does not fit in 32 bits.
  base->GoToPosition(1000000000);
  base->ScanPrevious();
  base->LoadHeader();
  EXPECT_EQ(base->MessageNumber(), 105);

  base->GoToPosition(104);  // still there to be read directly
  base->LoadHeader();
  EXPECT_EQ(base->MessageNumber(), 104);
  EXPECT_TRUE(base->HasDeleted());
}

TEST_F(JamScanTest, ScansFromANumberBelowTheBaseStartAtTheBase) {
  fx::Area area(100);
  area.Add({.to = "Fax Person"});  // 100
  area.Add({.to = "SYSOP"});       // 101
  area.Write();
  auto base = Opened();

  // From position 5 the next number would be 6, for which there is no record; the scan must start
  // at the first record instead.
  base->GoToPosition(5);
  base->ScanNext();
  ASSERT_TRUE(base->ScanFound());
  EXPECT_EQ(base->CurrentPosition(), 100);

  base->ScanToNameFirst("SYSOP", "");
  EXPECT_EQ(base->CurrentPosition(), 101);
  // ScanToNameNext takes no names. It goes on with those given to ScanToNameFirst, which therefore
  // outlast a jump to another position, even a negative one.
  base->GoToPosition(-7);
  base->ScanToNameNext();
  ASSERT_TRUE(base->ScanToNameFound());
  EXPECT_EQ(base->CurrentPosition(), 101);
}

TEST_F(JamScanTest, AreasWithoutLiveMessagesScanEmpty) {
  fx::Area empty;
  empty.Write();
  auto base = Opened();
  // With base 1 and no records the highest number is 1 + 0 - 1 = 0.
  EXPECT_EQ(base->HighestNumber(), 0);
  base->ScanFrom(1);
  EXPECT_FALSE(base->ScanFound());

  fx::Area allDeleted;
  for (int i = 0; i < 3; ++i) allDeleted.Add({.deletedInIndex = true});
  allDeleted.Write();
  base = Opened();
  // Deleted records keep their numbers, so the highest number is 3 although no message can be
  // found in either direction.
  EXPECT_EQ(base->HighestNumber(), 3);
  base->ScanFrom(1);
  EXPECT_FALSE(base->ScanFound());
  base->ScanPrevious();
  EXPECT_FALSE(base->ScanFound());
}

TEST_F(JamScanTest, ScansCrossIndexWindowsBothWays) {
  fx::Area area;
  std::vector<int> live;
  for (int n = 1; n <= 1300; ++n) {
    // Besides each seventh record, the run from 481 to 559 puts 79 dead records in a row, a long
    // stretch to cross without a live one to stop at.
    const bool deleted = n % 7 == 0 || (n > 480 && n < 560);
    area.Add({.text = "x\r", .deletedInIndex = deleted});
    if (!deleted) live.push_back(n);
  }
  area.Write();
  auto base = Opened();
  EXPECT_EQ(fx::ScanNumbers(*base, 1), live);

  std::vector<int> back;
  // ScanFrom searches forward, so this loop needs a live starting record. 1300 is 7 * 185 + 5 and
  // thus not deleted; otherwise the loop would end before its first step.
  for (base->ScanFrom(1300); base->ScanFound(); base->ScanPrevious()) {
    base->LoadHeader();
    back.push_back(base->MessageNumber());
  }
  EXPECT_EQ(back, std::vector<int>(live.rbegin(), live.rend()));
}

TEST_F(JamScanTest, DeletingMidScanDoesNotDisturbScanNext) {
  fx::Area area;
  for (int n = 1; n <= 1200; ++n) area.Add({.text = "x\r", .deletedInIndex = n % 5 == 0});
  area.Write();
  auto base = Opened();

  std::vector<int> seen, kept;
  for (base->ScanFrom(1); base->ScanFound(); base->ScanNext()) {
    base->LoadHeader();
    seen.push_back(base->MessageNumber());
    // DeleteMessage works on the message loaded just before. ScanNext must then go on from its
    // number, neither repeating it nor skipping the one after.
    if (base->MessageNumber() % 3 == 0) {
      ASSERT_EQ(base->DeleteMessage(), 0);
    } else {
      kept.push_back(base->MessageNumber());
    }
  }
  std::vector<int> live;
  for (int n = 1; n <= 1200; ++n)
    if (n % 5 != 0) live.push_back(n);
  EXPECT_EQ(seen, live);
  // The same object must see its own deletions in the index it holds, and a newly opened one must
  // find them in the files. Of 960 live messages 320 are deleted, which leaves 640.
  EXPECT_EQ(fx::ScanNumbers(*base, 1), kept);
  EXPECT_EQ(fx::ScanNumbers(*Opened(), 1), kept);
  EXPECT_EQ(base->MessageCount(), static_cast<std::int32_t>(kept.size()));
}

TEST_F(JamScanTest, ScanToNameFindsLiveMessagesForEitherNameInAnyCase) {
  fx::Area area;
  area.Add({.to = "Fax Person"});                                         // 1
  area.Add({.to = "SYSOP"});                                              // 2
  area.Add({.to = "fax person", .attributes = 0x80000000});               // 3: deleted header
  area.Add({.to = "FAX PERSON", .deletedInIndex = true});                 // 4: deleted record
  area.Add({.to = "Fax Person"});                                         // 5: index checksum of another name
  area.Add({.to = ""});                                                   // 6: no recipient
  area.Add({.to = "fax PERSON"});                                         // 7
  area.Write();
  // The index is patched in a copy and written over the file after the area, so the header of
  // message 5 still names "Fax Person".
  Bytes index = area.index();
  // Record 5 starts at byte 4 * 8 = 32, and its first dword is the checksum of the recipient's
  // name.
  fx::PutDword(index, 4 * 8, fx::NameCrc("Someone Else"));
  tv::testing::WriteBytes(fx::AreaFile(".JDX"), index);
  auto base = Opened();

  const auto found = [&](std::string_view name, std::string_view alias) {
    std::vector<int> numbers;
    for (base->ScanToNameFirst(name, alias); base->ScanToNameFound(); base->ScanToNameNext()) {
      base->LoadHeader();
      numbers.push_back(base->MessageNumber());
    }
    return numbers;
  };
  // Message 5 is missing although its header matches: the search goes by the index checksum and
  // does not look at headers whose checksum differs.
  EXPECT_EQ(found("FAX PERSON", ""), (std::vector<int>{1, 7}));
  EXPECT_EQ(found("nobody", "sysop"), (std::vector<int>{2}));
  // Both names are looked for in one pass, so the results come in number order and not grouped by
  // name.
  EXPECT_EQ(found("Fax Person", "Sysop"), (std::vector<int>{1, 2, 7}));
  // Empty names match nothing, not even message 6, whose recipient is empty too.
  EXPECT_EQ(found("", ""), (std::vector<int>{}));
}

}  // namespace
}  // namespace tv::msgbase
