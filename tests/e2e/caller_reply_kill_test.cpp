// A fax run that posts replies, stopped at every one of its file writes
// (killed, or failing as on a full disk) and followed by two normal runs:
// every request still ends up exactly once in the batch or the bad-message
// directory, every rejected one has exactly one reply and is listed once,
// told, by tarvelin-batch --status, and the reply area is sound, in every
// format.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "e2e/caller_reply_fixture.h"
#include "support/temp_dir.h"

namespace tv::e2e {
namespace {

const char* const kRejectedSubjects[] = {"Your fax to 1-312-555-0000: Four", "Your fax to call me: Five",
                                         "Your fax to 555-9999: Six"};

void ExpectOneReplyPerRejection(const FormatCase& format, const std::string& what) {
  const std::vector<PostedReply> replies = PostedReplies(format);
  EXPECT_EQ(replies.size(), std::size(kRejectedSubjects)) << what;
  for (const char* subject : kRejectedSubjects) EXPECT_EQ(RepliesWithSubject(replies, subject), 1) << what << ": " << subject;
  // A Fido save builds its message in a temporary file that it renames:
  // one killed before the rename leaves that file, which no scan reads.
  const ProgramRun check = RunProgram(TARVELIN_MSG_BINARY, {"check", ReplyAreaOf(format)});
  std::istringstream lines(check.out);
  for (std::string line; std::getline(lines, line);)
    if (line.find(": temporary file of a save that did not finish") == std::string::npos &&
        line.find(" in area ") == std::string::npos && line.find(" is sound") == std::string::npos)
      ADD_FAILURE() << what << ": " << line;
  if (check.exitCode != 0 && check.out.find("temporary file") == std::string::npos)
    ADD_FAILURE() << what << ": check exit " << check.exitCode << "\n" << check.err;
}

class CallerReplyKillTest : public tv::testing::TempDirTest,
                            public ::testing::WithParamInterface<std::tuple<FormatCase, const char*>> {};

TEST_P(CallerReplyKillTest, EveryRejectionIsToldExactlyOnce) {
  const auto& [format, mode] = GetParam();
  const fs::path board = Dir() / "board";
  fs::create_directory(board);
  fs::current_path(board);
  MakeBoard(format);
  MakeReplyArea(format);
  fs::current_path(Dir());
  const long writes = WritesOfANormalRun(board);
  for (long at = 1; at <= writes && !HasFailure(); at += TV_FAULT_STEP) {
    const std::string what = std::string(mode) + " at write " + std::to_string(at) + " of " + std::to_string(writes);
    SCOPED_TRACE(what);
    const fs::path run = Dir() / ("at" + std::to_string(at));
    fs::copy(board, run, fs::copy_options::recursive);
    fs::current_path(run);
    RunProgram(TARVELIN_BINARY, {"/A"}, FaultEnvironment(at, mode, "writes"));
    for (int normal = 0; normal < 2; ++normal) {
      const ProgramRun after = RunProgram(TARVELIN_BINARY, {"/A"});
      EXPECT_EQ(after.exitCode, 0) << what << ": " << after.err << after.out;
    }
    ExpectEveryRequestOnce(format, what);
    ExpectOneReplyPerRejection(format, what);
    ExpectEveryRejectionListedOnce(what, kRequests.size(), true);
    fs::current_path(Dir());
    if (!HasFailure()) fs::remove_all(run);
  }
}

// The runner killed at every write of a run that ends two jobs (one sent,
// one given up) and leaves one waiting, then run twice more: each ended job
// is told once, the waiting one not yet.
class RunnerReplyKillTest : public tv::testing::TempDirTest, public ::testing::WithParamInterface<FormatCase> {
 protected:
  // A copy of the board whose Tarvelin.cfg and batch name the copy's
  // directories.
  static void CopyBoard(const fs::path& board, const fs::path& copy) {
    fs::copy(board, copy, fs::copy_options::recursive);
    for (const char* name : {"Tarvelin.cfg", "fax/rared.bat"}) {
      std::string text = ReadText(copy / name);
      for (std::size_t at; (at = text.find(board.string() + "/")) != std::string::npos;)
        text.replace(at, board.string().size(), copy.string());
      WriteText(copy / name, text);
    }
  }
};

TEST_P(RunnerReplyKillTest, EveryEndedJobIsToldExactlyOnce) {
  const FormatCase& format = GetParam();
  const fs::path board = Dir() / "board";
  fs::create_directory(board);
  fs::current_path(board);
  MakeSendingBoard(format, board);
  ASSERT_EQ(RunProgram(TARVELIN_BINARY, {"/A"}).exitCode, 0);
  CopyBoard(board, Dir() / "count");
  fs::current_path(Dir() / "count");
  RunProgram(TARVELIN_BATCH_BINARY, {}, FaultEnvironment(0, "kill", "writes"));
  const long writes = std::stol(ReadText("writes"));
  ASSERT_EQ(PostedReplies(format).size(), 5u);
  for (long at = 1; at <= writes && !HasFailure(); at += TV_FAULT_STEP) {
    const std::string what = "kill at write " + std::to_string(at) + " of " + std::to_string(writes);
    SCOPED_TRACE(what);
    const fs::path run = Dir() / ("at" + std::to_string(at));
    CopyBoard(board, run);
    fs::current_path(run);
    RunProgram(TARVELIN_BATCH_BINARY, {}, FaultEnvironment(at, "kill", "writes"));
    std::string outputs;
    for (int normal = 0; normal < 2; ++normal) {
      const ProgramRun after = RunProgram(TARVELIN_BATCH_BINARY, {});
      EXPECT_EQ(after.exitCode, 0) << what << ": " << after.err << after.out;
      outputs += after.out + after.err;
    }
    const std::vector<PostedReply> replies = PostedReplies(format);
    EXPECT_EQ(replies.size(), 5u) << what << "\n" << outputs;
    for (const char* subject : {"Your fax to 555-1212: One", "Your fax to 1-800-555-1212: Two"})
      EXPECT_EQ(RepliesWithSubject(replies, subject), 1) << what << ": " << subject;
    fs::current_path(Dir());
    if (!HasFailure()) fs::remove_all(run);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, RunnerReplyKillTest, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Formats, CallerReplyKillTest, ::testing::Combine(::testing::ValuesIn(kFormats), ::testing::Values("kill", "full")),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" + (std::get<1>(info.param)[0] == 'k' ? "Killed" : "DiskFull");
    });

}  // namespace
}  // namespace tv::e2e
