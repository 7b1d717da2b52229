#include "batch/command_line.h"

namespace tv::batch {

namespace {

CommandLine UsageError(const std::string& what) {
  return {Action::kUsageError, what + " (see 'tarvelin-batch --help')", false, ""};
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return {};
  const std::string& argument = arguments.front();
  if (argument == "--status") {
    if (arguments.size() == 1) return {Action::kStatus, "", false, ""};
    if (arguments.size() == 2 && arguments[1] == "--json") return {Action::kStatus, "", true, ""};
    return UsageError("--status takes only --json");
  }
  if (argument == "--remove") {
    if (arguments.size() != 2 || arguments[1].empty()) return UsageError("--remove takes one exported file's name");
    return {Action::kRemove, "", false, arguments[1]};
  }
  if (arguments.size() > 1) return UsageError("one argument at most");
  if (argument == "--dry-run" || argument == "-n") return {Action::kDryRun, "", false, ""};
  if (argument == "--hold") return {Action::kHold, "", false, ""};
  if (argument == "--release") return {Action::kRelease, "", false, ""};
  if (argument == "--help" || argument == "-h") return {Action::kHelp, "", false, ""};
  if (argument == "--version") return {Action::kVersion, "", false, ""};
  return UsageError("unknown argument '" + argument + "'");
}

std::string HelpText() {
  return R"HELP(Usage: tarvelin-batch [--dry-run | --help | --version]

Runs the fax jobs Tarvelin wrote to Rared.bat, the way DOS would run the
batch, on Linux. Start it from Tarvelin's directory (it reads Tarvelin.cfg:
the fax directory, line 6, and the work directory, line 7).

  (no argument)  take Rared.bat over (it becomes rared.run in the fax
                 directory; Tarvelin's next run starts a fresh Rared.bat),
                 run every job and remove rared.run; an unfinished rared.run
                 left by an earlier runner is finished first
  --dry-run, -n  show what would run (program, mapped arguments, files to
                 delete) and run, move and write nothing
  --help, -h     this text
  --version      the version

The batch language: empty lines, REM, ECHO, @ECHO OFF, IF [NOT] ERRORLEVEL n
command (true when the last exit code is at least n), DEL file, and external
programs, keywords in any letter case. Programs run without a shell, with
standard input from /dev/null, in the work directory. A program name with a
directory is a DOS path; a bare name is looked up along PATH (empty entries
skipped) in any letter case, .EXE, .COM or .BAT may be left off. Arguments
holding "\" or a drive are DOS paths; a switch is "/" and one letter (/Q),
a longer word starting with "/" a Linux path; a Linux path or a name of a
file of the work directory in another letter case is that file; the rest
pass unchanged. Lines with a pipe, a redirection, a % variable, GOTO or
CALL are not run; their job counts as not sent.

A job is the lines up to the empty line Tarvelin writes after each one.
Each job gives one line: exported file, fax number, and "sent", "not sent
(exit N)" or "failed: ..."; sent means the send program's exit code reached
line 12 of Tarvelin.cfg. The lines and a count go to standard output and to
Tarvelin.log.

Progress is committed after every command: a runner that is stopped is
resumed by the next one after the last command it recorded; only the
command that was running then may run again.

Exit codes: 0 the batch ran (whatever the faxes' results), 1 Tarvelin.cfg
missing, 2 bad command line, 3 another tarvelin-batch holds the batch,
100 + DOS error for a file error.
)HELP";
}

}  // namespace tv::batch
