// Whole unattended runs of the tarvelin binary over a JAM area built byte by
// byte: every message exported (control lines left out as the export says),
// vetted and batched, and every message deleted from the area.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fax_run_e2e_fixture.h"
#include "msgbase/jam/jam_fixture.h"

namespace tv::e2e {
namespace {

namespace fx = tv::testing::jam_fixture;
using tv::testing::Bytes;

// Messages written on 19 December 2026 at 13:05:10.
constexpr std::uint32_t kWritten = fx::kDec19th2026 + 7 * 3600;

fx::Message Request(std::string from, std::string to, std::string subject, std::string text,
                    std::vector<fx::Subfield> control = {}) {
  fx::Message m;
  m.from = std::move(from);
  m.to = std::move(to);
  m.subject = std::move(subject);
  m.text = std::move(text);
  m.dateWritten = kWritten;
  m.before = std::move(control);
  return m;
}

class JamFaxRunE2eTest : public FaxRunE2eFixture {
 protected:
  void SetUp() override {
    FaxRunE2eFixture::SetUp();
  }
};

TEST_F(JamFaxRunE2eTest, EveryMessageIsExportedVettedAndDeleted) {
  fx::Area area(10);
  area.Add(Request("Joe Caller", "Aunt May", "555-1212 / Birthday", "Dear May,\rHappy birthday!\r",
                   {{4, "1:100/7 1234abcd"}, {7, "Ed"}}));
  area.Add(Request("Joe Caller", "Uncle Bob", "1-312-555-1212 / Far away", "hello\rCall me.\r"));
  fx::Message gone = Request("Joe Caller", "Nobody", "555-0000 / Gone", "Deleted before the run\r");
  gone.deletedInIndex = true;
  area.Add(gone);
  area.Add(Request("Trusted Caller", "Cousin", "1-312-555-7777 / Long", "x\ry\n\rz", {{2000, "TZUTC: 0100"}}));
  fx::PutDword(area.info(), 8, 40);  // modification counter
  area.Write();
  const Bytes headerBefore = area.HeaderFile();
  WriteConfig("Jjam\\faxarea");
  WriteVettingLists();

  EXPECT_EQ(RunUnattended(), 0);

  EXPECT_EQ(FilesIn("work"), (std::vector<std::string>{"10.txt", "13.txt"}));
  EXPECT_EQ(FilesIn("bad"), std::vector<std::string>{"11.txt"});
  // The first line read (here the MSGID control line) never reaches the
  // file, and PID lines are left out.
  EXPECT_EQ(ReadText("work/10.txt"),
            ExportedFile(10, "Joe Caller", "Aunt May", "Birthday", {"Dear May,", "Happy birthday!", ""}));
  EXPECT_EQ(ReadText("bad/11.txt"), ExportedFile(11, "Joe Caller", "Uncle Bob", "Far away", {"Call me.", ""}));
  EXPECT_EQ(ReadText("work/13.txt"), ExportedFile(13, "Trusted Caller", "Cousin", "Long", {"x", "y", "z"}));
  // Every entry was handled, so the work list and its journal are retired.
  EXPECT_FALSE(std::filesystem::exists("work/rared.tmp"));
  EXPECT_FALSE(std::filesystem::exists("work/rared.jnl"));
  EXPECT_EQ(ReadText("fax/rared.bat"),
            "FAXSEND 555-1212 WORK\\10.txt /Q\r\nIf errorlevel 1 del WORK\\10.txt\r\n\r\n"
            "FAXSEND 1-312-555-7777 WORK\\13.txt /Q\r\nIf errorlevel 1 del WORK\\13.txt\r\n\r\n");

  Lines expectedLog = LogOf({MessageLogLines(10, "Joe Caller", "Aunt May", "555-1212"),
                             MessageLogLines(11, "Joe Caller", "Uncle Bob", "1-312-555-1212"),
                             MessageLogLines(13, "Trusted Caller", "Cousin", "1-312-555-7777")});
  expectedLog.push_back("Joe Caller not authorized to send to 1-312-555-1212");
  expectedLog.push_back("     11.txt moved to BAD\\");
  EXPECT_EQ(RunLogLines(LogFrame::kUnchecked), expectedLog);

  // Every index record carries the deletion mark and every header the
  // deleted attribute; the counters went down and up; the texts stayed.
  const Bytes index = ReadBytes("jam/FAXAREA.JDX");
  ASSERT_EQ(index.size(), area.index().size());
  for (std::size_t r = 0; r < 4; ++r) {
    EXPECT_EQ(fx::DwordAt(index, 8 * r), 0xFFFFFFFFu) << r;
    EXPECT_EQ(fx::DwordAt(index, 8 * r + 4), fx::DwordAt(area.index(), 8 * r + 4)) << r;
  }
  const Bytes header = ReadBytes("jam/FAXAREA.JHR");
  ASSERT_EQ(header.size(), headerBefore.size());
  EXPECT_EQ(fx::DwordAt(header, 12), 0u);
  EXPECT_EQ(fx::DwordAt(header, 8), 43u);
  for (std::size_t r : {0u, 1u, 3u}) {
    const std::uint32_t at = fx::DwordAt(area.index(), 8 * r + 4);
    EXPECT_EQ(fx::DwordAt(header, at + 52), fx::DwordAt(headerBefore, at + 52) | 0x80000000u) << r;
  }
  EXPECT_EQ(ReadBytes("jam/FAXAREA.JDT"), area.text());
  EXPECT_EQ(FilesIn("jam"), (std::vector<std::string>{"FAXAREA.JDT", "FAXAREA.JDX", "FAXAREA.JHR"}));

  // A second run finds nothing left.
  std::filesystem::remove("work/rared.tmp");
  EXPECT_EQ(RunUnattended(), 0);
  // Every entry was handled, so the work list and its journal are retired.
  EXPECT_FALSE(std::filesystem::exists("work/rared.tmp"));
  EXPECT_FALSE(std::filesystem::exists("work/rared.jnl"));
  EXPECT_EQ(ReadBytes("jam/FAXAREA.JHR"), header);
}

// A message as jamnntpd posts it, with the SEEN-BY and PATH an echomail
// tosser adds: none of their control data reaches the fax, every word of the
// letter does.
TEST_F(JamFaxRunE2eTest, PostedControlDataStaysOutAndTheLetterIsWhole) {
  std::string seenBy;
  for (int node = 1; seenBy.size() < 200; ++node) seenBy += (seenBy.empty() ? "" : " ") + std::string("200/") + std::to_string(node);
  seenBy.resize(200);
  fx::Message m = Request("Joe Caller", "Aunt May", "555-1212 / Hello",
                          "Dear May,\rPlease call RAPID Couriers.\rOur INTL office will pay.\rDon't be STUPID.\r",
                          {{2000, "CHRS: IBMPC 2"}, {2000, "TZUTC: 0000"}, {2000, "REPLYADDR joe@example.org"}});
  m.after = {{2001, seenBy}, {2002, "200/1"}};
  fx::Area area(10);
  area.Add(m);
  area.Write();
  WriteConfig("Jjam\\faxarea");
  WriteText("numbers.bad", "555-9999\r\n");

  EXPECT_EQ(RunUnattended(), 0);

  EXPECT_EQ(FilesIn("work"), std::vector<std::string>{"10.txt"});
  EXPECT_EQ(ReadText("work/10.txt"),
            ExportedFile(10, "Joe Caller", "Aunt May", "Hello",
                         {"Dear May,", "Please call RAPID Couriers.", "Our INTL office will pay.", "Don't be STUPID.", ""}));
}

// A letter of 100,000 bytes reaches the exported file whole.
TEST_F(JamFaxRunE2eTest, AHundredThousandByteLetterIsExportedWhole) {
  Lines letter;
  std::string text = "first line\r";
  for (int i = 0; text.size() < 100000; ++i) {
    letter.push_back("Line " + std::to_string(i) + " of a long letter");
    text += letter.back() + "\r";
  }
  letter.push_back("");
  fx::Area area(10);
  area.Add(Request("Joe Caller", "Aunt May", "555-1212 / Long", text));
  area.Write();
  WriteConfig("Jjam\\faxarea");
  WriteText("numbers.bad", "555-9999\r\n");

  EXPECT_EQ(RunUnattended(), 0);

  EXPECT_EQ(ReadText("work/10.txt"), ExportedFile(10, "Joe Caller", "Aunt May", "Long", letter));
}

// A damaged header between two sound ones: its message is neither exported
// nor touched, the run names it and goes on.
TEST_F(JamFaxRunE2eTest, ADamagedMessageIsLeftInTheAreaAndTheOthersGo) {
  fx::Area area(10);
  area.Add(Request("Joe Caller", "Aunt May", "555-1212 / One", "x\rFirst\r"));
  area.Add(Request("Joe Caller", "Uncle Bob", "555-3434 / Two", "x\rSecond\r"));
  area.Add(Request("Joe Caller", "Cousin", "555-5656 / Three", "x\rThird\r"));
  const std::uint32_t second = fx::DwordAt(area.index(), 12);
  area.headers()[second - 1024] = 'X';  // no JAM signature
  area.Write();
  WriteConfig("Jjam\\faxarea");
  WriteText("numbers.bad", "555-9999\r\n");

  EXPECT_EQ(RunUnattended(), 0);

  EXPECT_EQ(FilesIn("work"), (std::vector<std::string>{"10.txt", "12.txt"}));
  const Bytes header = ReadBytes("jam/FAXAREA.JHR");
  const Bytes index = ReadBytes("jam/FAXAREA.JDX");
  EXPECT_TRUE(std::equal(header.begin() + second, header.begin() + second + 76, area.HeaderFile().begin() + second));
  EXPECT_EQ(fx::DwordAt(index, 8), fx::DwordAt(area.index(), 8));
  EXPECT_EQ(fx::DwordAt(index, 0), 0xFFFFFFFFu);
  EXPECT_EQ(fx::DwordAt(index, 16), 0xFFFFFFFFu);
  const Lines log = RunLogLines(LogFrame::kUnchecked);
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& line) { return line.starts_with("Message 11 left in the area"); }),
            1);
}

// A deletion that stopped after the deleted attribute of the header: the
// run's open finishes it in the index, the live messages are exported once
// and the deleted one never, and a second run finds nothing left.
TEST_F(JamFaxRunE2eTest, ADeletionStoppedAfterTheHeaderIsFinishedAndNotExported) {
  fx::Area area(10);
  area.Add(Request("Joe Caller", "Aunt May", "555-1212 / One", "x\rFirst\r"));
  area.Add(Request("Joe Caller", "Uncle Bob", "555-3434 / Two", "x\rSecond\r"));
  area.Add(Request("Joe Caller", "Cousin", "555-5656 / Three", "x\rThird\r"));
  const std::size_t attributes = fx::DwordAt(area.index(), 12) - 1024 + 52;
  fx::PutDword(area.headers(), attributes, fx::DwordAt(area.headers(), attributes) | 0x80000000u);
  area.Write();
  WriteConfig("Jjam\\faxarea");
  WriteText("numbers.bad", "555-9999\r\n");

  EXPECT_EQ(RunUnattended(), 0);

  EXPECT_EQ(FilesIn("work"), (std::vector<std::string>{"10.txt", "12.txt"}));
  const std::string batch = ReadText("fax/rared.bat");
  EXPECT_EQ(batch,
            "FAXSEND 555-1212 WORK\\10.txt /Q\r\nIf errorlevel 1 del WORK\\10.txt\r\n\r\n"
            "FAXSEND 555-5656 WORK\\12.txt /Q\r\nIf errorlevel 1 del WORK\\12.txt\r\n\r\n");
  const Bytes index = ReadBytes("jam/FAXAREA.JDX");
  for (std::size_t r = 0; r < 3; ++r) EXPECT_EQ(fx::DwordAt(index, 8 * r), 0xFFFFFFFFu) << r;
  EXPECT_EQ(fx::DwordAt(ReadBytes("jam/FAXAREA.JHR"), 12), 0u);

  EXPECT_EQ(RunUnattended(), 0);
  EXPECT_EQ(FilesIn("work"), (std::vector<std::string>{"10.txt", "12.txt"}));
  EXPECT_EQ(ReadText("fax/rared.bat"), batch);
}

TEST_F(JamFaxRunE2eTest, AnAreaWithoutItsIndexCannotBeOpened) {
  fx::Area area;
  area.Add(Request("Joe Caller", "Aunt May", "555-1212 / Hi", "Hi\rText\r"));
  area.Write();
  std::filesystem::remove("jam/FAXAREA.JDX");
  WriteConfig("Jjam/faxarea");

  EXPECT_EQ(RunUnattended(), 4);

  EXPECT_EQ(RunLogLines(LogFrame::kUnchecked),
            (Lines{"ERROR 4 - Cannot Open message base", "Message base Jjam/faxarea: error 2 (file not found) in jam/"}));
  EXPECT_EQ(ReadBytes("jam/FAXAREA.JHR"), area.HeaderFile());
  EXPECT_TRUE(FilesIn("work").empty());
}

}  // namespace
}  // namespace tv::e2e
