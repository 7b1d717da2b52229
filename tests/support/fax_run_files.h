// What the end-to-end tests of whole unattended runs write before a run and
// expect after it, all in the current directory: Tarvelin.cfg of the test
// board, the exported message files and the log lines.
#pragma once
#include <string>
#include <vector>

namespace tv::testing {

using Lines = std::vector<std::string>;

// The configuration fields a test chooses; the board's own (sysop, name,
// telephone, city) are fixed.
struct FaxRunSettings {
  std::string msgBaseId;
  std::string faxDir;  // empty: fax/ below the current directory, as a native absolute path
  std::string workDir = "WORK\\";
  std::string badDir = "BAD\\";
  std::string convertCommand = "NONE";
  std::string convertedExt = "NONE";
  std::string sendCommand = "FAXSEND ^P ^F /Q";
  std::string sentErrorLevel = "1";
  std::string checkMethod = "DEFAULT";
};

// Writes Tarvelin.cfg; the second form with the defaults for the rest.
void WriteConfig(const FaxRunSettings& settings);
void WriteConfig(const std::string& msgBaseId);

// One exported message: header block, the kept text lines, closing banner.
std::string ExportedFile(int number, const std::string& from, const std::string& to, const std::string& subject,
                         const Lines& text, const std::string& dateTime = "12/19/26 13:05");

// The lines a run logs for one message it exports.
Lines MessageLogLines(int number, const std::string& from, const std::string& to, const std::string& faxNumber);

// How much of the frame of tarvelin.log RunLogLines holds as test checks:
// nothing; that every line ends in CR LF and the title; or those and the
// empty line and run stamp after the title.
enum class LogFrame { kUnchecked, kTitle, kTitleAndStamp };

// The lines of tarvelin.log after its title, empty line and first run stamp.
// With `laterRuns`, the empty lines and stamps of later runs are left out.
Lines RunLogLines(LogFrame check = LogFrame::kTitleAndStamp, bool laterRuns = false);

}  // namespace tv::testing
