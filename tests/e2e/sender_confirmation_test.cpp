// The senders report a fax sent only when their tool confirmed every page:
// efax exits 0 for pages that ran into each other or for fewer pages than
// the file holds, and sendfax only queues. Here efax, sendfax, faxstat and
// faxrm are stand-ins that print what they are given. faxsend-hylafax waits
// for the job only with FAXWAIT; by default it reports the job queued and
// is asked again about it with TARVELIN_FOLLOW.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tv::e2e {
namespace {

std::string Contrib(const std::string& tool) { return std::string(TARVELIN_SOURCE_DIR) + "/contrib/" + tool; }

bool OnPath(const char* tool) {
  return testing::RunProgram("/bin/sh", {"-c", "command -v \"$1\"", "sh", tool}).exitCode == 0;
}

// A three-page fax.tif drawn by txt2fax and the directory bin/, first on
// PATH, for the stand-ins.
class SenderConfirmationTest : public testing::TempDirTest {
 protected:
  void SetUp() override {
    // The check comes before anything is set up. GTEST_SKIP returns from SetUp, but googletest
    // still calls TearDown, which therefore has to cope with a PATH that was not saved.
    for (const char* tool : {"efix", "tiffcp", "tiffsplit", "tiffinfo"})
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed (Debian packages efax, libtiff-tools)";
    TempDirTest::SetUp();
    std::string letter;
    for (int line = 1; line <= 150; ++line) letter += "Line " + std::to_string(line) + "\n";
    testing::WriteText("letter.txt", letter);
    ASSERT_EQ(testing::RunProgram(Contrib("txt2fax"), {"letter.txt", "fax.tif"}).exitCode, 0);  // three pages
    std::filesystem::create_directory("bin");
    const char* path = std::getenv("PATH");
    previousPath_ = path != nullptr ? path : "";
    setenv("PATH", ((Dir() / "bin").string() + ":" + previousPath_).c_str(), 1);
  }
  void TearDown() override {
    // Empty when SetUp skipped the test before saving PATH; setting it then would wipe the PATH
    // for the tests that follow in this process.
    if (!previousPath_.empty()) setenv("PATH", previousPath_.c_str(), 1);
    TempDirTest::TearDown();
  }

  // bin/<tool>: records its arguments in <tool>.args, prints <tool>.out,
  // exits with the code in <tool>.exit (0 when there is none).
  static void StandIn(const std::string& tool, const std::string& out, int exitCode = 0) {
    // Output and exit code go into files of their own, so that quotes in a log need no escaping in
    // the script, and a second call for the same tool replaces the answer of the first.
    testing::WriteText(tool + ".out", out);
    testing::WriteText(tool + ".exit", std::to_string(exitCode));
    // The script changes to the directory the test is in now, because a sender may call it from
    // elsewhere. Arguments are appended, one line a call, so the lines count the calls and a test
    // that compares a single run has to remove the file first.
    const std::string script = "#!/bin/sh\ncd '" + std::filesystem::current_path().string() + "' || exit 9\n"
                               "echo \"$*\" >> " + tool + ".args\ncat " + tool + ".out\nexit $(cat " + tool + ".exit)\n";
    testing::WriteText("bin/" + tool, script);
    std::filesystem::permissions("bin/" + tool, std::filesystem::perms::owner_all);
  }

  // Both senders turn the usual exit code round: 1 means the fax was sent or handed to the queue,
  // 0 that it was not, which fits the "If errorlevel 1 del" of the batch file. The number and the
  // file are fixed, and the expected messages quote them.
  static testing::ProgramRun Send(const std::string& sender, const std::vector<std::string>& environment = {}) {
    return testing::RunProgram(Contrib(sender), {"555-1212", "fax.tif"}, environment);
  }

 private:
  std::string previousPath_;
};

// The row count stands after the "20+", and the MCF line is the far end's confirmation.
// PageSent(1146) logs "sent 20+1146 lines" with the same MCF, so a short page differs in the row
// count alone.
std::string PageSent(int rows) {
  return "efax: 13:42 sent 20+" + std::to_string(rows) + " lines, 9434+0 bytes, 2 s  37736 bps\n"
         "efax: 13:42 sent MPS - not done\nefax: 13:42 received MCF - page OK\nefax: 13:42 sent -> page\n";
}

// efax's log of the far end's station id, right-aligned in 20 places.
const std::string kRemoteId = "efax: 13:41 remote ID ->          +1 555 0200\n";

TEST_F(SenderConfirmationTest, EfaxSentOnlyWhenEveryPageIsConfirmedWithAllItsRows) {
  // A page answered with RTN does not count. In the case that uses it the log holds four "sent
  // 20+" lines but three MCF lines, and the result is still pages=3.
  const std::string retrained = "efax: 13:44 sent 20+1200 lines, 5000+0 bytes, 2 s  20000 bps\n"
                                "efax: 13:44 received RTN - channel not OK, retrain\n";
  struct Case {
    const char* name;
    std::string log;
    int efaxExit;
    const char* reason;  // nullptr: sent
    const char* word;    // of the result line
  };
  // Pages run into each other have an MCF each and exit code 0, yet 6944, 4650 and 2334 rows all
  // differ from the 2287 of a whole page, so 0 of 3 count. A last page of 1146 rows leaves 2 of 3.
  // Exit code 3 outweighs three confirmed pages.
  const Case cases[] = {
      {"all three pages", kRemoteId + PageSent(2287) + PageSent(2287) + PageSent(2287), 0, nullptr, "sent"},
      {"a page sent again after a retrain", PageSent(2287) + retrained + PageSent(2287) + PageSent(2287), 0, nullptr,
       "sent"},
      {"pages run into each other", PageSent(6944) + PageSent(4650) + PageSent(2334), 0,
       "efax confirmed 0 of 3 pages with all their rows", "failed"},
      {"a page short", PageSent(2287) + PageSent(2287) + PageSent(1146), 0,
       "efax confirmed 2 of 3 pages with all their rows", "failed"},
      {"the last page missing", PageSent(2287) + PageSent(2287), 0, "efax confirmed 2 of 3 pages with all their rows",
       "failed"},
      {"the last page failed", PageSent(2287) + PageSent(2287) + "efax: 13:48 failed -> page\n", 0,
       "efax confirmed 2 of 3 pages with all their rows", "failed"},
      {"efax failed after every page",
       PageSent(2287) + PageSent(2287) + PageSent(2287) + "efax: 13:49 Error: timed out waiting for DCN\n", 3,
       "efax failed (exit 3: timed out waiting for DCN)", "failed"},
      {"busy", "efax: 13:40 Warning: number is busy\n", 1, "busy", "busy"},
      {"no answer", "efax: 13:40 Error: invalid response to dial command \"NO ANSWER\"\n", 3, "no answer",
       "no-answer"},
      {"a voice answered", "efax: 13:40 Error: invalid response to dial command \"NO CARRIER\"\n", 3,
       "no fax machine answered", "no-carrier"},
      {"no fax tones", "efax: 13:41 Error: no answer from remote fax\n", 3, "no fax machine answered", "no-carrier"},
      {"modem silent", "efax: 13:40 Error: modem not responding\n", 4, "modem not responding on /dev/null",
       "no-device"},
  };
  for (const Case& c : cases) {
    StandIn("efax", c.log, c.efaxExit);
    const testing::ProgramRun run =
        Send("faxsend-efax", {"FAXDEV=/dev/null", "FAX_LOCKDIR=" + Dir().string(), "TARVELIN_RESULT=result"});
    const std::string result = testing::ReadText("result");
    if (c.reason == nullptr) {
      EXPECT_EQ(run.exitCode, 1) << c.name << ": " << run.err;
      EXPECT_EQ(run.err, "") << c.name;
      // The log puts nine blanks of padding before the 11 characters of "+1 555 0200"; the result
      // line must hold the id without them. A log with no such line gives remote="".
      const std::string remote = c.log.find("remote ID") != std::string::npos ? "+1 555 0200" : "";
      // The duration varies, so the comparison stops at " seconds=". If the field were missing,
      // find would give npos and the whole line, with its line end, would fail to match.
      EXPECT_EQ(result.substr(0, result.find(" seconds=")), "sent pages=3 remote=\"" + remote + "\"") << c.name;
    } else {
      EXPECT_EQ(run.exitCode, 0) << c.name;
      EXPECT_EQ(run.err, std::string("faxsend-efax: fax.tif not sent to 555-1212: ") + c.reason + "\n") << c.name;
      EXPECT_EQ(result, std::string(c.word) + " reason=\"" + c.reason + "\"\n") << c.name;
    }
  }
}

// The station id keeps what a fax machine takes (digits, + and blanks, 20
// at most; dashes, dots and brackets become blanks); a % of the header is
// no printf directive for efax.
TEST_F(SenderConfirmationTest, EfaxSendsTheStationIdAndTheHeaderLine) {
  StandIn("efax", PageSent(2287) + PageSent(2287) + PageSent(2287));
  const testing::ProgramRun run =
      Send("faxsend-efax", {"FAXDEV=/dev/null", "FAX_LOCKDIR=" + Dir().string(),
                            "FAX_STATION=+1 (555) 0100 ext. 12345678", "FAX_HEADER=Joe's \"100%\" BBS"});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  const std::string args = testing::ReadText("efax.args");
  // The brackets and the dot turn into blanks, the letters of "ext" go, and runs of blanks shrink
  // to one, which leaves "+1 555 0100 12345678", exactly 20 characters.
  EXPECT_NE(args.find(" -l +1 555 0100 12345678 -h "), std::string::npos) << args;
  // The % of the text is doubled, but the two %d stay single, because efax fills in the page and
  // the page count there. The number is dialled as T5551212, without its dash.
  EXPECT_NE(args.find("  Joe's \"100%%\" BBS  page %d of %d -t T5551212 "), std::string::npos) << args;
}

TEST_F(SenderConfirmationTest, HylafaxSentOnlyWhenTheJobIsDoneWithEveryPageInFineResolution) {
  const std::string queued = "request id is 7 (group id 7) for host localhost (1 file)\n";
  const std::string header = "JID|S|Pages|Status\n";
  // reason and result are written out separately because they can differ: the result line puts the
  // reason in double quotes, so the quotes around localhost are dropped there and kept on stderr.
  struct Case {
    const char* name;
    std::string sendfax;
    int sendfaxExit;
    std::string faxstat;  // the finished jobs
    const char* reason;   // nullptr: sent
    std::string result;   // the result line
  };
  // A faxstat row is job, state, pages done and total, and the status text; rows of job 6 must be
  // ignored. 7|D|1:1 is complete by the server's count but still fails, since the file has three
  // pages. For a failed job the status text decides between busy, no-answer and no-carrier.
  const Case cases[] = {
      {"every page", queued, 0, header + "6|D|1:1|\n7|D|3:3|\n", nullptr, "sent pages=3 job=7"},
      {"a page not transmitted", queued, 0, header + "7|D|2:3|\n", "the server confirmed 2 of 3 pages",
       "failed reason=\"the server confirmed 2 of 3 pages\" job=7"},
      {"pages merged into one", queued, 0, header + "7|D|1:1|\n", "the server confirmed 1 of 3 pages",
       "failed reason=\"the server confirmed 1 of 3 pages\" job=7"},
      {"the job failed", queued, 0, header + "7|F|0:3|Busy signal detected\n", "job 7 failed: Busy signal detected",
       "busy reason=\"job 7 failed: Busy signal detected\" job=7"},
      {"lines ending in CR LF, as faxstat writes them", queued, 0, header + "7|F|0:3|Busy signal detected\r\n",
       "job 7 failed: Busy signal detected", "busy reason=\"job 7 failed: Busy signal detected\" job=7"},
      {"nobody answered", queued, 0, header + "7|F|0:3|No answer from remote\n",
       "job 7 failed: No answer from remote", "no-answer reason=\"job 7 failed: No answer from remote\" job=7"},
      {"no fax machine", queued, 0, header + "7|F|0:3|No carrier detected\n", "job 7 failed: No carrier detected",
       "no-carrier reason=\"job 7 failed: No carrier detected\" job=7"},
      {"never finished", queued, 0, header + "6|D|1:1|\n", "job 7 not done after 0 seconds (removed)",
       "failed reason=\"job 7 not done after 0 seconds (removed)\" job=7"},
      {"server refused", "Can not reach service hylafax at host \"localhost\".\n", 1, "",
       "sendfax: Can not reach service hylafax at host \"localhost\".",
       "failed reason=\"sendfax: Can not reach service hylafax at host localhost.\""},
  };
  for (const Case& c : cases) {
    std::filesystem::remove("sendfax.args");
    std::filesystem::remove("faxrm.args");
    StandIn("sendfax", c.sendfax, c.sendfaxExit);
    StandIn("faxstat", c.faxstat);
    StandIn("faxrm", "");
    const testing::ProgramRun run =
        Send("faxsend-hylafax", {"FAXWAIT=0", "FAXSERVER=localhost:4559", "TARVELIN_RESULT=result"});
    EXPECT_EQ(testing::ReadText("result"), c.result + "\n") << c.name;
    EXPECT_EQ(testing::ReadText("sendfax.args"), "-h localhost:4559 -n -m -d 555-1212 fax.tif\n") << c.name;
    if (c.reason == nullptr) {
      EXPECT_EQ(run.exitCode, 1) << c.name << ": " << run.err;
      EXPECT_EQ(run.err, "") << c.name;
    } else {
      EXPECT_EQ(run.exitCode, 0) << c.name;
      EXPECT_EQ(run.err, std::string("faxsend-hylafax: fax.tif not sent to 555-1212: ") + c.reason + "\n") << c.name;
    }
    // Only the job given up is removed from the server. The name is made a std::string because ==
    // on two char pointers would compare addresses; renaming that case means changing this text
    // too.
    EXPECT_EQ(std::filesystem::exists("faxrm.args"), std::string(c.name) == "never finished") << c.name;
  }
}

TEST_F(SenderConfirmationTest, HylafaxReportsTheJobQueuedAtOnceUnlessFaxwaitIsSet) {
  StandIn("sendfax", "request id is 7 (group id 7) for host localhost (1 file)\n");
  StandIn("faxstat", "");
  StandIn("faxrm", "");
  // An empty FAXWAIT has to count as unset, unlike the FAXWAIT=0 of the test above.
  for (const std::vector<std::string>& environment :
       {std::vector<std::string>{"TARVELIN_RESULT=result"}, {"TARVELIN_RESULT=result", "FAXWAIT="}}) {
    const testing::ProgramRun run = Send("faxsend-hylafax", environment);
    // A queued fax exits 1 just as a sent one does; the result line with follow=yes is what tells
    // them apart.
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(testing::ReadText("result"), "queued job=7 follow=yes\n");
  }
  EXPECT_EQ(testing::ReadText("sendfax.args"), "-n -m -d 555-1212 fax.tif\n-n -m -d 555-1212 fax.tif\n");
  EXPECT_FALSE(std::filesystem::exists("faxstat.args"));
  EXPECT_FALSE(std::filesystem::exists("faxrm.args"));
}

// A follow sends nothing: it lists the send queue and the finished jobs
// once (twice when the job is in neither) and writes the server's word.
// faxstat ends its lines in CR LF.
TEST_F(SenderConfirmationTest, HylafaxFollowTellsWhatTheServerSaysOfTheJob) {
  const std::string header = "HylaFAX scheduler on localhost: Running\nJID|S|Pages|Status\n";
  struct Case {
    const char* name;
    std::string faxstat;  // the jobs listed
    int exitCode;
    std::string result;  // "": no result line
    int looks;           // faxstat calls
  };
  // Exit code 1 is left for a job done with every page. One that still sleeps or waits gives 0
  // although it has not failed for good, so the result line has to tell the two apart. Where both
  // 7|R and 7|D are listed, the finished row counts.
  const Case cases[] = {
      {"done with every page", header + "6|D|1:1|\n7|D|3:3|\n", 1, "sent pages=3 job=7", 1},
      {"done, a page missing", header + "7|D|2:3|\n", 0,
       "failed reason=\"the server confirmed 2 of 3 pages\" job=7", 1},
      {"failed", header + "7|F|0:3|Busy signal detected\n", 0,
       "busy reason=\"job 7 failed: Busy signal detected\" job=7", 1},
      {"sleeping between tries", header + "7|S|0:3|Busy signal detected\n", 0,
       "queued job=7 state=\"sleeping: Busy signal detected\"", 1},
      {"pending", header + "7|P|0:3|\n", 0, "queued job=7 state=\"pending\"", 1},
      {"in both lists", header + "7|R|0:3|\n7|D|3:3|\n", 1, "sent pages=3 job=7", 1},
      {"no longer there", header + "6|D|1:1|\n", 0,
       "failed reason=\"job 7 is no longer on the server (removed)\" job=7", 2},
  };
  StandIn("sendfax", "");
  for (const Case& c : cases) {
    for (const char* file : {"result", "faxstat.args"}) std::filesystem::remove(file);
    std::string crLf = c.faxstat;
    // The inserted \r pushes the \n to at + 1, so at += 2 goes on just past it; a smaller step
    // would find the same \n again without end. In "a\nb\n" the first insertion is at 1 and the
    // search goes on at 3.
    for (std::size_t at = 0; (at = crLf.find('\n', at)) != std::string::npos; at += 2) crLf.insert(at, "\r");
    StandIn("faxstat", crLf);
    const testing::ProgramRun run =
        Send("faxsend-hylafax", {"TARVELIN_FOLLOW=7", "FAXSERVER=localhost:4559", "TARVELIN_RESULT=result"});
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.err;
    EXPECT_EQ(testing::ReadText("result"), c.result + "\n") << c.name;
    std::string looks;
    for (int i = 0; i < c.looks; ++i) looks += "-h localhost:4559 -s -d\n";
    EXPECT_EQ(testing::ReadText("faxstat.args"), looks) << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists("sendfax.args"));

  // The server not reachable, or no job id: nothing is known, no line.
  std::filesystem::remove("result");
  // This script complains on stderr and still exits 0, so the sender cannot rely on faxstat's exit
  // code to notice the failure.
  testing::WriteText("bin/faxstat", "#!/bin/sh\necho 'Can not reach service hylafax at host \"localhost\".' >&2\n");
  const testing::ProgramRun unreachable = Send("faxsend-hylafax", {"TARVELIN_FOLLOW=7", "TARVELIN_RESULT=result"});
  EXPECT_EQ(unreachable.exitCode, 0);
  EXPECT_EQ(unreachable.err,
            "faxsend-hylafax: job 7 on the server: faxstat: Can not reach service hylafax at host \"localhost\".\n");
  const testing::ProgramRun noId = Send("faxsend-hylafax", {"TARVELIN_FOLLOW=7;rm", "TARVELIN_RESULT=result"});
  EXPECT_EQ(noId.err, "faxsend-hylafax: job 7;rm on the server: TARVELIN_FOLLOW is not a HylaFAX job id\n");
  // No file at all, rather than a failed line, which would report as lost a fax that may still go
  // out.
  EXPECT_FALSE(std::filesystem::exists("result"));
  EXPECT_FALSE(std::filesystem::exists("sendfax.args"));
}

}  // namespace
}  // namespace tv::e2e
