/*
 * Checks how parsed batch lines are grouped into jobs, and what is then read from a job: its label
 * and the error level that counts as sent. Each test passes literal lines through Parsed and
 * GroupIntoJobs, then queries the resulting jobs. The label and level tests also pass a Config
 * whose templates match those lines.
 */
#include "batch/batch_jobs.h"

#include <gtest/gtest.h>

namespace tv::batch {
namespace {

std::vector<BatchLine> Parsed(const std::vector<std::string>& texts) {
  std::vector<BatchLine> lines;
  // The size is taken before the line is added, so numbering starts at 1.
  for (const std::string& text : texts) lines.push_back(ParseBatchLine(text, static_cast<int>(lines.size()) + 1));
  return lines;
}

config::FaxConfig Config(std::string convert, std::string send, std::string level) {
  config::FaxConfig cfg;
  cfg.ConvertCommand = std::move(convert);
  cfg.SendCommand = std::move(send);
  cfg.SentErrorLevel = std::move(level);
  return cfg;
}

TEST(BatchJobsTest, JobsEndAtEmptyLinesAndLinesWithoutAProgramMakeNoJob) {
  const std::vector<BatchJob> jobs = GroupIntoJobs(Parsed(
      {"@echo off", "", "", "FAXSEND 1 WORK\\1.txt", "If errorlevel 1 del WORK\\1.txt", "", "rem note",
       "TXT2FAX 2.txt 2.TIF", "FAXSEND 2 2.TIF", "If errorlevel 1 del WORK\\2.txt"}));
  ASSERT_EQ(jobs.size(), 3u);
  // The lone @echo off forms an entry without a program; the second empty line after it adds no
  // entry.
  EXPECT_FALSE(jobs[0].IsJob());
  EXPECT_TRUE(jobs[1].IsJob());
  EXPECT_EQ(jobs[1].FirstLine(), 4);
  EXPECT_EQ(jobs[1].SendLine(), 4);
  EXPECT_EQ(jobs[2].FirstLine(), 7);
  EXPECT_EQ(jobs[2].SendLine(), 9);  // the job without its ending empty line still counts
}

TEST(BatchJobsTest, LabelsComeFromTheTemplatePlaceholders) {
  const std::vector<BatchJob> plain = GroupIntoJobs(Parsed({"FAXSEND 555-1212 C:\\FAX\\WORK\\19.txt /Q"}));
  EXPECT_EQ(LabelOf(plain[0], Config("NONE", "FAXSEND ^P ^F /Q", "1")).number, "555-1212");
  EXPECT_EQ(LabelOf(plain[0], Config("NONE", "FAXSEND ^P ^F /Q", "1")).file, "19.txt");

  const std::vector<BatchJob> converting =
      GroupIntoJobs(Parsed({"CONVERT 19.txt /OUT=19.FAX", "faxsend -f19.FAX -n 555-1313"}));
  // The file is the one converted, 19.txt, not the 19.FAX that is sent. Placeholders match in
  // either case, even joined to other text as in -f^f.
  const JobLabel label = LabelOf(converting[0], Config("CONVERT ^F /OUT=^O", "faxsend -f^f -n ^p", "1"));
  EXPECT_EQ(label.file, "19.txt");
  EXPECT_EQ(label.number, "555-1313");
}

TEST(BatchJobsTest, SentLevelFromLine12ElseFromTheJobsIfLine) {
  const std::vector<BatchJob> jobs =
      GroupIntoJobs(Parsed({"if errorlevel 9 rem", "FAXSEND 1 a", "If not errorlevel 5 del a", "If errorlevel 3 del a"}));
  EXPECT_EQ(SentThreshold(jobs[0], Config("NONE", "FAXSEND ^P ^F", " 2 ")), 2);
  // With no configured level, the 9 and the negated 5 are passed over and 3 is taken.
  EXPECT_EQ(SentThreshold(jobs[0], Config("NONE", "FAXSEND ^P ^F", "")), 3);
  const std::vector<BatchJob> bare = GroupIntoJobs(Parsed({"FAXSEND 1 a"}));
  EXPECT_EQ(SentThreshold(bare[0], Config("NONE", "FAXSEND ^P ^F", "")), std::nullopt);
}

}  // namespace
}  // namespace tv::batch
