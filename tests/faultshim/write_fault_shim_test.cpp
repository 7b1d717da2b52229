// The fault shim's power loss: what a probe program wrote and did not make
// durable is gone after the point, whatever file it was and however it was
// written, while names stay as the program left them.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tv::faultshim {
namespace {

namespace fs = std::filesystem;
using tv::testing::ReadText;

struct Point {
  const char* mode;
  long at;
  // The files' contents after the point; nullopt: no such file.
  std::optional<std::string> a, b, d, c;
};

const std::string kHole(8, '\0');

void PrintTo(const Point& p, std::ostream* os) { *os << p.mode << " at " << p.at; }

class WriteFaultShimTest : public tv::testing::TempDirTest, public ::testing::WithParamInterface<Point> {};

std::optional<std::string> Contents(const char* name) {
  if (!fs::exists(name)) return std::nullopt;
  return ReadText(name);
}

TEST_P(WriteFaultShimTest, LeavesWhatWasDurableAtThePoint) {
  const Point& point = GetParam();
  tv::testing::WriteText("c", "old");
  const tv::testing::ProgramRun probe =
      tv::testing::RunProgram(WRITE_PROBE, {}, {std::string("LD_PRELOAD=") + TV_FAULT_SHIM,
                                               "TV_FAULT_AT=" + std::to_string(point.at),
                                               std::string("TV_FAULT_MODE=") + point.mode});
  EXPECT_EQ(probe.exitCode, -1) << "the probe was not stopped: " << probe.err;
  EXPECT_EQ(Contents("a"), point.a);
  EXPECT_EQ(Contents("b"), point.b);
  EXPECT_EQ(Contents("d"), point.d);
  EXPECT_EQ(Contents("c"), point.c);
}

const std::string kAfterSyncfs = "XX" + kHole + "end";

INSTANTIATE_TEST_SUITE_P(
    Points, WriteFaultShimTest,
    ::testing::Values(
        // Nothing durable yet: the new file is empty.
        Point{"powerloss", 1, "", std::nullopt, std::nullopt, "old"},
        // An overwrite after fsync is undone.
        Point{"powerloss", 2, "synced", std::nullopt, std::nullopt, "old"},
        // A closed new file loses its data, a truncation is undone.
        Point{"powerloss", 4, "synced", "", std::nullopt, "old"},
        // A renamed file keeps its new name and loses its data; an append
        // through a write-only descriptor is undone.
        Point{"powerloss", 5, "synced", std::nullopt, "", "old"},
        // syncfs made every file durable.
        Point{"powerloss", 6, kAfterSyncfs, std::nullopt, "new", "oldtail"},
        // Past the last write: the power fails as the program ends.
        Point{"powerloss", 7, kAfterSyncfs, std::nullopt, "new", "oldtail"},
        // The point's own write reaches the disk up to its last sector: a
        // write within one sector is lost whole.
        Point{"tornwrite", 4, "synced", "", std::nullopt, "old"},
        Point{"tornwrite", 6, std::string(512, 'L'), std::nullopt, "new", "oldtail"},
        // A kill loses nothing that was written.
        Point{"kill", 5, "XX", std::nullopt, "new", "oldtail"}),
    [](const auto& info) { return std::string(info.param.mode) + "_at_" + std::to_string(info.param.at); });

}  // namespace
}  // namespace tv::faultshim
