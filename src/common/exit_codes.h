// The exit codes of tarvelin, and the screen rows its stop messages take.
// README.md's "Exit codes" table lists exactly the codes of kTableExitCodes
// (a test holds the two together); the codes after it are the ranges the
// README describes below the table.
#pragma once
#include <array>

namespace tv::common {

enum ExitCode : int {
  kExitNormal = 0,              // a run ended, Quit from the menu, --check found nothing
  kExitConfigMissing = 1,       // Tarvelin.cfg not found
  kExitSetupFaulty = 1,         // --check found a problem
  kExitNoTerminal = 2,          // the menu or the form without a usable terminal
  kExitUsage = 2,               // an unknown option
  kExitAreaOpenFailed = 4,      // the message base cannot be opened
  kExitConfigLineMissing = 21,  // Tarvelin.cfg ends before its 13th line
  kExitConfigLineBad = 22,      // line 9, 10, 11 or 12 cannot be used
  kExitInvalidAreaType = 23,    // line 5 names no message-base type
  kExitCannotCreate = 25,       // an exported message file cannot be created
  kExitPendingIoError = 26,     // an I/O error was left over after the export
  kExitSecureMissing = 28,      // Secure.lst missing or unreadable
  kExitBarredMissing = 29,      // numbers.bad missing or unreadable
  kExitPrefixMissing = 30,      // Prefix.lst missing or unreadable
  kExitLimitedMissing = 31,     // Limited.lst missing or unreadable
  kExitCheckMethodBad = 31,     // line 13 names no checking method
  kExitAnotherRun = 32,         // another run works in this directory
  kExitJournalDisagrees = 33,   // rared.jnl and Rared.bat disagree
  kExitRunnerSettingsBad = 34,  // Tarvelin.ini cannot be used (a bad line, the reply area)
};

// Every code above, once each, in the README's order.
inline constexpr std::array kTableExitCodes = {
    kExitNormal,          kExitConfigMissing, kExitNoTerminal,    kExitAreaOpenFailed, kExitConfigLineMissing,
    kExitConfigLineBad,   kExitInvalidAreaType, kExitCannotCreate, kExitPendingIoError, kExitSecureMissing,
    kExitBarredMissing,   kExitPrefixMissing, kExitLimitedMissing, kExitAnotherRun,    kExitJournalDisagrees,
    kExitRunnerSettingsBad,
};

// Outside the table: any other file error ends with kIoExitBase plus the DOS
// error number (kIoExitFallback when that would pass 255), a stop signal
// with kSignalExitBase plus its number, and a failure the run has no code
// for (an exception escaping to the program entry) with kExitInternalError.
inline constexpr int kIoExitBase = 100;
inline constexpr int kIoExitFallback = 99;
inline constexpr int kSignalExitBase = 128;
inline constexpr int kExitInternalError = 99;

// The rows of the 80x25 screen that a run's stop messages are centred on:
// the first message row, the line under it for its detail, and the lower
// row of the checking method's messages and of the batch step's progress.
inline constexpr int kMessageRow = 8;
inline constexpr int kMessageDetailRow = kMessageRow + 1;
inline constexpr int kLowerMessageRow = 10;

}  // namespace tv::common
