// Small shell programs for the runs of tarvelin-batch: one that records
// every call as a line "NAME [arg1] [arg2] ..." in a log file, in one write,
// and exits with a chosen code.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace tv::testing {

// Writes an executable /bin/sh script.
void WriteScript(const std::filesystem::path& file, const std::string& body);
void WriteRecordingProgram(const std::filesystem::path& file, const std::filesystem::path& callsLog, int exitCode);

// A sender that records its calls like the recording program and fails
// for the numbers (its first argument) given, a set number of times each,
// before it reports "sent" (exit 1, result line "sent pages=1
// remote="ID <number>""). A failure exits 0 and writes `word` as its result
// line to the file TARVELIN_RESULT names, or no line when `word` is empty.
// `times` < 0: it never goes through. With `follows` > 0 the send that goes
// through hands the fax to a server instead ("queued job=J<number>
// follow=yes", exit 1), and the runner's follows of it (TARVELIN_FOLLOW
// set; each recorded as a line with the job id in <callsLog>.follows,
// not as a call) report it queued ("state="pending N"") until the
// follows-th, which reports it sent.
struct FailingNumber {
  std::string number;
  int times = 0;
  std::string word;
  int follows = 0;
};
void WriteFailingSender(const std::filesystem::path& file, const std::filesystem::path& callsLog,
                        const std::vector<FailingNumber>& failing);
// The lines of a calls log.
std::vector<std::string> RecordedCalls(const std::filesystem::path& callsLog);

}  // namespace tv::testing
