/*
 * Writes executable shell scripts and reads back the log that a recording script appends to.
 * WriteRecordingProgram composes a script body and hands it to WriteScript; RecordedCalls later
 * splits the log at its newlines, one entry per call.
 */
#include "support/recording_program.h"

#include "support/temp_dir.h"

namespace tv::testing {

void WriteScript(const std::filesystem::path& file, const std::string& body) {
  WriteText(file, "#!/bin/sh\n" + body + "\n");
  std::filesystem::permissions(file, std::filesystem::perms::owner_all);
}

void WriteRecordingProgram(const std::filesystem::path& file, const std::filesystem::path& callsLog, int exitCode) {
  // Run with the arguments `a` and `b c`, a script named prog logs `prog [a] [b c]`.
  WriteScript(file, "line=" + file.filename().string() + "\nfor a in \"$@\"; do line=\"$line [$a]\"; done\n" +
                        "printf '%s\\n' \"$line\" >> '" + callsLog.string() + "'\nexit " + std::to_string(exitCode));
}

std::vector<std::string> RecordedCalls(const std::filesystem::path& callsLog) {
  std::vector<std::string> calls;
  const std::string text = ReadText(callsLog);
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    calls.push_back(text.substr(start, end - start));
  return calls;
}

}  // namespace tv::testing
