// The signals that stop the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT): the
// terminal is given back as it was and the process ends at once with exit
// code 128 + the signal number, as a shell reports a program a signal ended.
#pragma once

namespace tv::shell {

// Installs the handlers. Called before the display starts, so that curses
// leaves these signals to us.
void InstallStopSignalHandlers();

}  // namespace tv::shell
