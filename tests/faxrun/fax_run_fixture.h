// A fresh directory with a work, a bad-message and a fax directory, an open
// activity log and a clear screen, for the tests of the fax run.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/activity_log.h"
#include "common/run_exit.h"
#include "config/fax_config.h"
#include "platform/fault_injection.h"
#include "support/crlf_lines.h"
#include "support/temp_dir.h"
#include "ui/screen.h"

namespace tv::faxrun::testing {

using tv::testing::ReadText;
using tv::testing::WriteText;

struct StopSeen {
  int exitCode = -1;
};

class FaxRunTest : public tv::testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    std::filesystem::create_directory("work");
    std::filesystem::create_directory("bad");
    std::filesystem::create_directory("fax");
    // Directories as a DOS configuration names them: upper case, backslashes.
    cfg.BoardName = "Tarvelin Test BBS";
    cfg.BoardPhone = "555-0100";
    cfg.BoardAddress = "Springfield";
    cfg.WorkDir = "WORK\\";
    cfg.BadMsgDir = "BAD\\";
    cfg.FaxDir = "FAX\\";
    cfg.ConvertCommand = "NONE";
    cfg.ConvertedExt = "NONE";
    cfg.SendCommand = "FAXSEND ^P ^F /Q";
    cfg.SentErrorLevel = "1";
    cfg.CheckMethod = "DEFAULT";
    ui::TheScreen().Clear();
    common::TheLog().Open();
    logStart_ = ReadText("tarvelin.log").size();
  }

  void TearDown() override {
    platform::SetFaultHook(nullptr);
    common::TheLog().Close();
    TempDirTest::TearDown();
  }

  // The lines appended to the log since the test began, without line ends.
  std::vector<std::string> NewLogLines() const {
    tv::testing::CrLfSplit log = tv::testing::SplitCrLf(ReadText("tarvelin.log").substr(logStart_));
    EXPECT_TRUE(log.unterminated.empty()) << "log line without CR LF";
    return std::move(log.lines);
  }

  // Runs the step and returns the exit code it stopped with, -1 when it
  // returned normally.
  static int ExitCodeOf(const std::function<void()>& step) {
    try {
      step();
    } catch (const common::RunExit& stop) {
      return stop.exitCode;
    }
    return -1;
  }

  static std::string ScreenRow(int row) { return ui::TheScreen().RowText(row); }

  // The row as the centred text would leave it on a blank screen.
  static std::string CentredRow(std::string_view text) {
    std::string row(ui::kColumns, ' ');
    const int col = 40 - static_cast<int>(text.size()) / 2;
    row.replace(static_cast<std::size_t>(col - 1), text.size(), text);
    return row;
  }

  config::FaxConfig cfg;

 private:
  std::size_t logStart_ = 0;
};

}  // namespace tv::faxrun::testing
