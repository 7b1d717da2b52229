// The result lines of the shipped senders faxsend-outbox and faxsend-mgetty,
// on their own and through tarvelin-batch.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch_run_fixture.h"

namespace tv::batch {
namespace {

using testing::ReadText;
using testing::WriteText;

// The senders are run straight from the source tree, so the tests see the scripts as they are
// shipped.
std::string Tool(const std::string& name) { return std::string(TARVELIN_SOURCE_DIR) + "/contrib/" + name; }

// The exit code has the sense of the batch's "If errorlevel 1 del": 1 means the fax was taken and
// its file may go, 0 means it was not and the file must stay.
struct SenderCase {
  const char* name;
  const char* tool;
  std::vector<std::string> environment;  // {dir} stands for the test directory
  std::vector<std::string> arguments;
  int exitCode;
  const char* line;  // the result line
};

// gtest finds this by the type of its argument and names the case by it in messages, instead of
// dumping the bytes of the struct.
void PrintTo(const SenderCase& c, std::ostream* os) { *os << c.name; }

class SenderResultTest : public BatchRunTest, public ::testing::WithParamInterface<SenderCase> {};

TEST_P(SenderResultTest, WritesOneResultLine) {
  std::filesystem::create_directories("outbox");
  std::filesystem::create_directories("tools");
  // With a PATH of this directory alone the sender cannot find a faxspool installed on the
  // machine, so the case without one gives the same result everywhere.
  std::filesystem::create_symlink("/usr/bin/tr", "tools/tr");  // and no faxspool
  WriteText("7.TIF", "fax image");
  WriteScript("faxspool", "exit 0");  // stands in for mgetty-fax's own, found only through bin/
  std::vector<std::string> environment = {"TARVELIN_RESULT=" + (Dir() / "result").string()};
  for (std::string entry : GetParam().environment) {
    if (const std::size_t at = entry.find("{dir}"); at != std::string::npos) entry.replace(at, 5, Dir().string());
    environment.push_back(entry);
  }
  const testing::ProgramRun run = testing::RunProgram(Tool(GetParam().tool), GetParam().arguments, environment);
  EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;
  // The whole file is compared, so a second line or a missing newline fails as well.
  EXPECT_EQ(ReadText("result"), std::string(GetParam().line) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Senders, SenderResultTest,
    ::testing::Values(
        SenderCase{"OutboxQueued", "faxsend-outbox", {"FAX_OUTBOX=outbox"}, {"555-1212", "7.TIF"}, 1,
                   "queued job=\"555-1212_7.TIF\""},
        SenderCase{"OutboxMissing", "faxsend-outbox", {"FAX_OUTBOX=nowhere"}, {"555-1212", "7.TIF"}, 0,
                   "no-device reason=\"FAX_OUTBOX does not name a directory; 7.TIF not sent\""},
        SenderCase{"OutboxFileMissing", "faxsend-outbox", {"FAX_OUTBOX=outbox"}, {"555-1212", "8.TIF"}, 0,
                   "failed reason=\"8.TIF not found; not sent\""},
        SenderCase{"OutboxUsage", "faxsend-outbox", {"FAX_OUTBOX=outbox"}, {"555-1212"}, 0,
                   "failed reason=\"usage: faxsend-outbox NUMBER FILE\""},
        SenderCase{"MgettyWithoutFaxspool", "faxsend-mgetty", {"PATH={dir}/tools"}, {"555-1212", "7.TIF"}, 0,
                   "no-device reason=\"faxspool not found (install the Debian package mgetty-fax); 7.TIF not sent\""},
        SenderCase{"MgettyQueued", "faxsend-mgetty", {"PATH={dir}/bin:{dir}/tools"}, {"555-1212", "7.TIF"}, 1,
                   "queued"}),
    [](const ::testing::TestParamInfo<SenderCase>& info) { return std::string(info.param.name); });


// No outbox counts as a try; with the outbox there the fax is queued, and
// --status says so.
TEST_F(BatchRunTest, TheOutboxSendersResultsReachTheQueue) {
  testing::FaxRunSettings settings;
  settings.msgBaseId = "H001BASE";
  settings.sendCommand = Tool("faxsend-outbox") + " ^P ^F";
  testing::WriteConfig(settings);
  // With waits of 0 the job that failed is due at the very next run, so the test need not sleep.
  WriteText("Tarvelin.ini", "waits = 0\r\n");
  WriteText("work/7.txt", "letter");
  WriteBatch({Tool("faxsend-outbox") + " 555-1212 WORK\\7.txt", "If errorlevel 1 del WORK\\7.txt", ""});
  const std::vector<std::string> outbox = {"FAX_OUTBOX=" + (Dir() / "outbox").string()};
  // Both runs get the same FAX_OUTBOX. The directory does not exist yet, so the sender answers
  // no-device and exits with 0, and the job goes to the queue to wait.
  const testing::ProgramRun first = testing::RunProgram(TARVELIN_BATCH_BINARY, {}, outbox);
  EXPECT_NE(first.out.find("not sent (exit 0): no-device, tried again at the next run"), std::string::npos)
      << first.out;
  std::filesystem::create_directory("outbox");
  // No new batch was written: this run takes the job from the queue, and the directory made just
  // before is all that has changed.
  const testing::ProgramRun second = testing::RunProgram(TARVELIN_BATCH_BINARY, {}, outbox);
  // The columns are padded: the file name to 14 characters and the number to 22.
  EXPECT_NE(second.out.find("7.txt         555-1212              queued"), std::string::npos) << second.out;
  const testing::ProgramRun status = RunBatch({"--status", "--json"});
  // The sender ran twice but tries is 1: the failed call was counted, the one that queued the fax
  // was not.
  EXPECT_NE(status.out.find("\"state\":\"queued\",\"tries\":1,"), std::string::npos) << status.out;
  // The name is the number, an underscore and the file name, the same form the sender reports as
  // its job id.
  EXPECT_EQ(testing::FilesIn("outbox"), std::vector<std::string>{"555-1212_7.txt"});
}

}  // namespace
}  // namespace tv::batch
