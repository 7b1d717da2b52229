// Reading the text of a posted message and its line ends.
#include "msgtool/message_input.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "msgtool/tool_error.h"
#include "support/temp_dir.h"

namespace tv::msgtool {
namespace {

TEST(MessageInputTest, LineEndsBecomeCarriageReturns) {
  // CR LF counts as one line end and a lone LF or CR as another, so "\r\n\n" gives two carriage
  // returns. A last line without an end gains one, but an empty text stays empty. High bytes pass
  // through unchanged.
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"one\ntwo\n", "one\rtwo\r"},
      {"one\r\ntwo\r\n", "one\rtwo\r"},
      {"one\rtwo\r", "one\rtwo\r"},
      {"mixed\r\n\nend", "mixed\r\rend\r"},
      {"no end", "no end\r"},
      {"", ""},
      {"\n", "\r"},
      {std::string("\x01INTL 1:2/3 4:5/6\n\x82t\xe9\x8d\n", 23),
       std::string("\x01INTL 1:2/3 4:5/6\r\x82t\xe9\x8d\r", 23)},
  };
  for (const auto& c : cases) EXPECT_EQ(WithCrLineEnds(c.text), c.expected) << c.text;
}

TEST(MessageInputTest, StreamsAreReadWholeUpToTheLimit) {
  std::istringstream small(std::string(10000, 'a'));
  EXPECT_EQ(ReadTextStream(small, "input").size(), 10000u);

  // One byte over the limit is enough for a refusal. The text is refused rather than cut short,
  // and the error names the source by the second argument.
  std::istringstream large(std::string(kMaxInputText + 1, 'a'));
  try {
    ReadTextStream(large, "standard input");
    ADD_FAILURE() << "an oversized text was read";
  } catch (const ToolError& error) {
    EXPECT_EQ(error.exitCode, kExitFailed);
    EXPECT_NE(error.message.find("standard input is larger than"), std::string::npos) << error.message;
  }
}

class MessageFileTest : public tv::testing::TempDirTest {};

TEST_F(MessageFileTest, ReadsAFileOrStandardInput) {
  tv::testing::WriteText("letter.txt", "Dear Sir\r\nRegards\r\n");
  // This stream is empty, so the expected letter text can come only from the file.
  std::istringstream unused;
  EXPECT_EQ(ReadMessageText("letter.txt", unused), "Dear Sir\rRegards\r");

  // The name "-" selects the stream passed in. Both sources get their line ends converted, so
  // callers receive carriage returns either way.
  std::istringstream in("from stdin\n");
  EXPECT_EQ(ReadMessageText("-", in), "from stdin\r");
}

TEST_F(MessageFileTest, AMissingFileIsAnError) {
  std::istringstream unused;
  try {
    ReadMessageText("missing.txt", unused);
    ADD_FAILURE() << "a missing file was read";
  } catch (const ToolError& error) {
    EXPECT_EQ(error.exitCode, kExitFailed);
    EXPECT_NE(error.message.find("cannot open message text file missing.txt"), std::string::npos) << error.message;
  }
}

}  // namespace
}  // namespace tv::msgtool
