// A scrolling browser for a text file: a framed window with the file's
// lines, a title in the top frame and a scroll bar in the right one. The
// operator scrolls with the arrows, PgUp and PgDn, Home and End, and leaves
// with Esc.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/screen.h"

namespace tv::ui {

// What loading a file gave; the numbers are the list toolkit's status codes.
enum class LoadStatus { Loaded = 0, CannotOpen = 1, Partial = 2 };

// Colour attributes (background in the high nibble), in this order.
struct BrowserColours {
  std::uint8_t frame = 0x31;  // frame of the window
  std::uint8_t body = 0x1F;   // the lines
  std::uint8_t title = 0x3E;  // title in the top frame, position in the bottom one
  std::uint8_t bar = 0x34;    // scroll bar
};

class ListBrowser {
 public:
  // A loaded line holds at most this many characters; tabs are expanded.
  static constexpr std::size_t kMaxLineLength = 255;
  // Lines kept from one file; the rest is left unread (LoadStatus::Partial).
  static constexpr std::size_t kDefaultMaxLines = 20000;

  explicit ListBrowser(Screen& screen, std::size_t maxLines = kDefaultMaxLines);

  void SetColours(const BrowserColours& colours) { colours_ = colours; }
  void SetTitle(std::string title) { title_ = std::move(title); }
  // The window's corners (default: columns 1 to 80, rows 1 to 23).
  void SetWindow(int col1, int row1, int col2, int row2);

  // Reads a DOS text file (lines ending in CR LF, LF or CR; Ctrl-Z ends it).
  LoadStatus LoadFile(std::string_view dosName);
  const std::vector<std::string>& Lines() const { return lines_; }

  // Shows the lines and scrolls until Esc (or the end of the keys).
  void Browse();
  void Draw();

  // First line and first column shown, counting from 0.
  std::size_t TopLine() const { return top_; }
  std::size_t LeftColumn() const { return left_; }

 private:
  int PageRows() const { return row2_ - row1_ - 1; }
  int PageColumns() const { return col2_ - col1_ - 1; }
  std::size_t LastTop() const;
  void AddLine(std::string& line);
  // Scrolls for one key; false when the key leaves the browser.
  bool HandleKey(const KeyPress& key);
  void DrawScrollBar();

  Screen& screen_;
  std::size_t maxLines_;
  BrowserColours colours_;
  std::string title_;
  int col1_ = 1, row1_ = 1, col2_ = kColumns, row2_ = 23;
  std::vector<std::string> lines_;
  bool full_ = false;
  std::size_t top_ = 0, left_ = 0;
};

}  // namespace tv::ui
