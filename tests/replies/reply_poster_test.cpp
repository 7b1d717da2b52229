#include "replies/reply_poster.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "msgbase/factory/make_msg_base.h"
#include "support/temp_dir.h"

namespace tv::replies {
namespace {

class ReplyAreaFaultTest : public testing::TempDirTest {
 protected:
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
  EXPECT_EQ(ReplyAreaFault("H002hudson/", "H001hudson/"), std::nullopt);
  EXPECT_EQ(ReplyAreaFault("Sboth/replies", "Sboth/fax"), std::nullopt);
}

TEST_F(ReplyAreaFaultTest, AnUnknownLetterOrAMissingDirectoryIsNamed) {
  EXPECT_EQ(ReplyAreaFault("Xsomewhere/", "Ffax/"), "reply-area Xsomewhere/ has no known type letter (H, S, F, E or J)");
  EXPECT_EQ(ReplyAreaFault("Fnone/", "Ffax/"), "reply-area Fnone/ cannot be opened: the directory none/ does not exist");
}

}  // namespace
}  // namespace tv::replies
