// A fax run: banner, configuration, export, batch step, "Finished".
#pragma once

namespace tv::shell {

// The unattended run (a command-line argument).
void FaxRun();
// The run from the main menu's "Send Fax": keeps the menu colours and waits
// for Esc before the menu comes back as it was.
void MenuFaxRun();

}  // namespace tv::shell
