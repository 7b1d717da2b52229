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
    const std::filesystem::path file = std::filesystem::path("bin") / name;
    testing::WriteText(file, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  }
  // A program that appends its name and arguments to calls.log in one write.
  void WriteRecorder(const std::string& name, int exitCode) const {
    WriteScript(name, "line=" + name + "\nfor a in \"$@\"; do line=\"$line [$a]\"; done\nprintf '%s\\n' \"$line\" >> '" +
                          (Dir() / "calls.log").string() + "'\nexit " + std::to_string(exitCode));
  }

  // Writes fax/Rared.bat from lines (CR LF added).
  static void WriteBatch(const std::vector<std::string>& lines, const char* name = "fax/Rared.bat") {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    testing::WriteText(name, text);
  }

  std::vector<std::string> Calls() const {
    std::vector<std::string> calls;
    std::string text = testing::ReadText(Dir() / "calls.log");
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      calls.push_back(text.substr(start, end - start));
    return calls;
  }

  static testing::ProgramRun RunBatch(const std::vector<std::string>& arguments = {}) {
    return testing::RunProgram(TARVELIN_BATCH_BINARY, arguments);
  }

 private:
  std::string previousPath_;
};

}  // namespace tv::batch
