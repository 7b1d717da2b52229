// Whole unattended runs of the tarvelin binary over a Squish area built byte
// by byte: every message exported (control information left out), vetted
// and batched, and the area left empty with all its frames free.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "msgbase/squish/squish_fixture.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tv::e2e {
namespace {

using tv::testing::RunUnattended;
using namespace tv::squish_test;
using tv::testing::ReadBytes;
using tv::testing::ReadText;
using tv::testing::WriteText;
using Lines = std::vector<std::string>;

// Messages written on 19 December 2026 at 13:05:10; Squish times carry the
// seconds.
constexpr std::uint16_t kWritten = DosDate(2026, 12, 19);
constexpr std::uint16_t kWrittenTime = DosTime(13, 5, 10);

std::string ExportedFile(int number, const std::string& from, const std::string& to, const std::string& subject,
                         const Lines& text) {
  std::string file = "Message Number: " + std::to_string(number) + "\r\nDate: 12/19/26 13:05:10\r\nFrom: " + from +
                     std::string(45 - from.size(), ' ') + "\r\nTo: " + to + "\r\nSubj: " + subject + "\r\n\r\n" +
                     std::string(72, '-') + "\r\n\r\r\n";
  for (const std::string& line : text) file += line + "\r\n";
  file += "\r\r\n" + std::string(71, '-') + "\r\n \r\n    ***  Sent to you through the services of Tarvelin Test BBS  ***" +
          std::string(5, ' ') + "\r\n" + std::string(23, ' ') + "555-0100      Springfield" + std::string(24, ' ') +
          "\r\n";
  return file;
}

Lines MessageLogLines(int number, const std::string& from, const std::string& to, const std::string& faxNumber) {
  return {"Message Number: " + std::to_string(number), "From: " + from + std::string(45 - from.size(), ' '),
          "To: " + to, faxNumber, "\r"};
}

FixtureMessage Request(std::uint32_t id, std::string from, std::string to, std::string subject, std::string control,
                       std::string text) {
  FixtureMessage m;
  m.uniqueId = id;
  m.from = std::move(from);
  m.to = std::move(to);
  m.subject = std::move(subject);
  m.control = std::move(control);
  m.text = std::move(text);
  m.date = kWritten;
  m.time = kWrittenTime;
  return m;
}

class SquishFaxRunE2eTest : public tv::testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    for (const char* dir : {"work", "bad", "fax", "base"}) std::filesystem::create_directory(dir);
  }

  void WriteConfig(const std::string& msgBaseId) {
    const std::string faxDir = (Dir() / "fax").string() + "/";
    const Lines lines = {"Sysop Name", "Tarvelin Test BBS", "555-0100", "Springfield", msgBaseId,
                         faxDir,       "WORK\\",            "BAD\\",    "NONE",        "NONE",
                         "FAXSEND ^P ^F /Q", "1",           "DEFAULT"};
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    WriteText("Tarvelin.cfg", text);
  }

  // The run's own lines of a first run's log (after title, empty line, stamp).
  static Lines RunLogLines() {
    const std::string text = ReadText("tarvelin.log");
    Lines lines;
    for (std::size_t start = 0, end; start < text.size(); start = end + 2) {
      end = text.find("\r\n", start);
      if (end == std::string::npos) break;
      lines.push_back(text.substr(start, end - start));
    }
    if (lines.size() < 3) {
      ADD_FAILURE() << "log without title and stamp";
      return {};
    }
    return Lines(lines.begin() + 3, lines.end());
  }

  static std::vector<std::string> FilesIn(const char* dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(SquishFaxRunE2eTest, EveryMessageIsExportedVettedAndDeleted) {
  SquishArea area;
  const std::vector<std::uint32_t> frames = {
      area.Add(Request(1, "Joe Caller", "Aunt May", "555-1212 / Birthday", "\x01MSGID: 1:100/7 1234\x01PID: Ed",
                       "Hi there\r\x01PID: Editor 1\rDear May,\rHappy birthday!\r")),
      area.Add(Request(4, "Joe Caller", "Uncle Bob", "1-312-555-1212 / Far away", "", "hello\rCall me.\r")),
      area.Add(Request(9, "Trusted Caller", "Cousin", "1-312-555-7777 / Long", "", "x\ry\n\rz")),
  };
  area.Write("base/FAX");
  WriteConfig("sbase\\fax");
  WriteText("Secure.lst", "Trusted Caller\r\n");
  WriteText("numbers.bad", "555-9999\r\n");

  EXPECT_EQ(RunUnattended(), 0);

  EXPECT_EQ(FilesIn("work"), (std::vector<std::string>{"1.txt", "9.txt", "rared.tmp"}));
  EXPECT_EQ(FilesIn("bad"), std::vector<std::string>{"4.txt"});
  EXPECT_EQ(ReadText("work/1.txt"),
            ExportedFile(1, "Joe Caller", "Aunt May", "Birthday", {"Dear May,", "Happy birthday!", ""}));
  EXPECT_EQ(ReadText("bad/4.txt"), ExportedFile(4, "Joe Caller", "Uncle Bob", "Far away", {"Call me.", ""}));
  EXPECT_EQ(ReadText("work/9.txt"), ExportedFile(9, "Trusted Caller", "Cousin", "Long", {"y", "z"}));
  EXPECT_EQ(ReadText("work/rared.tmp"),
            "Joe Caller,555-1212,1.txt\r\n"
            "Joe Caller,1-312-555-1212,4.txt\r\n"
            "Trusted Caller,1-312-555-7777,9.txt\r\n");
  EXPECT_EQ(ReadText("fax/rared.bat"),
            "FAXSEND 555-1212 WORK\\1.txt /Q\r\nIf errorlevel 1 del WORK\\1.txt\r\n\r\n"
            "FAXSEND 1-312-555-7777 WORK\\9.txt /Q\r\nIf errorlevel 1 del WORK\\9.txt\r\n\r\n");

  Lines expectedLog;
  for (const Lines& message : {MessageLogLines(1, "Joe Caller", "Aunt May", "555-1212"),
                               MessageLogLines(4, "Joe Caller", "Uncle Bob", "1-312-555-1212"),
                               MessageLogLines(9, "Trusted Caller", "Cousin", "1-312-555-7777")})
    expectedLog.insert(expectedLog.end(), message.begin(), message.end());
  expectedLog.push_back("Joe Caller not authorized to send to 1-312-555-1212");
  expectedLog.push_back("     4.txt moved to BAD\\");
  EXPECT_EQ(RunLogLines(), expectedLog);

  // The area is empty: no messages, every frame on the free list, in the
  // order they were freed, and an empty index.
  const Bytes data = ReadBytes("base/FAX.SQD");
  ASSERT_EQ(data.size(), area.data.size());
  EXPECT_EQ(DwordAt(data, kBhCount), 0u);
  EXPECT_EQ(DwordAt(data, kBhFirst), 0u);
  EXPECT_EQ(DwordAt(data, kBhLast), 0u);
  EXPECT_EQ(DwordAt(data, kBhNextId), 10u);
  EXPECT_EQ(Chain(data, DwordAt(data, kBhFirstFree)), frames);
  EXPECT_EQ(ReverseChain(data, DwordAt(data, kBhLastFree)), frames);
  for (std::uint32_t frame : frames) EXPECT_EQ(FrameAt(data, frame).type, 1);
  EXPECT_EQ(std::filesystem::file_size("base/FAX.SQI"), 0u);
  EXPECT_EQ(FilesIn("base"), (std::vector<std::string>{"FAX.SQD", "FAX.SQI"}));
}

TEST_F(SquishFaxRunE2eTest, AnAreaWithoutItsIndexCannotBeOpened) {
  SquishArea area;
  area.Add(Request(1, "Joe Caller", "Aunt May", "555-1212 / Hi", "", "Hi\rText\r"));
  area.Write("base/fax");
  std::filesystem::remove("base/fax.SQI");
  WriteConfig("Sbase/fax.sqd");

  EXPECT_EQ(RunUnattended(), 4);

  EXPECT_EQ(RunLogLines(), Lines{"ERROR 4 - Cannot Open message base"});
  EXPECT_EQ(ReadBytes("base/fax.SQD"), area.data);
  EXPECT_TRUE(FilesIn("work").empty());
}

}  // namespace
}  // namespace tv::e2e
