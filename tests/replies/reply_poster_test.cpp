/*
 * Checks which reply areas are refused and what posted replies hold, on areas built in a temporary
 * directory. Create makes an area through the message base factory; the fault tests then set a
 * reply area against a fax area, while the posting test fills an outbox, posts it and reads the
 * area back with MessageLines. Paths are relative, so the directory given to Create must fit the
 * path inside the area string.
 */
#include "replies/reply_poster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "msgbase/factory/make_msg_base.h"
#include "support/temp_dir.h"

namespace tv::replies {
namespace {

class ReplyAreaFaultTest : public testing::TempDirTest {
 protected:
  // A failed ASSERT leaves only Create, not the calling test. The base is a local, so it is
  // destroyed before the test looks at the area.
  static void Create(const std::string& area, const char* dir) {
    std::filesystem::create_directories(dir);
    const std::unique_ptr<msgbase::MsgBase> base = msgbase::NewBoundMsgBase(area);
    ASSERT_TRUE(base);
    ASSERT_EQ(base->CreateArea(1000, 0), 0);
  }
};

TEST_F(ReplyAreaFaultTest, TheFaxAreaHoweverWrittenIsRefused) {
  Create("Ffax/", "fax");
  Create("Sboth/fax", "both");
  // The spellings differ from the fax area in letter case, a missing final slash or a ./ step, so
  // comparing the strings as they stand would miss them.
  for (const auto& [reply, fax] : {std::pair{"ffax", "Ffax/"}, std::pair{"F./fax/", "Ffax/"},
                                   std::pair{"SBOTH/FAX", "Sboth/fax"}}) {
    const std::optional<std::string> fault = ReplyAreaFault(reply, fax);
    ASSERT_TRUE(fault) << reply;
    EXPECT_NE(fault->find("is the fax area of Tarvelin.cfg line 5"), std::string::npos) << *fault;
  }
}

TEST_F(ReplyAreaFaultTest, AnotherAreaOfTheSameFilesOrDirectoryIsAccepted) {
  Create("H001hudson/", "hudson");
  Create("Sboth/fax", "both");
  Create("Sboth/replies", "both");
  // The two strings share the directory hudson/ and differ only in the number after H, which is
  // enough to make them separate areas.
  EXPECT_EQ(ReplyAreaFault("H002hudson/", "H001hudson/"), std::nullopt);
  EXPECT_EQ(ReplyAreaFault("Sboth/replies", "Sboth/fax"), std::nullopt);
}

TEST_F(ReplyAreaFaultTest, AnUnknownLetterOrAMissingDirectoryIsNamed) {
  EXPECT_EQ(ReplyAreaFault("Xsomewhere/", "Ffax/"), "reply-area Xsomewhere/ has no known type letter (H, S, F, E or J)");
  EXPECT_EQ(ReplyAreaFault("Fnone/", "Ffax/"), "reply-area Fnone/ cannot be opened: the directory none/ does not exist");
}

// The lines of every message of the area, the control lines among them.
std::vector<std::vector<std::string>> MessageLines(const std::string& area) {
  msgbase::MadeMsgBase made = msgbase::MakeMsgBase(area);
  // A failed opening is recorded here and gives an empty list, so the caller's size check stops
  // before it indexes.
  EXPECT_EQ(made.status, msgbase::MakeStatus::Opened) << area;
  std::vector<std::vector<std::string>> messages;
  if (made.status != msgbase::MakeStatus::Opened) return messages;
  for (made.base->ScanFrom(1); made.base->ScanFound(); made.base->ScanNext()) {
    made.base->LoadHeader();
    made.base->BeginTextRead();
    // The reference holds only for this pass: the next emplace_back may move the vectors.
    std::vector<std::string>& lines = messages.emplace_back();
    while (!made.base->AtTextEnd()) lines.push_back(made.base->NextTextLine(255));
  }
  made.base->CloseArea();
  return messages;
}

class ReplyPostingTest : public ReplyAreaFaultTest {};

// A reply holding bytes from 128 up (a caller's name or subject in the
// board's code page 437) says so in a CHRS control line, so that readers
// whose default is another character set show it right; a plain ASCII
// reply needs none.
TEST_F(ReplyPostingTest, AReplyWithBytesFrom128UpNamesCodePage437) {
  std::filesystem::create_directories("fax");
  for (const char* area : {"Jreplies/area", "Freplies/", "Sreplies/area", "H001replies/", "E   1replies/"}) {
    // Each area kind starts from nothing; replies left from the pass before would upset the count
    // of 2.
    std::filesystem::remove_all("replies");
    std::filesystem::remove_all("fax/rared.rpl");
    Create(area, "replies/AREA1");
    ReplyOutbox outbox("fax/");
    // In code page 437 byte 0x94 is o with an umlaut. The escape ends at r, which is no hex digit.
    outbox.Add({"A1", 1, "J\x94rg Hall", "Your fax to 555-1212: Hi", "Your fax was sent.\r"});
    outbox.Add({"A2", 1, "Ann Caller", "Your fax to 555-1212: Hi", "Your fax was sent.\r"});
    ASSERT_EQ(PostReplies(outbox, {area, "Fax Desk", true}, [](const std::string&) {}), 2) << area;

    const std::vector<std::vector<std::string>> messages = MessageLines(area);
    ASSERT_EQ(messages.size(), 2u) << area;
    const auto charsetLines = [](const std::vector<std::string>& lines) {
      // The literal is split because C is a hex digit: unsplit, the escape would run on as \x01C.
      return std::count(lines.begin(), lines.end(), "\x01" "CHRS: CP437 2");
    };
    EXPECT_EQ(charsetLines(messages[0]), 1) << area;
    EXPECT_EQ(charsetLines(messages[1]), 0) << area;
  }
}

}  // namespace
}  // namespace tv::replies
