// Whole unattended runs of the tarvelin binary over an Ezycom area built
// byte by byte: the exported files, the work list, the log, the batch, and
// the area afterwards, whose headers carry the deleted mark.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "fax_run_e2e_fixture.h"
#include "msgbase/ezycom/ezycom_fixture.h"

namespace tv::e2e {
namespace {

namespace fx = tv::testing::ezycom_fixture;
using tv::testing::Bytes;
using namespace std::string_literals;

constexpr std::size_t kMsgAttr = 30;
constexpr std::uint8_t kDeleted = 0x01;

fx::Message Request(std::string from, std::string to, std::string subject, std::string text) {
  fx::Message m;
  m.from = std::move(from);
  m.to = std::move(to);
  m.subject = std::move(subject);
  m.text = std::move(text);
  m.postDate = fx::Stamp(2026, 12, 19, 13, 5, 0);
  return m;
}

class EzycomFaxRunE2eTest : public FaxRunE2eFixture {
 protected:
  void SetUp() override {
    FaxRunE2eFixture::SetUp();
  }
};

TEST_F(EzycomFaxRunE2eTest, ARunExportsEveryWaitingMessageAndMarksItDeleted) {
  fx::Area area("base", 12);
  area.Add(Request("Joe Caller", "Aunt May", "555-1212 / Happy Birthday",
                   "Hi there\r\x01MSGID: 1:100/7 12345678\rDear May,\rHappy birthday!\r\x01PID: Editor 1\r"));
  fx::Message gone = Request("Old Caller", "Nobody", "555-4444 / gone", "old\rtext\r");
  gone.msgAttr = kDeleted;  // deleted by an earlier run
  area.Add(gone);
  area.Add(Request("Joe Caller", "Barred", "555-9999 / barred", "hi\rno\r\0junk after the end"s));
  area.Add(Request("Joe Caller", "Uncle Bob", "1-312-555-1212 / Far away", "hello\rCall me.\r"));
  area.Write();
  fx::Area other("base", 13);  // another area of the same base and directory
  other.Add(Request("Joe Caller", "Aunt May", "555-1212 / not this area", "x\ry\r"));
  other.Write();
  WriteConfig("e0012base\\");
  WriteVettingLists("NUMBERS.BAD");

  EXPECT_EQ(RunUnattended(), 0);

  EXPECT_EQ(FilesIn("work"), (std::vector<std::string>{"1.txt"}));
  EXPECT_EQ(FilesIn("bad"), (std::vector<std::string>{"3.txt", "4.txt"}));
  EXPECT_EQ(ReadText("work/1.txt"),
            ExportedFile(1, "Joe Caller", "Aunt May", "Happy Birthday", {"Dear May,", "Happy birthday!", ""}));
  EXPECT_EQ(ReadText("bad/3.txt"), ExportedFile(3, "Joe Caller", "Barred", "barred", {"no", ""}));
  EXPECT_EQ(ReadText("bad/4.txt"), ExportedFile(4, "Joe Caller", "Uncle Bob", "Far away", {"Call me.", ""}));
  // Every entry was handled, so the work list and its journal are retired.
  EXPECT_FALSE(std::filesystem::exists("work/rared.tmp"));
  EXPECT_FALSE(std::filesystem::exists("work/rared.jnl"));
  EXPECT_EQ(ReadText("fax/rared.bat"), "FAXSEND 555-1212 WORK\\1.txt /Q\r\nIf errorlevel 1 del WORK\\1.txt\r\n\r\n");

  Lines expectedLog = LogOf({MessageLogLines(1, "Joe Caller", "Aunt May", "555-1212"),
                             MessageLogLines(3, "Joe Caller", "Barred", "555-9999"),
                             MessageLogLines(4, "Joe Caller", "Uncle Bob", "1-312-555-1212")});
  for (const char* line : {"Joe Caller attempted to send message to 555-9999", "     3.txt moved to BAD\\",
                           "Joe Caller not authorized to send to 1-312-555-1212", "     4.txt moved to BAD\\"})
    expectedLog.push_back(line);
  EXPECT_EQ(RunLogLines(LogFrame::kTitle, true), expectedLog);

  // Only the deleted bits changed; texts, shared files and the other area
  // are as they were.
  Bytes headers = area.headers();
  for (std::size_t record = 0; record < 4; ++record) headers[record * fx::kHeaderRecord + kMsgAttr] |= kDeleted;
  EXPECT_EQ(ReadBytes(area.HeaderFile()), headers);
  EXPECT_EQ(ReadBytes(area.TextFile()), area.texts());
  EXPECT_EQ(ReadBytes(other.HeaderFile()), other.headers());
  EXPECT_EQ(ReadBytes(area.FastIndex()), Bytes{});
  EXPECT_EQ(ReadBytes(area.ExportMap()), Bytes(1024, 0));
  EXPECT_EQ(ReadBytes(area.CountTable()), Bytes(2048, 0));

  // The marked messages are still in the area, but a second run sends none
  // of them again.
  EXPECT_EQ(RunUnattended(), 0);
  EXPECT_EQ(FilesIn("work"), (std::vector<std::string>{"1.txt"}));
  // Every entry was handled, so the work list and its journal are retired.
  EXPECT_FALSE(std::filesystem::exists("work/rared.tmp"));
  EXPECT_FALSE(std::filesystem::exists("work/rared.jnl"));
  EXPECT_EQ(ReadText("fax/rared.bat"), "FAXSEND 555-1212 WORK\\1.txt /Q\r\nIf errorlevel 1 del WORK\\1.txt\r\n\r\n");
  EXPECT_EQ(RunLogLines(LogFrame::kTitle, true), expectedLog);
  EXPECT_EQ(ReadBytes(area.HeaderFile()), headers);
}

// A letter far beyond 16,000 bytes reaches the fax whole, and tarvelin-msg
// reads it whole.
TEST_F(EzycomFaxRunE2eTest, ALongLetterIsExportedAndReadToItsEnd) {
  Lines letter;
  std::string text = "first line, left out\r";
  for (int i = 0; i < 300; ++i) {
    std::string line = "line " + std::to_string(1000 + i) + " ";
    line.resize(70, 'x');
    letter.push_back(line);
    text += line + "\r";
  }
  ASSERT_GT(text.size(), 20000u);
  fx::Area area("base", 12);
  area.Add(Request("Joe Caller", "Aunt May", "555-1212 / Long", text));
  area.Write();
  WriteConfig("e0012base\\");
  WriteVettingLists("NUMBERS.BAD");

  const tv::testing::ProgramRun read = tv::testing::RunProgram(TARVELIN_MSG_BINARY, {"read", "E0012base\\", "1"});
  EXPECT_EQ(read.exitCode, 0) << read.err;
  std::string expectedText;
  for (const std::string& line : letter) expectedText += line + "\n";
  EXPECT_NE(read.out.find(expectedText), std::string::npos);
  EXPECT_TRUE(read.out.ends_with(letter.back() + "\n"));

  EXPECT_EQ(RunUnattended(), 0);
  letter.push_back("");
  EXPECT_EQ(ReadText("work/1.txt"), ExportedFile(1, "Joe Caller", "Aunt May", "Long", letter));
}

// tarvelin-msg check: exit 0 and "sound" for a sound area; a damaged one is
// named with its file and offset and fails.
TEST_F(EzycomFaxRunE2eTest, TheAreaCheckOfTheToolReportsDamage) {
  fx::Area area("base", 12);
  area.Add(Request("Joe Caller", "Aunt May", "555-1212 / Hi", "Hi\rText\r"));
  area.Write();
  tv::testing::ProgramRun check = tv::testing::RunProgram(TARVELIN_MSG_BINARY, {"check", "E0012base\\"});
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("is sound"), std::string::npos) << check.out;

  Bytes headers = area.headers();
  headers[8] = 0x40;  // text length 64 in a text file of 9 bytes
  tv::testing::WriteBytes(area.HeaderFile(), headers);
  check = tv::testing::RunProgram(TARVELIN_MSG_BINARY, {"check", "E0012base\\"});
  EXPECT_NE(check.exitCode, 0);
  EXPECT_NE(check.out.find("MSGH012.BBS at byte 8: "), std::string::npos) << check.out;
  EXPECT_EQ(ReadBytes(area.HeaderFile()), headers);
}

TEST_F(EzycomFaxRunE2eTest, AnAreaThatCannotBeOpenedStopsTheRun) {
  fx::Area area("base", 12);
  area.Add(Request("Joe Caller", "Aunt May", "555-1212 / Hi", "Hi\rText\r"));
  area.Write();
  const std::string badNumber = "an Ezycom area starts with its area number in four characters, as in \"E   1/srv/ezy/\"";
  const std::pair<const char*, std::string> cases[] = {{"E0012nowhere\\", "the directory nowhere\\ does not exist"},
                                                       {"E0000base\\", badNumber},
                                                       {"Exyzwbase\\", badNumber}};
  for (const auto& [id, cause] : cases) {
    std::filesystem::remove("tarvelin.log");
    WriteConfig(id);
    EXPECT_EQ(RunUnattended(), 4) << id;
    EXPECT_EQ(RunLogLines(LogFrame::kTitle, true),
              (Lines{"ERROR 4 - Cannot Open message base", "Message base " + std::string(id) + ": " + cause}));
  }
  EXPECT_EQ(FilesIn("work"), std::vector<std::string>{});
  EXPECT_EQ(ReadBytes(area.HeaderFile()), area.headers());
  EXPECT_FALSE(std::filesystem::exists("nowhere"));
}

}  // namespace
}  // namespace tv::e2e
