// A board directory for runs of the tarvelin-batch binary: Tarvelin.cfg,
// work/, bad/, fax/ and bin/ (put first on PATH) with small programs that
// record every call, one line each in calls.log:
//   NAME [arg1] [arg2] ...
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/crlf_lines.h"
#include "support/fax_run_files.h"
#include "support/recording_program.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tv::batch {

class BatchRunTest : public testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    for (const char* dir : {"work", "bad", "fax", "bin"}) std::filesystem::create_directory(dir);
    const char* path = std::getenv("PATH");
    previousPath_ = path != nullptr ? path : "";
    setenv("PATH", ((Dir() / "bin").string() + ":" + previousPath_).c_str(), 1);
    WriteRecorder("record", 0);   // an ordinary command
    WriteRecorder("faxsend", 1);  // a sender that reports "sent" as error level 1
    WriteRecorder("faxfail", 0);  // a sender that reports "not sent"
    WriteScript("setlevel", "exit \"$1\"");
    WriteScript("killself", "kill -9 $$");
    testing::FaxRunSettings settings;
    settings.msgBaseId = "H001BASE";
    settings.sendCommand = "faxsend ^P ^F";
    testing::WriteConfig(settings);
  }
  void TearDown() override {
    setenv("PATH", previousPath_.c_str(), 1);
    TempDirTest::TearDown();
  }

  static void WriteScript(const std::string& name, const std::string& body) {
    testing::WriteScript(std::filesystem::path("bin") / name, body);
  }
  void WriteRecorder(const std::string& name, int exitCode) const {
    testing::WriteRecordingProgram(std::filesystem::path("bin") / name, Dir() / "calls.log", exitCode);
  }

  // Writes fax/Rared.bat from lines (CR LF added).
  static void WriteBatch(const std::vector<std::string>& lines, const char* name = "fax/Rared.bat") {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    testing::WriteText(name, text);
  }

  std::vector<std::string> Calls() const { return testing::RecordedCalls(Dir() / "calls.log"); }

  static testing::ProgramRun RunBatch(const std::vector<std::string>& arguments = {}) {
    return testing::RunProgram(TARVELIN_BATCH_BINARY, arguments);
  }

 private:
  std::string previousPath_;
};

}  // namespace tv::batch
