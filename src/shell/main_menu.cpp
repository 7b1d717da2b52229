#include "shell/main_menu.h"

#include <optional>
#include <string>
#include <vector>

#include "common/run_exit.h"
#include "config/config_editor.h"
#include "shell/fax_run.h"
#include "shell/instructions_viewer.h"
#include "shell/title_screen.h"
#include "ui/display_setup.h"
#include "ui/screen.h"

namespace tv::shell {
namespace {

constexpr int kMenuSlot = 1;

enum MenuItem { kSendFax = 1, kConfigurationFile = 2, kInstructions = 3, kQuit = 4 };

// Runs an action with the menu screen saved, then puts it back as it was.
template <typename Action>
void WithMenuSaved(Action action) {
  ui::Screen& screen = ui::TheScreen();
  screen.SaveSlot(kMenuSlot);
  action();
  screen.RestoreSlot(kMenuSlot);
  screen.Refresh();
}

// A fatal error ends a run from the menu, and the program, with its message
// on the screen. The DOS screen kept that message after the exit; the
// terminal's screen goes with the program. So the run's texts are printed
// again as plain lines, in the order they were written, as a run without a
// terminal prints them; those stay on the terminal.
void KeepRunMessages(const std::vector<ui::WrittenText>& written) {
  ui::Screen& screen = ui::TheScreen();
  if (!ui::LeaveTerminalDisplay(screen)) return;  // other displays keep what was shown
  for (const ui::WrittenText& text : written) screen.CurrentBackend()->TextWritten(text.col, text.row, text.text);
}

void SendFax() {
  ui::Screen& screen = ui::TheScreen();
  screen.StartRecordingTexts();
  try {
    MenuFaxRun();  // saves and restores the menu itself
  } catch (const common::RunExit& stop) {
    const std::vector<ui::WrittenText> written = screen.TakeWrittenTexts();
    if (stop.exitCode != 0) KeepRunMessages(written);
    throw;
  }
  screen.TakeWrittenTexts();
}

[[noreturn]] void Quit() {
  ui::Screen& screen = ui::TheScreen();
  screen.Clear();
  screen.ReleaseSlot(kMenuSlot);
  screen.Refresh();
  throw common::RunExit{0, {}};
}

}  // namespace

void RunMainMenu() {
  ui::TheScreen().Clear();
  MainMenuScreen();
  for (;;) {
    std::optional<int> picked = MainMenu();
    if (!picked) Quit();  // no more keys can come: nothing left to wait for
    switch (*picked) {
      case kSendFax: SendFax(); break;
      case kConfigurationFile: WithMenuSaved(config::RunConfigEditor); break;
      case kInstructions: WithMenuSaved([] { ShowInstructions(kInstructionsFileName); }); break;
      case kQuit: Quit();
      default: break;
    }
  }
}

}  // namespace tv::shell
