/*
 * Picks a backend from the display facts and installs it on the screen, which owns it. Start-up, a
 * later switch from terminal to plain lines and the final shutdown all work through the screen's
 * current backend, so no other state is kept here.
 */
#include "ui/display_setup.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>

#include "ui/plain_backend.h"
#include "ui/terminal_backend.h"

namespace tv::ui {

DisplayFacts CurrentDisplayFacts(bool wantInteractive) {
  const char* term = std::getenv("TERM");
  return DisplayFacts{wantInteractive, isatty(STDIN_FILENO) == 1, isatty(STDOUT_FILENO) == 1, term ? term : ""};
}

DisplayKind ChooseDisplay(const DisplayFacts& facts) {
  const bool usableTerm = !facts.term.empty() && facts.term != "dumb";
  return facts.wantInteractive && facts.inputIsTerminal && facts.outputIsTerminal && usableTerm
             ? DisplayKind::Terminal
             : DisplayKind::Plain;
}

DisplaySetup SetUpDisplay(bool wantInteractive) {
  return SetUpDisplay(TheScreen(), CurrentDisplayFacts(wantInteractive), std::cout);
}

DisplaySetup SetUpDisplay(Screen& screen, const DisplayFacts& facts, std::ostream& plainOut) {
  if (ChooseDisplay(facts) == DisplayKind::Plain) {
    screen.SetMonochrome(false);
    screen.SetBackend(std::make_unique<PlainBackend>(plainOut));
    return DisplaySetup{true, {}, DisplayKind::Plain, false};
  }
  // Dropped before the terminal starts, so a refused start leaves no backend, old or new.
  screen.SetBackend(nullptr);
  TerminalStart start = TerminalBackend::Start();
  if (!start.backend) return DisplaySetup{false, start.error, DisplayKind::Terminal, false};
  // Asked before the move below, which empties start.backend.
  screen.SetMonochrome(!start.backend->HasColours());
  screen.SetBackend(std::move(start.backend));
  return DisplaySetup{true, {}, DisplayKind::Terminal, true};
}

bool LeaveTerminalDisplay(Screen& screen) {
  // The cast also gives null when there is no backend.
  if (dynamic_cast<TerminalBackend*>(screen.CurrentBackend()) == nullptr) return false;
  screen.SetBackend(std::make_unique<PlainBackend>());
  return true;
}

void ShutDownDisplay(Screen& screen) {
  // There is none after a refused terminal start.
  if (Backend* backend = screen.CurrentBackend()) backend->Finish();
}

}  // namespace tv::ui
