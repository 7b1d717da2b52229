#include "shell/program.h"

#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "common/activity_log.h"
#include "common/exit_codes.h"
#include "common/run_exit.h"
#include "common/text_helpers.h"
#include "config/config_editor.h"
#include "shell/fax_run.h"
#include "shell/main_menu.h"
#include "shell/setup_check.h"
#include "shell/stop_signals.h"
#include "ui/display_setup.h"

namespace tv::shell {
namespace {

// Only the first argument counts. "/C" (either case; only the second
// character is looked at) opens the editor before the run; any other
// argument, "/A" being the documented one, asks for one unattended run.
// "--help" (or "-h") and "--version" only print, "--check" only reads the
// setup and reports on it, and any other argument
// that starts with "-" is refused with the usage, so that trying an option
// never starts a run.
struct CommandLine {
  bool hasArgument = false;
  bool editorFirst = false;
  bool wantsHelp = false;
  bool wantsVersion = false;
  bool wantsCheck = false;
  bool unknownOption = false;
};

constexpr const char* kUsage =
    "Usage: tarvelin [/A | /C | --check | --help | --version]\n"
    "\n"
    "Turns the fax requests waiting in the board's fax message area into fax\n"
    "jobs in Rared.bat. Run it from its own directory, which holds Tarvelin.cfg,\n"
    "the list files (Secure.lst, numbers.bad, Limited.lst, Prefix.lst),\n"
    "Tarvelin.doc and the activity log Tarvelin.log.\n"
    "\n"
    "  (nothing)   the title screen and the main menu (needs a terminal)\n"
    "  /A          one unattended run: export, vet and batch every request\n"
    "              (any other argument not starting with \"-\" does the same)\n"
    "  /C          the configuration form, then one run\n"
    "  --check     report what in this directory's setup would stop a run or\n"
    "              the batch, one line each, changing nothing; exit 0 when\n"
    "              there is nothing to report, 1 otherwise\n"
    "  --help      this text\n"
    "  --version   the version\n"
    "\n"
    "See tarvelin(1) and tarvelin.cfg(5); the manual is Tarvelin.doc (installed\n"
    "in share/doc/tarvelin/).\n";

CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine line;
  if (argc < 2) return line;
  const std::string_view first = argv[1];
  line.wantsHelp = first == "--help" || first == "-h";
  line.wantsVersion = first == "--version";
  line.wantsCheck = first == "--check";
  line.unknownOption = first.starts_with('-') && !line.wantsHelp && !line.wantsVersion && !line.wantsCheck;
  line.hasArgument = true;
  const std::string argument = common::ShortText(argv[1]);
  line.editorFirst = argument.size() >= 2 && argument[0] == '/' && (argument[1] == 'C' || argument[1] == 'c');
  return line;
}

void StartDisplay(bool interactive) {
  InstallStopSignalHandlers();
  const ui::DisplaySetup setup = ui::SetUpDisplay(interactive);
  if (!setup.ok) throw common::RunExit{common::kExitNoTerminal, setup.error};
  if (interactive && !setup.interactive) {
    throw common::RunExit{common::kExitNoTerminal,
                          "the menu and the configuration editor need a terminal; "
                          "start with /A for an unattended run"};
  }
}

void Run(const CommandLine& line) {
  const bool interactive = !line.hasArgument || line.editorFirst;
  StartDisplay(interactive);
  common::StartActivityLog();
  if (!line.hasArgument) RunMainMenu();
  if (line.editorFirst) {
    config::RunConfigEditor();
    ui::LeaveTerminalDisplay();
  }
  FaxRun();
}

// The log is closed before every exit; a failure to close it is reported
// unless an earlier failure already ends the run.
void CloseLogQuietly(int& exitCode, std::string& message) {
  try {
    common::TheLog().Close();
  } catch (const common::RunExit& stop) {
    if (exitCode == 0) {
      exitCode = stop.exitCode;
      message = stop.message;
    }
  }
}

}  // namespace

int RunProgram(int argc, char** argv) {
  const CommandLine line = ParseCommandLine(argc, argv);
  if (line.unknownOption) {
    std::cerr << "tarvelin: unknown option " << argv[1] << "\n\n" << kUsage;
    return common::kExitUsage;
  }
  if (line.wantsHelp || line.wantsVersion) {
    std::cout << (line.wantsHelp ? std::string(kUsage) : std::string("tarvelin ") + TARVELIN_VERSION + "\n");
    return 0;
  }
  if (line.wantsCheck) return RunSetupCheck();
  int exitCode = 0;
  std::string message;
  try {
    Run(line);
  } catch (const common::RunExit& stop) {
    exitCode = stop.exitCode;
    message = stop.message;
  } catch (const std::exception& error) {
    exitCode = common::kExitInternalError;
    message = error.what();
  }
  CloseLogQuietly(exitCode, message);
  ui::ShutDownDisplay();
  if (!message.empty()) std::cerr << "tarvelin: " << message << '\n';
  return exitCode;
}

}  // namespace tv::shell
