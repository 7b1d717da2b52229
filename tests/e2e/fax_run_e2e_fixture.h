// What the end-to-end fax-run tests of every format share: the folders of a
// run, the vetting lists, and the log lines of the messages a run handled.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "support/fax_run_files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tv::e2e {

using tv::testing::ExportedFile;
using tv::testing::FilesIn;
using tv::testing::Lines;
using tv::testing::LogFrame;
using tv::testing::MessageLogLines;
using tv::testing::ReadBytes;
using tv::testing::ReadText;
using tv::testing::RunLogLines;
using tv::testing::RunUnattended;
using tv::testing::WriteConfig;
using tv::testing::WriteText;

// A run's folders in a fresh directory: work, bad and fax.
class FaxRunE2eFixture : public tv::testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    for (const char* dir : {"work", "bad", "fax"}) std::filesystem::create_directory(dir);
  }

  // Secure.lst trusts Trusted Caller; the bad-numbers list (by the name
  // given, in any letter case) bars 555-9999.
  static void WriteVettingLists(const char* badNumbersName = "numbers.bad") {
    WriteText("Secure.lst", "Trusted Caller\r\n");
    WriteText(badNumbersName, "555-9999\r\n");
  }
};

// The log lines of the messages, one message after another.
inline Lines LogOf(std::initializer_list<Lines> messages) {
  Lines log;
  for (const Lines& message : messages) log.insert(log.end(), message.begin(), message.end());
  return log;
}

}  // namespace tv::e2e
