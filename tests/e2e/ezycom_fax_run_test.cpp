// Whole unattended runs of the tarvelin binary over an Ezycom area built
// byte by byte: the exported files, the work list, the log, the batch, and
// the area afterwards, whose headers carry the deleted mark.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "msgbase/ezycom/ezycom_fixture.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tv::e2e {
namespace {

using tv::testing::RunUnattended;
namespace fx = tv::testing::ezycom_fixture;
using tv::testing::Bytes;
using tv::testing::ReadBytes;
using tv::testing::ReadText;
using tv::testing::WriteText;
using Lines = std::vector<std::string>;
using namespace std::string_literals;

constexpr std::size_t kMsgAttr = 30;
constexpr std::uint8_t kDeleted = 0x01;

// One exported message: header block, the kept text lines, closing banner.
std::string ExportedFile(int number, const std::string& from, const std::string& to, const std::string& subject,
                         const Lines& text) {
  std::string file = "Message Number: " + std::to_string(number) + "\r\nDate: 12/19/26 13:05\r\nFrom: " + from +
                     std::string(45 - from.size(), ' ') + "\r\nTo: " + to + "\r\nSubj: " + subject + "\r\n\r\n" +
                     std::string(72, '-') + "\r\n\r\r\n";
  for (const std::string& line : text) file += line + "\r\n";
  // The banner and the telephone line centred in 72 characters.
  file += "\r\r\n" + std::string(71, '-') + "\r\n \r\n";
  file += "    ***  Sent to you through the services of Tarvelin Test BBS  ***" + std::string(5, ' ') + "\r\n";
  file += std::string(23, ' ') + "555-0100      Springfield" + std::string(24, ' ') + "\r\n";
  return file;
}

Lines MessageLogLines(int number, const std::string& from, const std::string& to, const std::string& faxNumber) {
  return {"Message Number: " + std::to_string(number), "From: " + from + std::string(45 - from.size(), ' '),
          "To: " + to, faxNumber, "\r"};
}

fx::Message Request(std::string from, std::string to, std::string subject, std::string text) {
  fx::Message m;
  m.from = std::move(from);
  m.to = std::move(to);
  m.subject = std::move(subject);
  m.text = std::move(text);
  m.postDate = fx::Stamp(2026, 12, 19, 13, 5, 0);
  return m;
}

class EzycomFaxRunE2eTest : public tv::testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    for (const char* dir : {"work", "bad", "fax"}) std::filesystem::create_directory(dir);
  }

  void WriteConfig(const std::string& msgBaseId) {
    const std::string faxDir = (Dir() / "fax").string() + "/";
    const Lines lines = {"Sysop Name", "Tarvelin Test BBS", "555-0100", "Springfield", msgBaseId, faxDir, "WORK\\",
                         "BAD\\",      "NONE",              "NONE",     "FAXSEND ^P ^F /Q", "1", "DEFAULT"};
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    WriteText("Tarvelin.cfg", text);
  }

  // The lines of the log after its title, empty line and first run stamp;
  // the stamps of later runs are dropped.
  static Lines RunLogLines() {
    const std::string text = ReadText("tarvelin.log");
    Lines lines;
    for (std::size_t start = 0, end; start < text.size(); start = end + 2) {
      end = text.find("\r\n", start);
      if (end == std::string::npos) {
        ADD_FAILURE() << "log line without CR LF";
        break;
      }
      lines.push_back(text.substr(start, end - start));
    }
    if (lines.size() < 3) {
      ADD_FAILURE() << "log without title and stamp";
      return {};
    }
    EXPECT_EQ(lines[0], std::string(30, ' ') + "Tarvelin Log" + std::string(30, ' '));
    Lines run;
    for (auto it = lines.begin() + 3; it != lines.end(); ++it)
      if (!it->empty() && it->substr(0, 4) != "--- ") run.push_back(*it);
    return run;
  }

  static std::vector<std::string> FilesIn(const char* dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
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
  WriteText("Secure.lst", "Trusted Caller\r\n");
  WriteText("NUMBERS.BAD", "555-9999\r\n");

  EXPECT_EQ(RunUnattended(), 0);

  EXPECT_EQ(FilesIn("work"), (std::vector<std::string>{"1.txt", "rared.tmp"}));
  EXPECT_EQ(FilesIn("bad"), (std::vector<std::string>{"3.txt", "4.txt"}));
  EXPECT_EQ(ReadText("work/1.txt"),
            ExportedFile(1, "Joe Caller", "Aunt May", "Happy Birthday", {"Dear May,", "Happy birthday!", ""}));
  EXPECT_EQ(ReadText("bad/3.txt"), ExportedFile(3, "Joe Caller", "Barred", "barred", {"no", ""}));
  EXPECT_EQ(ReadText("bad/4.txt"), ExportedFile(4, "Joe Caller", "Uncle Bob", "Far away", {"Call me.", ""}));
  EXPECT_EQ(ReadText("work/rared.tmp"),
            "Joe Caller,555-1212,1.txt\r\n"
            "Joe Caller,555-9999,3.txt\r\n"
            "Joe Caller,1-312-555-1212,4.txt\r\n");
  EXPECT_EQ(ReadText("fax/rared.bat"), "FAXSEND 555-1212 WORK\\1.txt /Q\r\nIf errorlevel 1 del WORK\\1.txt\r\n\r\n");

  Lines expectedLog;
  for (const Lines& message : {MessageLogLines(1, "Joe Caller", "Aunt May", "555-1212"),
                               MessageLogLines(3, "Joe Caller", "Barred", "555-9999"),
                               MessageLogLines(4, "Joe Caller", "Uncle Bob", "1-312-555-1212")})
    expectedLog.insert(expectedLog.end(), message.begin(), message.end());
  for (const char* line : {"Joe Caller attempted to send message to 555-9999", "     3.txt moved to BAD\\",
                           "Joe Caller not authorized to send to 1-312-555-1212", "     4.txt moved to BAD\\"})
    expectedLog.push_back(line);
  EXPECT_EQ(RunLogLines(), expectedLog);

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
  EXPECT_EQ(FilesIn("work"), (std::vector<std::string>{"1.txt", "rared.tmp"}));
  EXPECT_EQ(ReadText("work/rared.tmp"), "");
  EXPECT_EQ(ReadText("fax/rared.bat"), "FAXSEND 555-1212 WORK\\1.txt /Q\r\nIf errorlevel 1 del WORK\\1.txt\r\n\r\n");
  EXPECT_EQ(RunLogLines(), expectedLog);
  EXPECT_EQ(ReadBytes(area.HeaderFile()), headers);
}

TEST_F(EzycomFaxRunE2eTest, AnAreaThatCannotBeOpenedStopsTheRun) {
  fx::Area area("base", 12);
  area.Add(Request("Joe Caller", "Aunt May", "555-1212 / Hi", "Hi\rText\r"));
  area.Write();
  for (const char* id : {"E0012nowhere\\", "E0000base\\", "Exyzwbase\\"}) {
    std::filesystem::remove("tarvelin.log");
    WriteConfig(id);
    EXPECT_EQ(RunUnattended(), 4) << id;
    EXPECT_EQ(RunLogLines(), Lines{"ERROR 4 - Cannot Open message base"}) << id;
  }
  EXPECT_EQ(FilesIn("work"), std::vector<std::string>{});
  EXPECT_EQ(ReadBytes(area.HeaderFile()), area.headers());
  EXPECT_FALSE(std::filesystem::exists("nowhere"));
}

}  // namespace
}  // namespace tv::e2e
