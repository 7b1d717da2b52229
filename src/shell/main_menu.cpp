#include "shell/main_menu.h"

#include <optional>

#include "common/run_exit.h"
#include "config/config_editor.h"
#include "shell/fax_run.h"
#include "shell/instructions_viewer.h"
#include "shell/title_screen.h"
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
      case kSendFax: MenuFaxRun(); break;  // saves and restores the menu itself
      case kConfigurationFile: WithMenuSaved(config::RunConfigEditor); break;
      case kInstructions: WithMenuSaved([] { ShowInstructions(kInstructionsFileName); }); break;
      case kQuit: Quit();
      default: break;
    }
  }
}

}  // namespace tv::shell
