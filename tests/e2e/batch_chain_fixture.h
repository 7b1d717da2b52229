// A board for the runs of tarvelin /A followed by tarvelin-batch: a Hudson
// fax area filled with tarvelin-msg, the list files, the directories
// work/, bad/, fax/ and outbox/, and srv/bbs/fax/ with its work/ and bad/
// for a configuration written with absolute Linux paths.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/fax_run_files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tv::e2e {

inline constexpr const char* kArea = "H001base/";

// How lines 6 to 8 of Tarvelin.cfg name the fax, work and bad directories:
// the fax directory as an absolute path and WORK\ and BAD\ relative, as the
// demo writes them; or all three as the README's absolute Linux paths
// (/srv/bbs/fax/, /srv/bbs/fax/work/, /srv/bbs/fax/bad/ below the test's
// directory), in their own letter case or in upper case.
enum class DirectoryLines { kDos, kLinux, kLinuxUpperCase };

class BatchChainTest : public testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    for (const char* dir : {"work", "bad", "fax", "outbox", "base", "srv/bbs/fax/work", "srv/bbs/fax/bad"})
      std::filesystem::create_directories(dir);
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

  // The directories the configuration names, for the checks.
  std::filesystem::path FaxDir() const { return lines_ == DirectoryLines::kDos ? "fax" : "srv/bbs/fax"; }
  std::filesystem::path WorkDir() const { return lines_ == DirectoryLines::kDos ? "work" : "srv/bbs/fax/work"; }
  std::filesystem::path BadDir() const { return lines_ == DirectoryLines::kDos ? "bad" : "srv/bbs/fax/bad"; }

  void UseDirectoryLines(DirectoryLines lines) { lines_ = lines; }

  void WriteSettings(const std::string& convert, const std::string& ext, const std::string& send) const {
    testing::FaxRunSettings settings;
    if (lines_ != DirectoryLines::kDos) {
      const std::string fax = Dir().string() + (lines_ == DirectoryLines::kLinux ? "/srv/bbs/fax/" : "/SRV/BBS/FAX/");
      settings.faxDir = fax;
      settings.workDir = fax + (lines_ == DirectoryLines::kLinux ? "work/" : "WORK/");
      settings.badDir = fax + (lines_ == DirectoryLines::kLinux ? "bad/" : "BAD/");
    }
    settings.msgBaseId = kArea;
    settings.convertCommand = convert;
    settings.convertedExt = ext;
    settings.sendCommand = send;
    testing::WriteConfig(settings);
  }

  static testing::ProgramRun RunBatch() { return testing::RunProgram(TARVELIN_BATCH_BINARY, {}); }

 private:
  DirectoryLines lines_ = DirectoryLines::kDos;
};

}  // namespace tv::e2e
