/*
 * Paints the manual's screen on the shared ui::Screen and leaves the scrolling and the keys to a
 * ui::ListBrowser. The name is tried as given, so relative to the current directory, and then
 * below the installed directory. When both loads report CannotOpen, a timed message takes the
 * place of browsing.
 */
#include "shell/instructions_viewer.h"

#include <filesystem>
#include <string>

#include "ui/list_browser.h"
#include "ui/screen.h"

namespace tv::shell {
namespace {

constexpr std::uint8_t kBackgroundChar = 176;  // shown black: attribute 0
constexpr int kPromptRow = 24;
constexpr int kPromptFg = 15, kPromptBg = 1;  // attribute 0x1F
constexpr int kNoFileWaitMs = 2000;
constexpr int kPlainFg = 7, kPlainBg = 0;  // standard output

constexpr ui::BrowserColours kViewerColours{.frame = 0x31, .body = 0x1F, .title = 0x3E, .bar = 0x34};

}  // namespace

void ShowInstructions(std::string_view fileName, const std::string& installedDocDir) {
  ui::Screen& screen = ui::TheScreen();
  screen.Fill(1, 1, ui::kColumns, ui::kRows, kBackgroundChar, 0, 0);
  screen.WriteCentred(kPromptRow, "Press ESC to Exit", kPromptFg, kPromptBg);

  ui::ListBrowser browser(screen);
  browser.SetColours(kViewerColours);
  browser.SetTitle(std::string(fileName));
  const std::string installed = installedDocDir + "/" + std::string(fileName);
  // The second load runs only when the first reports CannotOpen, because && stops at the first
  // false operand. Every other status of either load goes on to Browse().
  if (browser.LoadFile(fileName) == ui::LoadStatus::CannotOpen &&
      browser.LoadFile(installed) == ui::LoadStatus::CannotOpen) {
    screen.WriteLineAtCursor("Unable to find file: " + std::string(fileName) + ".", kPlainFg, kPlainBg);
    screen.WriteLineAtCursor("Looked in: " + std::filesystem::current_path().string(), kPlainFg, kPlainBg);
    screen.WriteLineAtCursor("      and: " + installedDocDir, kPlainFg, kPlainBg);
    screen.ReadKey(kNoFileWaitMs);
    return;
  }
  browser.Browse();
}

}  // namespace tv::shell
