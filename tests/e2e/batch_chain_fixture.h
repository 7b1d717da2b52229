// A board for the runs of tarvelin /A followed by tarvelin-batch: a Hudson
// fax area filled with tarvelin-msg, the list files, and the directories
// work/, bad/, fax/ and outbox/.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/fax_run_files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tv::e2e {

inline constexpr const char* kArea = "H001base/";

class BatchChainTest : public testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    for (const char* dir : {"work", "bad", "fax", "outbox", "base"}) std::filesystem::create_directory(dir);
    testing::WriteText("secure.lst", "Trusted Caller\r\n");
    testing::WriteText("numbers.bad", "555-9999\r\n");
    ASSERT_EQ(testing::RunProgram(TARVELIN_MSG_BINARY, {"create", kArea}).exitCode, 0);
  }

  // A request whose letter is the text given.
  void Post(const std::string& number, const std::string& text = "") {
    testing::WriteText("letter.txt", "\nDear reader,\n" + text + "\nregards\n");
    const testing::ProgramRun run =
        testing::RunProgram(TARVELIN_MSG_BINARY, {"post", kArea, "--from", "Joe Caller", "--to", "Aunt May",
                                                  "--subject", number + " / Hello", "--file", "letter.txt"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }

  static void WriteSettings(const std::string& convert, const std::string& ext, const std::string& send) {
    testing::FaxRunSettings settings;
    settings.msgBaseId = kArea;
    settings.convertCommand = convert;
    settings.convertedExt = ext;
    settings.sendCommand = send;
    testing::WriteConfig(settings);
  }

  static testing::ProgramRun RunBatch() { return testing::RunProgram(TARVELIN_BATCH_BINARY, {}); }
};

}  // namespace tv::e2e
