// Whole unattended runs of the tarvelin binary over a Squish area built byte
// by byte: every message exported (control information left out), vetted
// and batched, and the area left empty with all its frames free.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fax_run_e2e_fixture.h"
#include "msgbase/squish/squish_fixture.h"

namespace tv::e2e {
namespace {

using namespace tv::squish_test;

// Messages written on 19 December 2026 at 13:05:10; Squish times carry the
// seconds.
constexpr std::uint16_t kWritten = DosDate(2026, 12, 19);
// DOS times count seconds in steps of two, so an odd second here could not come back as written in
// kWrittenText.
constexpr std::uint16_t kWrittenTime = DosTime(13, 5, 10);
constexpr const char* kWrittenText = "12/19/26 13:05:10";

// The subject carries the fax number before the slash: "555-1212 / Birthday" ends as the number
// 555-1212 and the subject Birthday. The id names the exported file, so 4 gives 4.txt.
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

class SquishFaxRunE2eTest : public FaxRunE2eFixture {
 protected:
  void SetUp() override {
    FaxRunE2eFixture::SetUp();
    std::filesystem::create_directory("base");
  }
};

TEST_F(SquishFaxRunE2eTest, EveryMessageIsExportedVettedAndDeleted) {
  SquishArea area;
  // The frames are kept for the free-list checks at the end. The first line of a text is dropped,
  // as are lines that begin with \x01 and the \n after y, so the third text comes out as y and z.
  // A text ending in \r gives an empty last line.
  const std::vector<std::uint32_t> frames = {
      area.Add(Request(1, "Joe Caller", "Aunt May", "555-1212 / Birthday", "\x01MSGID: 1:100/7 1234\x01PID: Ed",
                       "Hi there\r\x01PID: Editor 1\rDear May,\rHappy birthday!\r")),
      area.Add(Request(4, "Joe Caller", "Uncle Bob", "1-312-555-1212 / Far away", "", "hello\rCall me.\r")),
      area.Add(Request(9, "Trusted Caller", "Cousin", "1-312-555-7777 / Long", "", "x\ry\n\rz")),
  };
  area.Write("base/FAX");
  // The leading s marks a Squish area; the backslash and the lower case must still lead to
  // base/FAX.SQD and base/FAX.SQI.
  WriteConfig("sbase\\fax");
  WriteVettingLists();

  EXPECT_EQ(RunUnattended(), 0);

  EXPECT_EQ(FilesIn("work"), (std::vector<std::string>{"1.txt", "9.txt"}));
  EXPECT_EQ(FilesIn("bad"), std::vector<std::string>{"4.txt"});
  EXPECT_EQ(ReadText("work/1.txt"),
            ExportedFile(1, "Joe Caller", "Aunt May", "Birthday", {"Dear May,", "Happy birthday!", ""},
                         kWrittenText));
  EXPECT_EQ(ReadText("bad/4.txt"),
            ExportedFile(4, "Joe Caller", "Uncle Bob", "Far away", {"Call me.", ""}, kWrittenText));
  EXPECT_EQ(ReadText("work/9.txt"), ExportedFile(9, "Trusted Caller", "Cousin", "Long", {"y", "z"}, kWrittenText));
  // Every entry was handled, so the work list and its journal are retired.
  EXPECT_FALSE(std::filesystem::exists("work/rared.tmp"));
  EXPECT_FALSE(std::filesystem::exists("work/rared.jnl"));
  // Message 4 was turned down and has no entry. FAXSEND returns 1 for a fax it has sent, so a file
  // is deleted after success and stays in WORK after a failure.
  EXPECT_EQ(ReadText("fax/rared.bat"),
            "FAXSEND 555-1212 WORK\\1.txt /Q\r\nIf errorlevel 1 del WORK\\1.txt\r\n\r\n"
            "FAXSEND 1-312-555-7777 WORK\\9.txt /Q\r\nIf errorlevel 1 del WORK\\9.txt\r\n\r\n");

  // The log lines of the three messages come before the rejection of number 4, because the whole
  // area is exported before vetting starts.
  Lines expectedLog = LogOf({MessageLogLines(1, "Joe Caller", "Aunt May", "555-1212"),
                             MessageLogLines(4, "Joe Caller", "Uncle Bob", "1-312-555-1212"),
                             MessageLogLines(9, "Trusted Caller", "Cousin", "1-312-555-7777")});
  expectedLog.push_back("Joe Caller not authorized to send to 1-312-555-1212");
  expectedLog.push_back("     4.txt moved to BAD\\");
  EXPECT_EQ(RunLogLines(LogFrame::kUnchecked), expectedLog);

  // The area is empty: no messages, every frame on the free list, in the
  // order they were freed (from the highest message down), and an empty
  // index.
  const Bytes data = ReadBytes("base/FAX.SQD");
  // Deleting frees frames inside the file and does not shorten it.
  ASSERT_EQ(data.size(), area.data.size());
  EXPECT_EQ(DwordAt(data, kBhCount), 0u);
  EXPECT_EQ(DwordAt(data, kBhFirst), 0u);
  EXPECT_EQ(DwordAt(data, kBhLast), 0u);
  // One above the highest id, 9; emptying the area must not start the ids again at 1.
  EXPECT_EQ(DwordAt(data, kBhNextId), 10u);
  const std::vector<std::uint32_t> freed(frames.rbegin(), frames.rend());
  EXPECT_EQ(Chain(data, DwordAt(data, kBhFirstFree)), freed);
  // The free list is linked in both directions, and a wrong back link would show only when it is
  // walked from its last frame.
  EXPECT_EQ(ReverseChain(data, DwordAt(data, kBhLastFree)), freed);
  for (std::uint32_t frame : frames) EXPECT_EQ(FrameAt(data, frame).type, 1);
  EXPECT_EQ(std::filesystem::file_size("base/FAX.SQI"), 0u);
  EXPECT_EQ(FilesIn("base"), (std::vector<std::string>{"FAX.SQD", "FAX.SQI"}));
}

// An area beyond the 5,200 records of the original index and a letter
// beyond its 34,000-byte text buffer are exported whole.
TEST_F(SquishFaxRunE2eTest, ALargeAreaAndALongLetterAreExportedWhole) {
  constexpr std::uint32_t kMessages = 5300;
  SquishArea area;
  std::string letter = "discarded first line\r";
  while (letter.size() < 40000) letter += std::string(70, 'w') + "\r";
  // The first line of 21 bytes and 564 lines of 71 bytes make 40,065, so this closing line lies
  // beyond the old limit and its presence in the export shows that the end was not cut off.
  letter += "Yours, May\r";
  area.Add(Request(1, "Joe Caller", "Aunt May", "555-1212 / Long", "", letter));
  for (std::uint32_t id = 2; id <= kMessages; ++id)
    area.Add(Request(id, "Joe Caller", "Aunt May", "555-1212 / Hi", "", "Hi\rShort\r"));
  area.Write("base/fax");
  WriteConfig("Sbase/fax");
  WriteText("Secure.lst", "");
  WriteText("numbers.bad", "");

  EXPECT_EQ(RunUnattended(), 0);

  const std::vector<std::string> files = FilesIn("work");
  EXPECT_EQ(std::count_if(files.begin(), files.end(), [](const std::string& f) { return f.ends_with(".txt"); }),
            kMessages);
  const std::string exported = ReadText("work/1.txt");
  EXPECT_NE(exported.find("Yours, May"), std::string::npos);
  EXPECT_NE(ReadText("work/5300.txt").find("Short"), std::string::npos);
  const Bytes data = ReadBytes("base/fax.SQD");
  EXPECT_EQ(DwordAt(data, kBhCount), 0u);
  EXPECT_EQ(std::filesystem::file_size("base/fax.SQI"), 0u);
}

TEST_F(SquishFaxRunE2eTest, AnAreaWithoutItsIndexCannotBeOpened) {
  SquishArea area;
  area.Add(Request(1, "Joe Caller", "Aunt May", "555-1212 / Hi", "", "Hi\rText\r"));
  area.Write("base/fax");
  std::filesystem::remove("base/fax.SQI");
  // The area may be named with its extension too, and the log repeats the name as configured, not
  // as it is on disk.
  WriteConfig("Sbase/fax.sqd");

  EXPECT_EQ(RunUnattended(), 4);

  const Lines log = RunLogLines(LogFrame::kUnchecked);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "ERROR 4 - Cannot Open message base");
  // rfind from position 0 tests the beginning of the line only; the reason after the colon is left
  // open.
  EXPECT_EQ(log[1].rfind("Message base Sbase/fax.sqd: ", 0), 0u) << log[1];
  // A failed open must leave the data file unchanged byte for byte, or requests not yet exported
  // would be lost.
  EXPECT_EQ(ReadBytes("base/fax.SQD"), area.data);
  EXPECT_TRUE(FilesIn("work").empty());
}

}  // namespace
}  // namespace tv::e2e
