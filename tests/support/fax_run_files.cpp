/*
 * Produces the input files of a fax run and takes its log apart for comparison. WriteConfig writes
 * Tarvelin.cfg and ExportedFile builds the text of an exported message. After the run, RunLogLines
 * reads tarvelin.log and strips its head, leaving lines that can be compared with those
 * MessageLogLines builds.
 */
#include "support/fax_run_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/crlf_lines.h"
#include "support/temp_dir.h"

namespace tv::testing {

void WriteConfig(const FaxRunSettings& s) {
  // An empty faxDir stands for fax/ below the current directory, as an absolute path, so the
  // test's directory must be current when this is called.
  const std::string faxDir = s.faxDir.empty() ? (std::filesystem::current_path() / "fax").string() + "/" : s.faxDir;
  const Lines lines = {"Sysop Name",     "Tarvelin Test BBS", "555-0100",    "Springfield",     s.msgBaseId,
                       faxDir,           s.workDir,           s.badDir,       s.convertCommand,  s.convertedExt,
                       s.sendCommand,    s.sentErrorLevel,    s.checkMethod};
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  WriteText("Tarvelin.cfg", text);
}

void WriteConfig(const std::string& msgBaseId) {
  FaxRunSettings settings;
  settings.msgBaseId = msgBaseId;
  WriteConfig(settings);
}

std::string ExportedFile(int number, const std::string& from, const std::string& to, const std::string& subject,
                         const Lines& text, const std::string& dateTime) {
  // The sender is padded to 45 columns, so "Joe Caller" gets 35 blanks. `from` may have at most 45
  // characters, because the subtraction is unsigned.
  std::string file = "Message Number: " + std::to_string(number) + "\r\nDate: " + dateTime + "\r\nFrom: " + from +
                     std::string(45 - from.size(), ' ') + "\r\nTo: " + to + "\r\nSubj: " + subject + "\r\n\r\n" +
                     std::string(72, '-') + "\r\n\r\r\n";
  for (const std::string& line : text) file += line + "\r\n";
  // "***  Sent to you through the services of Tarvelin Test BBS  ***" and
  // "555-0100      Springfield" centred in 72 characters.
  file += "\r\r\n" + std::string(71, '-') + "\r\n \r\n";
  // The text has 63 characters; of the 9 blanks left in 72 columns, the odd one goes to the right.
  file += "    ***  Sent to you through the services of Tarvelin Test BBS  ***" + std::string(5, ' ') + "\r\n";
  file += std::string(23, ' ') + "555-0100      Springfield" + std::string(24, ' ') + "\r\n";
  return file;
}

Lines MessageLogLines(int number, const std::string& from, const std::string& to, const std::string& faxNumber) {
  // The last element is what remains of a line ending in CR CR LF once its CR LF is split off.
  return {"Message Number: " + std::to_string(number), "From: " + from + std::string(45 - from.size(), ' '),
          "To: " + to, faxNumber, "\r"};
}

Lines RunLogLines(LogFrame check, bool laterRuns) {
  const CrLfSplit log = SplitCrLf(ReadText("tarvelin.log"));
  if (check != LogFrame::kUnchecked && !log.unterminated.empty()) ADD_FAILURE() << "log line without CR LF";
  const Lines& lines = log.lines;
  // Checked at every level, because the loop below starts at the fourth line.
  if (lines.size() < 3) {
    ADD_FAILURE() << "log without title and stamp";
    return {};
  }
  if (check != LogFrame::kUnchecked) {
    EXPECT_EQ(lines[0], std::string(30, ' ') + "Tarvelin Log" + std::string(30, ' '));
  }
  if (check == LogFrame::kTitleAndStamp) {
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2].substr(0, 4), "--- ");
  }
  Lines run;
  for (auto it = lines.begin() + 3; it != lines.end(); ++it)
    if (!laterRuns || (!it->empty() && it->substr(0, 4) != "--- ")) run.push_back(*it);
  return run;
}

}  // namespace tv::testing
