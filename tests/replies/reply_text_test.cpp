/*
 * Checks the wording of the replies sent to a caller about a fax. Facts supplies one set of
 * request facts, which the tests change a field at a time before they ask for the subject or
 * expand the text of a verdict. The file tests load an operator's texts and compare them with the
 * built-in ones of a default ReplyTexts.
 */
#include "replies/reply_text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace tv::replies {
namespace {

// Leaves pages and station unset, so that the tests can see their lines left out and then added.
RequestFacts Facts() {
  RequestFacts facts;
  facts.sender = "Joe Caller";
  facts.number = "555-1212";
  facts.subject = "Happy Birthday";
  facts.recipient = "Aunt May";
  facts.dateLeft = "12/31/26 23:05";
  facts.time = "2027-01-01 08:15";
  return facts;
}

TEST(ReplyTextTest, TheSubjectIsTheFaxsOwn) {
  EXPECT_EQ(ReplySubject(Facts()), "Your fax to 555-1212: Happy Birthday");
  RequestFacts none = Facts();
  none.subject.clear();
  // Without a subject the colon and blank go too, not only the words after them.
  EXPECT_EQ(ReplySubject(none), "Your fax to 555-1212");
}

TEST(ReplyTextTest, LinesEndInCrAndALineWithoutItsValueIsLeftOut) {
  const std::string text = ReplyTexts().Expand(Verdict::kSent, Facts());
  EXPECT_EQ(text.find('\n'), std::string::npos);
  // rfind with position 0 can match only at the start, so this is a test of how the text begins.
  EXPECT_EQ(text.rfind("Your fax was sent on 2027-01-01 08:15.\r", 0), 0u) << text;
  EXPECT_EQ(text.find("Pages"), std::string::npos) << text;
  EXPECT_NE(text.find("  Left on:    12/31/26 23:05\r"), std::string::npos) << text;
  RequestFacts known = Facts();
  known.pages = "3";
  known.station = "+1 555 1212";
  const std::string full = ReplyTexts().Expand(Verdict::kSent, known);
  EXPECT_NE(full.find("  Pages:       3\r  Received by: +1 555 1212\r"), std::string::npos) << full;
}

class ReplyTextsFileTest : public testing::TempDirTest {};

TEST_F(ReplyTextsFileTest, TheOperatorsTextsReplaceTheVerdictsTheyName) {
  // Covers a comment before the first heading, a heading with a capital, and the codes: ^R gives
  // Aunt May, ^N gives 555-1212, and ^^_^^ gives ^_^. The blank line at the end adds nothing to
  // the reply.
  testing::WriteText("texts.txt", "; ours\r\n[Barred]\r\nSorry, ^R cannot get faxes from us (^N). ^^_^^\r\n\r\n");
  std::string error;
  const std::optional<ReplyTexts> texts = ReplyTexts::Load("texts.txt", error);
  ASSERT_TRUE(texts) << error;
  EXPECT_EQ(texts->Expand(Verdict::kBarred, Facts()), "Sorry, Aunt May cannot get faxes from us (555-1212). ^_^\r");
  EXPECT_EQ(texts->Expand(Verdict::kRemoved, Facts()), ReplyTexts().Expand(Verdict::kRemoved, Facts()));
}

TEST_F(ReplyTextsFileTest, AnUnknownVerdictOrAMissingFileIsAnError) {
  testing::WriteText("texts.txt", "[lost]\r\nwhatever\r\n");
  std::string error;
  EXPECT_FALSE(ReplyTexts::Load("texts.txt", error));
  EXPECT_NE(error.find("line 1 names no verdict ([lost]"), std::string::npos) << error;
  // The error string still holds the message of the load before; the exact comparison below shows
  // that it is replaced, not added to.
  EXPECT_FALSE(ReplyTexts::Load("none.txt", error));
  EXPECT_EQ(error, "the reply texts file none.txt cannot be read");
}

}  // namespace
}  // namespace tv::replies
