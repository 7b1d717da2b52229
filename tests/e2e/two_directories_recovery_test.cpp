// Two Tarvelin directories on one area: "one" is stopped at every one of its
// file writes, "two" then runs to its end, and "one" runs twice more. Every
// request reaches exactly one batch or bad-message directory of the two, in
// every format, except for the one case no journal can tell apart (see
// WindowMarker).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/crash_recovery_fixture.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tv::e2e {
namespace {

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

bool IsLive(const std::string& area, const std::string& number) {
  const ProgramRun list = RunProgram(TARVELIN_MSG_BINARY, {"list", area});
  const std::regex message("^ *" + number + "  .*");
  for (const std::string& line : LinesOf(list.out))
    if (std::regex_match(line, message)) return line.find(" deleted") == std::string::npos;
  return false;
}

// In the current directory, just after a stopped run: the marker of the
// request whose deletion the journal says was starting (E, the last record)
// when its message is still in the area. The run was stopped between the
// record and the deletion: when another directory takes the message
// meanwhile, both send it, as the journal cannot tell that from a deletion
// of its own that the stop cut short.
std::optional<std::string> WindowMarker(const std::string& area) {
  if (!fs::exists("work/rared.jnl")) return std::nullopt;
  const std::vector<std::string> journal = LinesOf(ReadText("work/rared.jnl"));
  std::smatch record;
  const std::regex deletion("E ([0-9]+) \\.");
  if (journal.empty() || !std::regex_match(journal.back(), record, deletion)) return std::nullopt;
  const std::vector<std::string> list = LinesOf(ReadText("work/rared.tmp"));
  const std::size_t entry = std::stoul(record[1]);
  if (entry >= list.size()) return std::nullopt;
  const std::string file = ReadText("work/" + list[entry].substr(list[entry].rfind(',') + 1));
  std::smatch number, marker;
  if (!std::regex_search(file, number, std::regex("Message Number: ([0-9]+)")) ||
      !std::regex_search(file, marker, std::regex("Request marker R[0-9]+")) || !IsLive(area, number[1]))
    return std::nullopt;
  return marker.str();
}

class TwoDirectoriesRecoveryTest : public tv::testing::TempDirTest, public ::testing::WithParamInterface<FormatCase> {
 protected:
  // The board: directories "one" (with the area's messages) and "two".
  fs::path MakeBoards() {
    const fs::path board = Dir() / "board";
    for (const char* dir : {"one", "two"}) fs::create_directories(board / dir);
    fs::current_path(board / "one");
    MakeBoard(GetParam(), "../");
    fs::current_path(board / "two");
    MakeTarvelinDir(GetParam(), "../");
    fs::current_path(Dir());
    return board;
  }

  long WritesOfOne(const fs::path& board) {
    const fs::path copy = Dir() / "count";
    fs::copy(board, copy, fs::copy_options::recursive);
    fs::current_path(copy / "one");
    RunProgram(TARVELIN_BINARY, {"/A"}, FaultEnvironment(0, "kill", "writes"));
    const long writes = std::stol(ReadText("writes"));
    fs::current_path(Dir());
    fs::remove_all(copy);
    return writes;
  }

  static std::map<std::string, int> DeliveredIn(const fs::path& run) {
    std::map<std::string, int> seen;
    for (const char* dir : {"one", "two"}) {
      fs::current_path(run / dir);
      for (const auto& [marker, n] : DeliveredMarkers()) seen[marker] += n;
    }
    return seen;
  }
};

TEST_P(TwoDirectoriesRecoveryTest, AStoppedDirectoryNeverSendsWhatTheOtherTook) {
  const FormatCase& format = GetParam();
  const std::string area = format.Area("../");
  const fs::path board = MakeBoards();
  const long writes = WritesOfOne(board);
  ASSERT_GT(writes, 20);
  int windows = 0;
  for (long at = 1; at <= writes && !HasFailure(); at += TV_FAULT_STEP) {
    const std::string what = "killed at write " + std::to_string(at) + " of " + std::to_string(writes);
    const fs::path run = Dir() / ("at" + std::to_string(at));
    fs::copy(board, run, fs::copy_options::recursive);
    fs::current_path(run / "one");
    RunProgram(TARVELIN_BINARY, {"/A"}, FaultEnvironment(at, "kill", "writes"));
    const std::optional<std::string> window = WindowMarker(area);
    windows += window.has_value();
    fs::current_path(run / "two");
    const ProgramRun other = RunProgram(TARVELIN_BINARY, {"/A"});
    EXPECT_EQ(other.exitCode, 0) << what << ": " << other.err << other.out;
    fs::current_path(run / "one");
    for (int normal = 0; normal < 2; ++normal) {
      const ProgramRun after = RunProgram(TARVELIN_BINARY, {"/A"});
      EXPECT_EQ(after.exitCode, 0) << what << ": " << after.err << after.out;
    }
    EXPECT_EQ(LiveMessages(area), 0) << what << ": messages left in the area";
    const std::map<std::string, int> seen = DeliveredIn(run);
    for (std::size_t i = 0; i < kRequests.size(); ++i) {
      const auto found = seen.find(MarkerOf(i));
      const int times = found == seen.end() ? 0 : found->second;
      if (window == MarkerOf(i)) EXPECT_TRUE(times == 1 || times == 2) << what << ": " << MarkerOf(i) << " " << times;
      else EXPECT_EQ(times, 1) << what << ": " << MarkerOf(i);
    }
    fs::current_path(Dir());
    if (!HasFailure()) fs::remove_all(run);
  }
  // The window is one message wide: one stop per deletion at most, before
  // its first write.
  EXPECT_LE(windows, static_cast<int>(kRequests.size()));
}

INSTANTIATE_TEST_SUITE_P(Formats, TwoDirectoriesRecoveryTest, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tv::e2e
