/*
 * Checks how a display is chosen from the facts about a run, set up on a Screen and taken down
 * again. ChooseDisplay is tested as a plain table; SetUpDisplay is run for the plain display and
 * for a terminal that fails; LeaveTerminalDisplay and ShutDownDisplay are tried on backends that
 * are no terminal.
 */
#include "ui/display_setup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "ui/headless_backend.h"

namespace tv::ui {
namespace {

TEST(DisplaySetupTest, TerminalOnlyForTheOperatorOnAUsableTerminal) {
  struct Case {
    DisplayFacts facts;
    DisplayKind kind;
  };
  // The facts stand in the order wantInteractive, inputIsTerminal, outputIsTerminal, term. Each
  // Plain row but the last spoils just one of them, so a condition lost from ChooseDisplay shows
  // up in its own row.
  const Case cases[] = {
      {{true, true, true, "xterm-256color"}, DisplayKind::Terminal},
      {{true, true, true, "linux"}, DisplayKind::Terminal},
      {{false, true, true, "xterm-256color"}, DisplayKind::Plain},  // unattended run on a terminal
      {{true, true, false, "xterm-256color"}, DisplayKind::Plain},  // output to a pipe or file
      {{true, false, true, "xterm-256color"}, DisplayKind::Plain},  // input from a pipe or file
      {{true, true, true, ""}, DisplayKind::Plain},
      {{true, true, true, "dumb"}, DisplayKind::Plain},
      {{false, false, false, ""}, DisplayKind::Plain},  // cron
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseDisplay(c.facts), c.kind)
        << c.facts.wantInteractive << c.facts.inputIsTerminal << c.facts.outputIsTerminal << c.facts.term;
}

TEST(DisplaySetupTest, PlainDisplayPrintsTheMessagesAndWaitsForNothing) {
  Screen screen;
  // Set beforehand so that the check below proves that the set-up turns it off.
  screen.SetMonochrome(true);
  std::ostringstream out;
  const DisplaySetup setup = SetUpDisplay(screen, DisplayFacts{false, true, true, "xterm"}, out);
  EXPECT_TRUE(setup.ok);
  EXPECT_TRUE(setup.error.empty());
  EXPECT_EQ(setup.kind, DisplayKind::Plain);
  EXPECT_FALSE(setup.interactive);
  EXPECT_FALSE(screen.Monochrome());
  screen.WriteCentred(12, "Finished", 15, 0);
  EXPECT_EQ(screen.ReadKey(), std::nullopt);
  EXPECT_EQ(out.str(), "Finished\n");

  EXPECT_FALSE(LeaveTerminalDisplay(screen));  // not on a terminal: the plain display stays
  screen.WriteCentred(8, "Error in output file", 14, 0);
  ShutDownDisplay(screen);
  EXPECT_EQ(out.str(), "Finished\nError in output file\n");
}

TEST(DisplaySetupTest, ATerminalThatCannotShowTheScreenIsRefusedWithAReason) {
  const char* old = std::getenv("TERM");
  // A copy, since the setenv below may invalidate the pointer from getenv.
  const std::string saved = old ? old : "";
  setenv("TERM", "no-such-terminal-type", 1);
  Screen screen;
  // A backend is in place first, so the nullptr below shows that a failed set-up leaves the screen
  // with none, not even the earlier one.
  UseHeadless(screen);
  std::ostringstream out;
  const DisplaySetup setup = SetUpDisplay(screen, DisplayFacts{true, true, true, "no-such-terminal-type"}, out);
  if (old) setenv("TERM", saved.c_str(), 1);
  else unsetenv("TERM");
  EXPECT_FALSE(setup.ok);
  EXPECT_EQ(setup.kind, DisplayKind::Terminal);
  EXPECT_NE(setup.error.find("no-such-terminal-type"), std::string::npos) << setup.error;
  EXPECT_EQ(setup.error.find('\n'), std::string::npos);
  EXPECT_EQ(screen.CurrentBackend(), nullptr);
  EXPECT_EQ(out.str(), "");
}

TEST(DisplaySetupTest, LeavingTheTerminalKeepsOtherBackends) {
  Screen screen;
  HeadlessBackend& headless = UseHeadless(screen);
  EXPECT_FALSE(LeaveTerminalDisplay(screen));
  EXPECT_EQ(screen.CurrentBackend(), &headless);
  EXPECT_FALSE(headless.Finished());
  // `headless` is still read after this call, so the test relies on the backend outliving its own
  // shutdown.
  ShutDownDisplay(screen);
  EXPECT_TRUE(headless.Finished());
}

}  // namespace
}  // namespace tv::ui
