/*
 * Maps the argument list to one CommandLine value and supplies the help text; it prints nothing
 * and touches no file. ParseCommandLine handles the two options that may have a second word first,
 * then rejects longer lists, then matches the single options. Each result carries the action, an
 * error text, the JSON flag and a file name, in that order, and the parts an action does not use
 * stay empty or false. Errors are returned as an action of their own, so the caller decides how to
 * show them and which code to exit with.
 */
#include "batch/command_line.h"

namespace tv::batch {

namespace {

// Every refusal passes through here and gets the same pointer to the help, so callers give only
// the reason: "unknown argument '-x'" becomes "unknown argument '-x' (see 'tarvelin-batch
// --help')".
CommandLine UsageError(const std::string& what) {
  return {Action::kUsageError, what + " (see 'tarvelin-batch --help')", false, ""};
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  // No argument is the normal way to start a run, so the default-built CommandLine has to stand
  // for it. The early return also keeps front() below from being called on an empty vector.
  if (arguments.empty()) return {};
  const std::string& argument = arguments.front();
  if (argument == "--status") {
    if (arguments.size() == 1) return {Action::kStatus, "", false, ""};
    // The order is fixed: "--status --json" is accepted, "--json --status" fails the length test
    // further down, and "--json" alone is an unknown argument.
    if (arguments.size() == 2 && arguments[1] == "--json") return {Action::kStatus, "", true, ""};
    return UsageError("--status takes only --json");
  }
  if (argument == "--remove") {
    // An empty name is refused here and never reaches the queue search. Two files in one call, as
    // in "--remove 17.txt 18.txt", are refused too, so one call removes one job at most.
    if (arguments.size() != 2 || arguments[1].empty()) return UsageError("--remove takes one exported file's name");
    return {Action::kRemove, "", false, arguments[1]};
  }
  // This test has to follow --status and --remove, which may have a second word. It makes "--hold
  // --release" an error where the first option would otherwise win and the second be dropped
  // unnoticed; "--help" with a further word is refused in the same way.
  if (arguments.size() > 1) return UsageError("one argument at most");
  if (argument == "--dry-run" || argument == "-n") return {Action::kDryRun, "", false, ""};
  if (argument == "--hold") return {Action::kHold, "", false, ""};
  if (argument == "--release") return {Action::kRelease, "", false, ""};
  if (argument == "--help" || argument == "-h") return {Action::kHelp, "", false, ""};
  if (argument == "--version") return {Action::kVersion, "", false, ""};
  // Options are compared exactly, unlike the keywords in the batch, so "--Hold" ends here. So does
  // a bare file name such as "17.txt", which must not be taken for a plain run.
  return UsageError("unknown argument '" + argument + "'");
}

// The text repeats by hand what other code defines: the options matched above, the exit codes in
// batch_session.h, and the setting names with their defaults and ranges. Nothing ties them
// together, so a change to one of those has to be made here as well.
std::string HelpText() {
  // In a raw string every line break and blank is output as typed, so the lines start at the left
  // margin whatever the code's indentation, and the first one follows the opening parenthesis
  // directly to avoid an empty line on top. Quotes, backslashes and parentheses need no escaping;
  // only a closing parenthesis followed by HELP and a quote ends the text.
  return R"HELP(Usage: tarvelin-batch [--dry-run | --status [--json] | --remove FILE |
                       --hold | --release | --help | --version]

Runs the fax jobs Tarvelin wrote to Rared.bat, the way DOS would run the
batch, on Linux, and tries the faxes that did not go through again at
later runs. Start it from Tarvelin's directory (it reads Tarvelin.cfg:
the fax directory, line 6, the work directory, line 7, the bad-message
directory, line 8, and Tarvelin.ini when it is there).

  (no argument)  an unfinished rared.run left by an earlier runner first;
                 then a follow of each job on a fax server; then the
                 queued jobs whose next try has come; then take
                 Rared.bat over (it becomes rared.run in the fax directory;
                 Tarvelin's next run starts a fresh Rared.bat), run every
                 job and remove rared.run
  --dry-run, -n  show what would run (program, mapped arguments, files to
                 delete) and run, move and write nothing
  --status       list every job the queue knows and every request the fax
                 run rejected, oldest first: waiting, running, next try at
                 TIME, sent at TIME, queued on the fax server as job ID since
                 TIME (server's state), given up at TIME (reason), removed,
                 rejected by the fax run (reason); finished jobs and
                 rejections for keep-days
  --status --json  the same, one JSON object a line: file, number, sender,
                 subject, state (waiting, running, retrying, sent, queued,
                 given-up, removed, rejected), tries, dials, last, reason,
                 pages, remote, added, changed, next_try, told, job,
                 server_state
  --remove FILE  drop the job of the exported file FILE (17.txt) that waits
                 for its next try; its files go to the bad-message directory
  --hold         create the file "stop" in the fax directory: runs send
                 nothing until --release removes it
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
Each job gives one line: exported file, fax number, and "sent", "queued",
"not sent (exit N)" or "failed: ...", then what the queue does with it;
sent means the send program's exit code reached line 12 of Tarvelin.cfg.
The lines and a count go to standard output and to Tarvelin.log.

The fax queue (rared.que in the fax directory) keeps every job that did
not end sent with its lines, and runs them again, conversion, send and
IF ERRORLEVEL lines, once their wait is over; a run tries each job once.
A busy line or no answer counts as a dial, anything else as a try; a job
whose tries or dials are used up is given up and its files move to the
bad-message directory (never over a file there). Tarvelin.ini, lines
"key = value":
  tries = 3        tries before a job is given up (1-99)
  dials = 12       busy or unanswered dials before it is given up (1-99)
  waits = 5 15 60  minutes before each further try, the last repeating
                   (0: try again at the next run)
  keep-days = 30   days finished jobs and rejections stay in --status
  follow-days = 3  days a job is followed on its fax server before it is
                   given up without the server's verdict (1-365)
  reply-area = F/srv/bbs/replies/   where callers are told what became of
                   their faxes (type letter and area, as line 5; none: no
                   replies); reply-from, reply-private and reply-texts
                   set the sender, the private flag and your own texts
A bad line, or a reply area that is the fax area or cannot be opened,
stops every run with one error naming it.

The result line: each job's programs find in TARVELIN_RESULT a file to
write one line to: sent, queued, busy, no-answer, no-carrier, no-device or
failed, then key=value fields where known (pages=, remote=, seconds=,
job=, reason=; values with blanks in double quotes). The exit code still
decides sent or not sent; the line says what kind of failure it was. A
program that writes nothing is judged by its exit code alone.

Following a job on a fax server: "queued job=ID follow=yes" keeps the job
queued, and each later run starts its send line again with
TARVELIN_FOLLOW=ID; the program sends nothing and writes sent (done),
queued state="..." (the server still has it) or another word (the server
gave it up: the job is given up with that reason); no line leaves it
queued. The caller is told once, when the server's verdict is in.

Progress is committed after every command: a runner that is stopped is
resumed by the next one after the last command it recorded; only the
command that was running then may run again.

Exit codes: 0 the batch ran (whatever the faxes' results), or the queue is
held; 1 Tarvelin.cfg missing, 2 bad command line, 3 another tarvelin-batch
holds the batch, 4 a bad line in Tarvelin.ini or a refused reply area,
5 --remove found no job waiting of that name, 100 + DOS error for a file
error.

See tarvelin-batch(1) and tarvelin.cfg(5).
)HELP";
}

}  // namespace tv::batch
