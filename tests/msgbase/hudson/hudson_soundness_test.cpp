// Records that cannot be trusted: reading reports them (LastReadError) and
// deletion leaves them alone; a message deleted before is not deleted again.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "hudson_fixture.h"
#include "msgbase/hudson/hudson_msg_base.h"
#include "platform/fault_injection.h"

namespace tv::msgbase {
namespace {

namespace fx = tv::testing::hudson_fixture;
using fx::HudsonTest;
using tv::testing::Bytes;

// One way of spoiling the middle one of three messages of board 1.
struct Damage {
  // Names the case in failure messages, as all kinds of damage run through the same loops.
  const char* what;
  // Changes the file images in memory, so it has to run before Write puts them on disk.
  std::function<void(fx::Base&)> spoil;
};

// The middle message is record 1, so its header starts at byte 187 and its index entry at byte 3.
// In the header, offset 8 is the first text block, 10 the block count and 26 the board. Each short
// text takes one block, which makes blocks 0 to 2 the whole text file: a start at 40 is outside,
// and 3 blocks from block 1 would need a block 3.
const Damage kDamages[] = {
    {"board 0 in header and index",
     [](fx::Base& b) {
       // Header and index get the same wrong board, so comparing the two finds nothing; only the
       // range 1 to 200 gives the record away.
       b.headers()[187 + 26] = 0;
       b.index()[3 + 2] = 0;
     }},
    {"board 201 in header and index",
     [](fx::Base& b) {
       b.headers()[187 + 26] = 201;
       b.index()[3 + 2] = 201;
     }},
    {"text starts past MSGTXT.BBS", [](fx::Base& b) { fx::PutWord(b.headers(), 187 + 8, 40); }},
    {"text runs past MSGTXT.BBS", [](fx::Base& b) { fx::PutWord(b.headers(), 187 + 10, 3); }},
    {"index number is another message's", [](fx::Base& b) { fx::PutWord(b.index(), 3, 3); }},
    {"index board is another board", [](fx::Base& b) { b.index()[3 + 2] = 2; }},
    {"index marks deleted a live header", [](fx::Base& b) { fx::PutWord(b.index(), 3, 0xFFFF); }},
};

class HudsonSoundnessTest : public HudsonTest {
 protected:
  void TearDown() override {
    // A test that stops at a failed ASSERT may leave its hook behind, which would then disturb the
    // cleanup below and the tests that follow.
    platform::SetFaultHook(nullptr);
    HudsonTest::TearDown();
  }

  // Returned unwritten, so that a test can spoil the images before it calls Write.
  static fx::Base ThreeMessages() {
    fx::Base files;
    files.Add({.number = 1, .text = "First\r"});
    files.Add({.number = 2, .text = "Second\r"});
    files.Add({.number = 3, .text = "Third\r"});
    return files;
  }

  static std::string Text(MsgBase& base) {
    std::string text;
    base.BeginTextRead();
    // The end shows only after a read has gone past the last character. The character returned by
    // that read is not part of the text, hence the check before it is added.
    for (char c = base.NextTextChar(); !base.AtTextEnd(); c = base.NextTextChar()) text += c;
    return text;
  }
};

TEST_F(HudsonSoundnessTest, ADamagedRecordBetweenTwoSoundOnesIsReportedByLastReadError) {
  for (const Damage& d : kDamages) {
    // Each kind of damage starts from an empty directory, so nothing of the previous one is left.
    std::filesystem::remove_all(fx::kDir);
    fx::Base files = ThreeMessages();
    d.spoil(files);
    files.Write();
    auto base = Opened(1);
    const std::string expected[] = {"First\r", "", "Third\r"};
    for (int record = 0; record < 3; ++record) {
      base->GoToPosition(record);
      base->LoadHeader();
      if (record == 1) {
        // Which error is reported is left open here; it only has to differ from 0.
        EXPECT_NE(base->LastReadError(), 0) << d.what;
        continue;
      }
      // For record 2 this also shows that a successful load clears the error of the damaged record
      // before it.
      EXPECT_EQ(base->LastReadError(), 0) << d.what << ", record " << record;
      EXPECT_EQ(Text(*base), expected[record]) << d.what;
      EXPECT_EQ(base->LastReadError(), 0) << d.what << ", record " << record;
    }
  }
}

TEST_F(HudsonSoundnessTest, AHeaderThatCannotBeReadIsReportedAndTheNextLoadStartsAfresh) {
  ThreeMessages().Write();
  auto base = Opened(1);
  base->GoToPosition(1);
  platform::SetFaultHook([](platform::FileOp op) -> std::optional<platform::DosError> {
    // Every read fails while the hook is set, and it is set around the one LoadHeader only.
    if (op == platform::FileOp::Read) return platform::kDiskRead;
    return std::nullopt;
  });
  base->LoadHeader();
  platform::SetFaultHook(nullptr);
  EXPECT_EQ(base->LastReadError(), platform::kDiskRead);
  EXPECT_EQ(base->MessageNumber(), 0);  // the empty header, not the previous one
  base->GoToPosition(2);
  base->LoadHeader();
  EXPECT_EQ(base->LastReadError(), 0);
  EXPECT_EQ(base->MessageNumber(), 3);
}

TEST_F(HudsonSoundnessTest, TextThatCannotBeReadIsReportedUntilTheNextLoad) {
  ThreeMessages().Write();
  auto base = Opened(1);
  base->GoToPosition(1);
  base->LoadHeader();
  ASSERT_EQ(base->LastReadError(), 0);
  platform::SetFaultHook([](platform::FileOp op) -> std::optional<platform::DosError> {
    if (op == platform::FileOp::Read) return platform::kDiskRead;
    return std::nullopt;
  });
  // The hook covers this call alone, so the error has to arise here, before any character is asked
  // for.
  base->BeginTextRead();
  platform::SetFaultHook(nullptr);
  EXPECT_NE(base->LastReadError(), 0);
  // Loading the same record again clears the error and lets its text be read from the start.
  base->LoadHeader();
  EXPECT_EQ(base->LastReadError(), 0);
  EXPECT_EQ(Text(*base), "Second\r");
  EXPECT_EQ(base->LastReadError(), 0);
}

// A text file shortened after the header was loaded: the blocks that are
// left are read, and the shortfall is an error.
TEST_F(HudsonSoundnessTest, TextCutShortAfterTheHeaderWasLoadedIsReported) {
  fx::Base files;
  // 600 characters take three blocks of 255.
  files.Add({.number = 1, .text = std::string(600, 'x')});
  files.Write();
  auto base = Opened(1);
  base->GoToPosition(0);
  base->LoadHeader();
  ASSERT_EQ(base->LastReadError(), 0);
  // Two blocks of 256 bytes remain. Each holds a count byte and 255 characters, so 510 characters
  // can still be read.
  std::filesystem::resize_file(fx::BaseFilePath("MSGTXT.BBS"), 2 * 256);
  EXPECT_EQ(Text(*base), std::string(510, 'x'));
  EXPECT_EQ(base->LastReadError(), kHudsonTextShort);
}

TEST_F(HudsonSoundnessTest, DeletionLeavesAnUnsoundRecordAlone) {
  for (const Damage& d : kDamages) {
    std::filesystem::remove_all(fx::kDir);
    fx::Base files = ThreeMessages();
    d.spoil(files);
    files.Write();
    const Bytes before[] = {fx::ReadBaseFile("MSGINFO.BBS"), fx::ReadBaseFile("MSGHDR.BBS"),
                            fx::ReadBaseFile("MSGIDX.BBS"), fx::ReadBaseFile("MSGTOIDX.BBS")};
    {
      auto base = Opened(1);
      base->GoToPosition(1);
      // No LoadHeader came before, so DeleteMessage has to examine the record on disk by itself.
      EXPECT_EQ(base->DeleteMessage(), kHudsonUnsoundRecord) << d.what;
    }
    // The base object is gone by now, so anything written while it was being closed would show up
    // as well.
    EXPECT_EQ(fx::ReadBaseFile("MSGHDR.BBS"), before[1]) << d.what;
    EXPECT_EQ(fx::ReadBaseFile("MSGIDX.BBS"), before[2]) << d.what;
    EXPECT_EQ(fx::ReadBaseFile("MSGTOIDX.BBS"), before[3]) << d.what;
  }
}

TEST_F(HudsonSoundnessTest, RewriteHeaderLeavesAnUnsoundRecordAlone) {
  fx::Base files = ThreeMessages();
  // The text would run from block 1 to block 3, one past the end of the text file.
  fx::PutWord(files.headers(), 187 + 10, 3);
  files.Write();
  const Bytes before = fx::ReadBaseFile("MSGHDR.BBS");
  auto base = Opened(1);
  base->GoToPosition(1);
  base->LoadHeader();
  // Changes the header in memory only; the rewrite that follows must not carry it to disk.
  base->FlagReceived(true);
  base->RewriteHeader();
  EXPECT_EQ(fx::ReadBaseFile("MSGHDR.BBS"), before);
}

// Two runs on one area found the same message; each deletes it.
TEST_F(HudsonSoundnessTest, OfTwoDeletionsOfOneMessageOnlyTheFirstSucceeds) {
  ThreeMessages().Write();
  auto first = Opened(1);
  auto second = Opened(1);
  // Both objects load the message before either deletes it. The second one's header in memory thus
  // bears no deletion mark, and the refusal must come from what is on disk.
  for (auto* base : {first.get(), second.get()}) {
    base->ScanFrom(2);
    ASSERT_TRUE(base->ScanFound());
    base->LoadHeader();
  }
  EXPECT_EQ(first->DeleteMessage(), 0);
  EXPECT_EQ(second->DeleteMessage(), kHudsonAlreadyDeleted);
  // Three messages less one: the second attempt has not lowered the total or the count of board 1
  // again.
  EXPECT_EQ(fx::WordAt(fx::ReadBaseFile("MSGINFO.BBS"), 4), 2);
  EXPECT_EQ(fx::WordAt(fx::ReadBaseFile("MSGINFO.BBS"), 4 + 2), 2);
}

// A scan over index entries that repeat and step back visits each number
// once, in rising order, and ends.
TEST_F(HudsonSoundnessTest, AScanNeverVisitsAMessageTwice) {
  fx::Base files;
  // After the first 5, the second 5 and the 3 are passed over because they are not higher; after 7
  // the same goes for the second 7 and the 6.
  for (std::uint16_t n : {5, 5, 3, 7, 7, 6, 9}) files.Add({.number = n});
  files.Write();
  auto base = Opened(1);
  std::vector<int> seen;
  // The limit of 20 makes a scan that runs in circles fail the test instead of hanging it.
  for (base->ScanFrom(1); base->ScanFound() && seen.size() < 20; base->ScanNext()) {
    base->LoadHeader();
    seen.push_back(base->MessageNumber());
  }
  EXPECT_EQ(seen, (std::vector<int>{5, 7, 9}));
}

}  // namespace
}  // namespace tv::msgbase
