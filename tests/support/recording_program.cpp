/*
 * Builds shell scripts as text, writes them as executable files, and reads back the log they
 * append their calls to. The failing sender keeps its state between calls in counter files beside
 * that log, since each call is a new process. Its follow calls go to a log and counters of their
 * own, so RecordedCalls sees only the sends.
 */
#include "support/recording_program.h"

#include "support/temp_dir.h"

namespace tv::testing {

void WriteScript(const std::filesystem::path& file, const std::string& body) {
  WriteText(file, "#!/bin/sh\n" + body + "\n");
  std::filesystem::permissions(file, std::filesystem::perms::owner_all);
}

void WriteRecordingProgram(const std::filesystem::path& file, const std::filesystem::path& callsLog, int exitCode) {
  // The line is put together first and appended by a single printf, so calls that run at the same
  // time don't mix their arguments.
  WriteScript(file, "line=" + file.filename().string() + "\nfor a in \"$@\"; do line=\"$line [$a]\"; done\n" +
                        "printf '%s\\n' \"$line\" >> '" + callsLog.string() + "'\nexit " + std::to_string(exitCode));
}

void WriteFailingSender(const std::filesystem::path& file, const std::filesystem::path& callsLog,
                        const std::vector<FailingNumber>& failing) {
  std::string cases;
  // Each number becomes one quoted case branch, which the shell matches literally. A number not
  // listed keeps fails=0 and follows=0 and is reported sent at its first call.
  for (const FailingNumber& f : failing)
    cases += "  '" + f.number + "') fails=" + std::to_string(f.times) + " word='" + f.word +
             "' follows=" + std::to_string(f.follows) + " ;;\n";
  const std::string counters = callsLog.string() + ".count.";
  // Makes the number usable in a file name: "+49 30" counts under "_49_30".
  const std::string name = "$(printf '%s' \"$1\" | tr -c 'A-Za-z0-9-' _)";
  // count: how many times this counter file was counted, this time included.
  const std::string bump = "bump() { count=$(($(cat \"$1\" 2> /dev/null || echo 0) + 1)); echo \"$count\" > \"$1\"; }\n";
  // With times=2, the counts 1 and 2 exit 0 and the third call goes through. With follows=3, the
  // follows counted 1 and 2 report a pending state and the third reports the fax sent. The follow
  // branch comes first and always exits, so a follow never raises the count of sends.
  WriteScript(file, bump + "fails=0 word= follows=0\ncase \"$1\" in\n" + cases + "esac\n" +
                        "if [ -n \"$TARVELIN_FOLLOW\" ]; then\n" +
                        "  printf '%s\\n' \"$TARVELIN_FOLLOW\" >> '" + callsLog.string() + ".follows'\n" +
                        "  bump '" + counters + "follow.'" + name + "\n" +
                        "  if [ \"$count\" -lt \"$follows\" ]; then\n" +
                        "    echo \"queued job=$TARVELIN_FOLLOW state=\\\"pending $count\\\"\" > \"$TARVELIN_RESULT\"; exit 0\n" +
                        "  fi\n" +
                        "  echo \"sent pages=1 remote=\\\"ID $1\\\"\" > \"$TARVELIN_RESULT\"; exit 1\n" +
                        "fi\n" +
                        "line=" + file.filename().string() + "\nfor a in \"$@\"; do line=\"$line [$a]\"; done\n" +
                        "printf '%s\\n' \"$line\" >> '" + callsLog.string() + "'\n" +
                        "bump '" + counters + "'" + name + "\n" +
                        "if [ \"$fails\" -lt 0 ] || [ \"$count\" -le \"$fails\" ]; then\n" +
                        "  if [ -n \"$TARVELIN_RESULT\" ] && [ -n \"$word\" ]; then echo \"$word\" > \"$TARVELIN_RESULT\"; fi\n" +
                        "  exit 0\nfi\n" +
                        "if [ \"$follows\" -gt 0 ]; then echo \"queued job=J$1 follow=yes\" > \"$TARVELIN_RESULT\"; exit 1; fi\n" +
                        "if [ -n \"$TARVELIN_RESULT\" ]; then echo \"sent pages=1 remote=\\\"ID $1\\\"\" > \"$TARVELIN_RESULT\"; fi\n" +
                        "exit 1");
}

std::vector<std::string> RecordedCalls(const std::filesystem::path& callsLog) {
  std::vector<std::string> calls;
  const std::string text = ReadText(callsLog);
  std::size_t start = 0;
  // Text after the last newline is not returned, and an empty or missing log gives no calls.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    calls.push_back(text.substr(start, end - start));
  return calls;
}

}  // namespace tv::testing
