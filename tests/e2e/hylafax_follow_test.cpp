// faxsend-hylafax through tarvelin-batch, with stand-ins for sendfax and
// faxstat that print what the test gives them: the server takes each fax
// at once, the runner keeps the job queued with the server's job id and
// follows it at each later run to the server's verdict, which --status
// shows and the caller is told once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "batch/batch_run_fixture.h"
#include "e2e/fault_environment.h"

namespace tv::batch {
namespace {

using testing::ReadText;
using testing::WriteText;

std::string Contrib(const std::string& tool) { return std::string(TARVELIN_SOURCE_DIR) + "/contrib/" + tool; }

// Two requests through faxsend-hylafax, with replies in the *.MSG area
// replies/: the server gives 555-0001 job 7 and 555-0002 job 8.
class HylafaxFollowTest : public BatchRunTest {
 protected:
  void SetUp() override {
    BatchRunTest::SetUp();
    testing::FaxRunSettings settings;
    settings.msgBaseId = "H001BASE";
    settings.sendCommand = Contrib("faxsend-hylafax") + " ^P ^F";
    testing::WriteConfig(settings);
    std::filesystem::create_directory("replies");
    ASSERT_EQ(RunProgram(TARVELIN_MSG_BINARY, {"create", ReplyArea()}).exitCode, 0);
    WriteText("Tarvelin.ini", "reply-area = " + ReplyArea() + "\r\n");
    WriteScript("sendfax", "echo \"$*\" >> ../sendfax.args\n"
                           "case \"$*\" in *555-0001*) id=7 ;; *) id=8 ;; esac\n"
                           "echo \"request id is $id (group id $id) for host localhost (1 file)\"");
    WriteScript("faxstat", "echo \"$*\" >> ../faxstat.args; cat ../faxstat.out");
    WriteScript("faxrm", "echo \"$*\" >> ../faxrm.args");
    std::vector<std::string> lines;
    for (int i = 1; i <= 2; ++i) {
      const std::string n = std::to_string(i), number = "555-000" + n;
      WriteText("work/" + n + ".txt",
                testing::ExportedFile(i, "Caller " + n, "Aunt May", number + " / Hello", {"letter"}));
      lines.insert(lines.end(), {Contrib("faxsend-hylafax") + " " + number + " WORK\\" + n + ".txt",
                                 "If errorlevel 1 del WORK\\" + n + ".txt", ""});
    }
    WriteBatch(lines);
  }

  std::string ReplyArea() const { return "F" + (Dir() / "replies").string() + "/"; }

  // The texts of the replies posted, in area order.
  std::vector<std::string> Replies() const {
    const testing::ProgramRun list = RunProgram(TARVELIN_MSG_BINARY, {"list", ReplyArea()});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    std::vector<std::string> texts;
    const std::regex message("\n *([0-9]+)  ");
    for (std::sregex_iterator m(list.out.begin(), list.out.end(), message), end; m != end; ++m)
      texts.push_back(RunProgram(TARVELIN_MSG_BINARY, {"read", ReplyArea(), (*m)[1].str()}).out);
    return texts;
  }

  static testing::ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
    return testing::RunProgram(program, arguments);
  }

  // Runs the runner; `killAt` > 0 kills it before that write. The number of
  // writes it made.
  long KilledRun(long killAt) const {
    const std::string count = (Dir() / "writes").string();
    std::filesystem::remove(count);
    testing::RunProgram(TARVELIN_BATCH_BINARY, {}, e2e::FaultEnvironment(killAt, "kill", count));
    return std::atol(ReadText(count).c_str());
  }

  // The server's send queue and finished jobs, as faxstat lists them.
  static void Server(const std::string& jobs) {
    WriteText("faxstat.out", "HylaFAX scheduler on localhost: Running\nJID|S|Pages|Status\n" + jobs);
  }
};

TEST_F(HylafaxFollowTest, AQueuedJobIsFollowedToTheServersVerdictAndToldOnce) {
  Server("");
  const testing::ProgramRun first = RunBatch();
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_NE(first.out.find("1.txt         555-0001              queued as job 7 on the fax server, followed at the "
                           "next runs\n"),
            std::string::npos)
      << first.out;
  EXPECT_FALSE(std::filesystem::exists("faxstat.args")) << "the sender does not wait for the server";
  EXPECT_EQ(testing::FilesIn("work"), std::vector<std::string>{});
  const testing::ProgramRun listing = RunBatch({"--status"});
  EXPECT_TRUE(std::regex_search(listing.out, std::regex("1.txt         555-0001              queued on the fax "
                                                        "server as job 7 since [0-9-]+ [0-9:]+\n")))
      << listing.out;
  EXPECT_NE(RunBatch({"--status", "--json"}).out.find("\"state\":\"queued\""), std::string::npos);
  EXPECT_NE(RunBatch({"--dry-run"}).out.find("fax queue: 1.txt, followed as fax server job 7 (TARVELIN_FOLLOW=7):\n"
                                              "line 1: run " + Contrib("faxsend-hylafax") + " 555-0001 " +
                                              (Dir() / "work/1.txt").string() + "\n"),
            std::string::npos);
  const testing::ProgramRun remove = RunBatch({"--remove", "1.txt"});
  EXPECT_EQ(remove.exitCode, 5);
  EXPECT_NE(remove.out.find("1.txt is not waiting: queued on the fax server as job 7 since "), std::string::npos)
      << remove.out;

  Server("7|S|0:1|Busy signal detected\n8|F|0:1|No carrier detected\n");
  const testing::ProgramRun second = RunBatch();
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_NE(second.out.find("1.txt         555-0001              fax server job 7: still queued (sleeping: Busy "
                            "signal detected)\n"),
            std::string::npos)
      << second.out;
  EXPECT_NE(second.out.find("2.txt         555-0002              fax server job 8: given up (the fax server gave up: "
                            "job 8 failed: No carrier detected)\n"),
            std::string::npos)
      << second.out;
  EXPECT_EQ(ReadText("faxstat.args"), "-s -d\n-s -d\n");
  const std::string json = RunBatch({"--status", "--json"}).out;
  EXPECT_NE(json.find("\"state\":\"queued\",\"tries\":0,\"dials\":0,\"last\":\"queued\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"job\":\"7\",\"server_state\":\"sleeping: Busy signal detected\"}"), std::string::npos)
      << json;
  EXPECT_NE(json.find("\"state\":\"given-up\""), std::string::npos) << json;
  EXPECT_NE(RunBatch({"--status"}).out.find("queued on the fax server as job 7 since "), std::string::npos);
  std::vector<std::string> replies = Replies();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_NE(replies[0].find("Your fax to 555-0002: 555-0002 / Hello"), std::string::npos) << replies[0];
  EXPECT_NE(replies[0].find("given up:\nthe fax server gave up: job 8 failed: No carrier detected."),
            std::string::npos)
      << replies[0];

  Server("7|D|1:1|\n8|F|0:1|No carrier detected\n");
  const testing::ProgramRun third = RunBatch();
  EXPECT_NE(third.out.find("1.txt         555-0001              fax server job 7: sent (1 page)\n"), std::string::npos)
      << third.out;
  EXPECT_EQ(RunBatch().out, "No jobs waiting in Rared.bat\n");
  EXPECT_TRUE(std::regex_search(RunBatch({"--status"}).out,
                                std::regex("1.txt         555-0001              sent at [0-9-]+ [0-9:]+ \\(1 page\\)")));
  replies = Replies();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_NE(replies[1].find("Your fax to 555-0001: 555-0001 / Hello"), std::string::npos) << replies[1];
  EXPECT_NE(replies[1].find("Your fax was sent on "), std::string::npos) << replies[1];
  EXPECT_EQ(ReadText("sendfax.args"), "-n -m -d 555-0001 " + (Dir() / "work/1.txt").string() + "\n-n -m -d 555-0002 " +
                                          (Dir() / "work/2.txt").string() + "\n");
  EXPECT_FALSE(std::filesystem::exists("faxrm.args"));
}

// A job the server no longer lists, or one whose follow learns nothing
// for follow-days, is given up; the server unreachable leaves it queued.
TEST_F(HylafaxFollowTest, AJobTheServerLostOrThatIsNotFollowedToItsEndIsGivenUp) {
  Server("");
  ASSERT_EQ(RunBatch().exitCode, 0);
  WriteScript("faxstat", "echo 'Can not reach service hylafax at host \"localhost\".' >&2");
  const testing::ProgramRun unreachable = RunBatch();
  EXPECT_NE(unreachable.out.find("fax server job 7: no result line; still queued\n"), std::string::npos)
      << unreachable.out;
  EXPECT_EQ(std::count(unreachable.out.begin(), unreachable.out.end(), '\n'), 2) << unreachable.out;

  WriteScript("faxstat", "cat ../faxstat.out");
  Server("7|R|0:1|\n");
  const testing::ProgramRun lost = RunBatch();
  EXPECT_NE(lost.out.find("2.txt         555-0002              fax server job 8: given up (the fax server gave up: "
                          "job 8 is no longer on the server (removed))\n"),
            std::string::npos)
      << lost.out;
  EXPECT_NE(RunBatch({"--status", "--json"}).out.find("\"server_state\":\"sending\""), std::string::npos);
  // Handed over in 1970, as the queue keeps it: past any follow-days.
  const std::string queue = ReadText("fax/rared.que");
  WriteText("fax/rared.que", std::regex_replace(queue, std::regex("(Q [0-9]+-1 1 )[0-9]+"), "$01100"));
  const testing::ProgramRun late = RunBatch();
  EXPECT_NE(late.out.find("1.txt         555-0001              fax server job 7: given up (not ended on the fax "
                          "server within 3 days (last: sending))\n"),
            std::string::npos)
      << late.out;
  EXPECT_EQ(Replies().size(), 2u);
}

// The runs that follow the jobs to their verdicts (job 8 failed, then job 7
// done), each killed before every one of its writes and followed by two
// more runs: each caller is told once, of the server's verdict.
TEST_F(HylafaxFollowTest, AFollowingRunKilledAnywhereTellsEachVerdictOnce) {
  // The programs run without the fault shim, which counts only the runner's writes.
  WriteScript("faxsend-hylafax", "exec env -u LD_PRELOAD " + Contrib("faxsend-hylafax") + " \"$@\"");
  std::string batch = ReadText("fax/Rared.bat");
  for (std::size_t at; (at = batch.find(Contrib("faxsend-hylafax"))) != std::string::npos;)
    batch.replace(at, Contrib("faxsend-hylafax").size(), "faxsend-hylafax");
  WriteText("fax/Rared.bat", batch);
  Server("");
  ASSERT_EQ(RunBatch().exitCode, 0);
  const std::string servers[] = {"7|S|0:1|Busy signal detected\n8|F|0:1|No carrier detected\n",
                                 "7|D|1:1|\n8|F|0:1|No carrier detected\n"};
  for (const std::string& server : servers) {
    Server(server);
    for (const char* dir : {"fax", "replies"})
      std::filesystem::copy(dir, std::string("before-") + dir, std::filesystem::copy_options::recursive);
    const long writes = KilledRun(0);
    ASSERT_GT(writes, 3);
    for (long at = 1; at <= writes && !HasFailure(); ++at) {
      const std::string what = server + "killed at write " + std::to_string(at);
      for (const char* dir : {"fax", "replies"}) {
        std::filesystem::remove_all(dir);
        std::filesystem::copy(std::string("before-") + dir, dir, std::filesystem::copy_options::recursive);
      }
      KilledRun(at);
      for (int run = 0; run < 2; ++run) EXPECT_EQ(RunBatch().exitCode, 0) << what;
      const std::vector<std::string> replies = Replies();
      int given = 0, sent = 0;
      for (const std::string& reply : replies) {
        given += reply.find("job 8 failed: No carrier detected") != std::string::npos;
        sent += reply.find("Your fax was sent on ") != std::string::npos;
      }
      EXPECT_EQ(given, 1) << what;
      EXPECT_EQ(sent, &server == &servers[1] ? 1 : 0) << what;
      EXPECT_EQ(replies.size(), static_cast<std::size_t>(given + sent)) << what;
    }
    for (const char* dir : {"fax", "replies"}) std::filesystem::remove_all(std::string("before-") + dir);
  }
  const std::string sends = ReadText("sendfax.args");
  EXPECT_EQ(std::count(sends.begin(), sends.end(), '\n'), 2) << sends;
}

}  // namespace
}  // namespace tv::batch
