// The start-up choice of how the screen model is shown: on the terminal
// (the interactive menu, the form, the viewer) or as plain lines (runs from
// the board's event scheduler, a pipe, CI, and unattended runs started on a
// terminal, whose messages then stay readable in its scrollback).
#pragma once
#include <iosfwd>
#include <string>

#include "ui/screen.h"

namespace tv::ui {

enum class DisplayKind { Terminal, Plain };

// What the choice depends on.
struct DisplayFacts {
  bool wantInteractive = false;  // the program is about to wait for the operator
  bool inputIsTerminal = false;
  bool outputIsTerminal = false;
  std::string term;  // TERM, empty when unset
};

DisplayFacts CurrentDisplayFacts(bool wantInteractive);

// The terminal when the operator is wanted and both standard input and
// output are a terminal of a usable type (TERM set and not "dumb"); else plain.
DisplayKind ChooseDisplay(const DisplayFacts& facts);

struct DisplaySetup {
  bool ok = true;           // false: the program cannot go on
  std::string error;        // then one line to print on standard error
  DisplayKind kind = DisplayKind::Plain;
  bool interactive = false; // keys can come from the operator
};

// Installs the chosen backend on TheScreen() and records whether the display
// is monochrome (a terminal without colours). A terminal that cannot show
// the screen (unknown type, smaller than 80x24) is refused with a message;
// the screen is then left without a backend.
DisplaySetup SetUpDisplay(bool wantInteractive);
// The same for a given screen and facts; plain output goes to plainOut.
DisplaySetup SetUpDisplay(Screen& screen, const DisplayFacts& facts, std::ostream& plainOut);

// Ends the terminal display and goes on with plain lines (e.g. for the run
// that follows the configuration editor, so that its messages outlive the
// program). Other backends stay. True when a terminal display was ended.
bool LeaveTerminalDisplay(Screen& screen = TheScreen());

// Gives the terminal back as it was; call before the process ends.
void ShutDownDisplay(Screen& screen = TheScreen());

}  // namespace tv::ui
