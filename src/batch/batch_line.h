// One line of Rared.bat, read as the DOS command interpreter would read it,
// within the subset tarvelin-batch runs: empty lines, REM, labels, ECHO and
// @ECHO OFF, IF [NOT] ERRORLEVEL n <command>, DEL (or ERASE), and external
// commands. Keywords in any letter case; a leading "@" is dropped.
//
// A line that cannot be honoured without a shell (a pipe, a redirection, a
// "%" variable) or that jumps (GOTO, CALL of another batch, other IF forms)
// is refused: it is never run.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv::batch {

enum class LineKind {
  kEmpty,       // ends a job
  kRemark,      // REM, a :label
  kEcho,        // ECHO text (shown)
  kEchoSwitch,  // ECHO OFF / ECHO ON (nothing to do: commands are not echoed)
  kDelete,      // DEL / ERASE file...
  kExternal,    // a program and its arguments
  kRefused,
};

// IF [NOT] ERRORLEVEL n: true when the last error level is at least n.
struct ErrorLevelTest {
  bool negated = false;
  int level = 0;
  bool Holds(int errorLevel) const { return (errorLevel >= level) != negated; }
};

struct BatchLine {
  int number = 0;  // counted from 1
  std::string text;
  LineKind kind = LineKind::kEmpty;
  std::optional<ErrorLevelTest> condition;
  // kExternal: program and arguments; kDelete: the files; kEcho: the text.
  std::vector<std::string> words;
  std::string refusal;  // kRefused: what the line holds that is not run
};

BatchLine ParseBatchLine(std::string_view text, int number);

// Splits at blanks and tabs; double quotes group and are removed.
std::vector<std::string> SplitWords(std::string_view text);

// A DOS switch: "/" and one letter (/P, /Q). A longer word starting with
// "/" is a Linux path.
bool IsSwitch(std::string_view word);

}  // namespace tv::batch
