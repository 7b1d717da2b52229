#include "shell/stop_signals.h"

#include <unistd.h>

#include <csignal>

#include "common/exit_codes.h"
#include "ui/terminal_backend.h"

namespace tv::shell {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The activity log and the message bases are written without buffering, so
// nothing waits to be written; the kernel drops the file locks.
extern "C" void OnStopSignal(int signal) {
  ui::RestoreTerminalAfterSignal();
  _exit(common::kSignalExitBase + signal);
}

}  // namespace

void InstallStopSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : kStopSignals) sigaddset(&action.sa_mask, signal);
  for (const int signal : kStopSignals) sigaction(signal, &action, nullptr);
}

}  // namespace tv::shell
