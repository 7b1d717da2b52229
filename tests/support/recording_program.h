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
// The lines of a calls log.
std::vector<std::string> RecordedCalls(const std::filesystem::path& callsLog);

}  // namespace tv::testing
