// Unattended runs of the tarvelin binary over a Fido stored-message area
// built byte by byte: every message is exported exactly as a run over a
// Hudson base with the same fields and text exports it, each message file is
// erased, and the area's other files are left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fax_run_e2e_fixture.h"
#include "hudson_fixture.h"

namespace tv::e2e {
namespace {

using tv::testing::FaxRunSettings;
namespace fs = std::filesystem;
using namespace std::string_literals;
using tv::testing::WriteBytes;
using Files = std::map<std::string, std::string>;  // path -> content

// One fax request as both formats store it.
struct Request {
  std::uint16_t number;
  std::string from, to, subject;
  std::string hudsonText;  // CR line ends
  std::string fidoText;    // the same text as other software stores it
  std::string fidoDateTime = "19 Dec 26  13:05:00";
};

// A stored message (FTS-0001): names and subject NUL-terminated in fixed
// fields, the date-time text at 144, the text from 190.
Bytes FidoMessage(const Request& r) {
  Bytes bytes(190, 0);
  std::copy(r.from.begin(), r.from.end(), bytes.begin());
  std::copy(r.to.begin(), r.to.end(), bytes.begin() + 36);
  std::copy(r.subject.begin(), r.subject.end(), bytes.begin() + 72);
  std::copy(r.fidoDateTime.begin(), r.fidoDateTime.end(), bytes.begin() + 144);
  PutWord(bytes, 168, 7);    // origNode
  PutWord(bytes, 172, 100);  // origNet
  bytes.insert(bytes.end(), r.fidoText.begin(), r.fidoText.end());
  return bytes;
}

std::vector<Request> Requests() {
  const std::string longLine =
      "This line is longer than the seventy-eight characters of an exported line, so it wraps at a blank.";
  return {
      {1, "Joe Caller", "Aunt May", "555-1212 / Happy Birthday",
       "Hi there\r\x01MSGID: 1:100/7 12345678\rDear May,\rHappy birthday!\r\x01PID: Editor 1\r",
       "Hi there\r\n\x01MSGID: 1:100/7 12345678\r\nDear May,\r\nHappy\x8D birthday!\r\n\x01PID: Editor 1\r\n\0"s},
      {3, "Joe Caller", "Uncle Bob", "1-312-555-1212 / Far away", "hello\rCall me.\r",
       "hello\rCall me.\r\0left over from an older text\r"s, "Sat 19 Dec 26 13:05"},
      {12, "Trusted Caller", "Cousin", "1-312-555-7777 / Long",
       "\x01INTL 1:100/1 1:100/7\rGreetings,\r" + longLine + "\r\rBye\r",
       "\x01INTL 1:100/1 1:100/7\rGreetings,\r" + longLine + "\r\rBye\r"},
      {40, "Joe Caller", "Barred", "555-9999 / barred", "hi\rno\r", "hi\r\nno\r\n"},
  };
}

class FidoFaxRunE2eTest : public FaxRunE2eFixture {
 protected:
  void SetUp() override {
    FaxRunE2eFixture::SetUp();
    WriteVettingLists();
  }

  // The fax directory given as DOS text.
  static void WriteConfig(const std::string& msgBaseId) {
    FaxRunSettings settings;
    settings.msgBaseId = msgBaseId;
    settings.faxDir = "FAX\\";
    tv::testing::WriteConfig(settings);
  }

  // What a run left in the work, bad and fax directories, and its log lines
  // after the run stamp; all of it is removed for the next run.
  static Files TakeRunResults() {
    Files files;
    for (const char* dir : {"work", "bad", "fax"}) {
      for (const auto& entry : fs::directory_iterator(dir)) {
        files[std::string(dir) + "/" + entry.path().filename().string()] = ReadText(entry.path());
        fs::remove(entry.path());
      }
    }
    const std::string log = ReadText("tarvelin.log");
    const std::size_t stamp = log.find("\r\n---");
    const std::size_t afterStamp = stamp == std::string::npos ? std::string::npos : log.find("\r\n", stamp + 2);
    files["log"] = afterStamp == std::string::npos ? "no run stamp: " + log : log.substr(afterStamp + 2);
    fs::remove("tarvelin.log");
    return files;
  }
};

TEST_F(FidoFaxRunE2eTest, ExportsLikeAHudsonRunErasesEveryMessageAndKeepsLastRead) {
  HudsonBase hudson;
  for (const Request& r : Requests()) {
    HudsonMessage m;
    m.number = r.number;
    m.board = 2;
    m.from = r.from, m.to = r.to, m.subject = r.subject, m.text = r.hudsonText;
    hudson.Add(m);
  }
  hudson.Write("base");
  WriteConfig("H002base\\");
  ASSERT_EQ(RunUnattended(), 0);
  const Files hudsonRun = TakeRunResults();

  fs::create_directory("netmail");
  const std::vector<std::string> names = {"1.MSG", "3.msg", "12.MSG", "40.Msg"};
  for (std::size_t i = 0; i < names.size(); ++i) WriteBytes(fs::path("netmail") / names[i], FidoMessage(Requests()[i]));
  const Bytes lastRead = {0x0C, 0x00, 0x03, 0x00};
  WriteBytes("netmail/LastRead", lastRead);
  WriteText("netmail/AREA.TXT", "not a message");
  WriteConfig("fnetmail");
  ASSERT_EQ(RunUnattended(), 0);
  const Files fidoRun = TakeRunResults();

  EXPECT_EQ(fidoRun, hudsonRun);
  // The runs did something: 1 and 12 accepted, 3 and 40 rejected.
  EXPECT_EQ(hudsonRun.count("work/1.txt") + hudsonRun.count("work/12.txt") + hudsonRun.count("bad/3.txt") +
                hudsonRun.count("bad/40.txt"),
            4u);
  EXPECT_NE(hudsonRun.at("work/12.txt").find("wraps at a blank."), std::string::npos);
  EXPECT_EQ(hudsonRun.at("fax/rared.bat"),
            "FAXSEND 555-1212 WORK\\1.txt /Q\r\nIf errorlevel 1 del WORK\\1.txt\r\n\r\n"
            "FAXSEND 1-312-555-7777 WORK\\12.txt /Q\r\nIf errorlevel 1 del WORK\\12.txt\r\n\r\n");

  EXPECT_EQ(FilesIn("netmail"), (std::vector<std::string>{"AREA.TXT", "LastRead"}));
  EXPECT_EQ(ReadBytes("netmail/LastRead"), lastRead);
  EXPECT_EQ(ReadText("netmail/AREA.TXT"), "not a message");
}

TEST_F(FidoFaxRunE2eTest, AnEmptyOrMissingAreaExportsNothing) {
  for (const char* area : {"Fempty\\", "Fmissing"}) {
    fs::create_directory("empty");
    WriteConfig(area);
    ASSERT_EQ(RunUnattended(), 0) << area;
    const Files run = TakeRunResults();
    EXPECT_EQ(run.count("work/rared.tmp"), 0u) << area;
    EXPECT_EQ(run.count("fax/rared.bat"), 0u) << area;
    EXPECT_EQ(run.at("log"), "") << area;
  }
  EXPECT_FALSE(fs::exists("missing"));
}

// A letter of more than 100,000 bytes reaches the exported file whole, and
// tarvelin-msg read shows it to its last line.
TEST_F(FidoFaxRunE2eTest, ALongLetterIsExportedAndReadWhole) {
  tv::testing::Lines letter;
  std::string text = "Hi\r\n";
  while (text.size() < 100000) {
    letter.push_back("Line " + std::to_string(letter.size()) + " of a long letter, which goes on and on.");
    text += letter.back() + "\r\n";
  }
  letter.push_back("The very last line.");
  text += letter.back() + "\r\n";
  Request request{7, "Joe Caller", "Aunt May", "555-1212 / Long letter", "", text + "\0"s};
  fs::create_directory("netmail");
  WriteBytes("netmail/7.msg", FidoMessage(request));

  const tv::testing::ProgramRun read = tv::testing::RunProgram(TARVELIN_MSG_BINARY, {"read", "Fnetmail", "7"});
  ASSERT_EQ(read.exitCode, 0) << read.err;
  EXPECT_NE(read.out.find("Line 1000 of a long letter"), std::string::npos);
  EXPECT_NE(read.out.find("The very last line."), std::string::npos);

  WriteConfig("Fnetmail");
  ASSERT_EQ(RunUnattended(), 0);
  const Files run = TakeRunResults();
  // Compared as a whole without printing 100,000 bytes on a mismatch.
  // The export writes the empty line at the end of the text, as it does for
  // every format.
  letter.push_back("");
  EXPECT_TRUE(run.at("work/7.txt") == tv::testing::ExportedFile(7, request.from, request.to, "Long letter", letter));
  EXPECT_TRUE(FilesIn("netmail").empty());
}

// A sender and a subject that fill their fields without a NUL, as some
// programs write them: the run reads them to their limits, exports the
// letter and erases the message.
TEST_F(FidoFaxRunE2eTest, FieldsThatFillTheirBytesAreReadToTheirLimits) {
  const std::string sender = "Josephine Marie-Claire Caller-Smith";  // 35 characters
  const std::string topic = std::string(62, 't');
  Request request{5, sender + "X", "Aunt May", "555-1212/" + topic + "Y", "", "Hi\rDear May,\r\0"s};
  fs::create_directory("netmail");
  WriteBytes("netmail/5.msg", FidoMessage(request));
  WriteConfig("Fnetmail");
  ASSERT_EQ(RunUnattended(), 0);
  const Files run = TakeRunResults();
  ASSERT_EQ(run.count("work/5.txt"), 1u) << run.at("log");
  EXPECT_EQ(run.at("work/5.txt"), tv::testing::ExportedFile(5, sender, "Aunt May", topic, {"Dear May,", ""}));
  EXPECT_EQ(run.at("fax/rared.bat"), "FAXSEND 555-1212 WORK\\5.txt /Q\r\nIf errorlevel 1 del WORK\\5.txt\r\n\r\n");
  EXPECT_TRUE(FilesIn("netmail").empty());
}

// A message cut inside its header, between two sound ones: the run faxes the
// sound ones, leaves the cut one in the area and logs it; tarvelin-msg check
// names the file and the offset until the operator removes it.
TEST_F(FidoFaxRunE2eTest, ACutMessageIsLeftAloneAndReportedByTheCheck) {
  fs::create_directory("netmail");
  const std::vector<Request> requests = Requests();
  WriteBytes("netmail/1.msg", FidoMessage(requests[0]));
  const Bytes whole = FidoMessage(requests[2]);
  const Bytes cut(whole.begin(), whole.begin() + 120);
  WriteBytes("netmail/2.msg", cut);
  WriteBytes("netmail/12.msg", FidoMessage(requests[2]));

  WriteConfig("Fnetmail");
  ASSERT_EQ(RunUnattended(), 0);
  const Files run = TakeRunResults();
  EXPECT_EQ(run.count("work/1.txt") + run.count("work/12.txt"), 2u);
  EXPECT_EQ(run.count("work/2.txt") + run.count("bad/2.txt"), 0u);
  EXPECT_NE(run.at("log").find("Message 2 left in the area"), std::string::npos) << run.at("log");
  EXPECT_EQ(FilesIn("netmail"), (std::vector<std::string>{"2.msg"}));
  EXPECT_EQ(ReadBytes("netmail/2.msg"), cut);

  const tv::testing::ProgramRun damaged = tv::testing::RunProgram(TARVELIN_MSG_BINARY, {"check", "Fnetmail"});
  EXPECT_EQ(damaged.exitCode, 6) << damaged.out << damaged.err;
  EXPECT_NE(damaged.out.find("2.msg at byte 120: "), std::string::npos) << damaged.out;
  fs::remove("netmail/2.msg");
  const tv::testing::ProgramRun sound = tv::testing::RunProgram(TARVELIN_MSG_BINARY, {"check", "Fnetmail"});
  EXPECT_EQ(sound.exitCode, 0) << sound.out << sound.err;
}

}  // namespace
}  // namespace tv::e2e
