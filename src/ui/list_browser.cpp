#include "ui/list_browser.h"

#include <algorithm>
#include <array>

#include "platform/dos_file.h"
#include "platform/text_bytes.h"
#include "ui/window.h"

namespace tv::ui {
namespace {

using platform::kCr;
using platform::kLf;
constexpr char kTab = '\t';
constexpr char kEndOfFile = 0x1A;  // Ctrl-Z: end of a DOS text file
constexpr std::size_t kTabStop = 8;
constexpr std::size_t kReadBlock = 16384;
constexpr int kHorizontalStep = 8;

constexpr std::uint8_t kBarTrack = 176;  // light shade
constexpr std::uint8_t kBarThumb = 219;  // full block

int Fg(std::uint8_t attr) { return attr & 0x0F; }
int Bg(std::uint8_t attr) { return attr >> 4; }

}  // namespace

ListBrowser::ListBrowser(Screen& screen, std::size_t maxLines) : screen_(screen), maxLines_(maxLines) {}

// A window less than four columns wide or three rows high is ignored and the earlier corners stay.
void ListBrowser::SetWindow(int col1, int row1, int col2, int row2) {
  if (col2 - col1 < 3 || row2 - row1 < 2) return;
  col1_ = std::max(col1, 1);
  row1_ = std::max(row1, 1);
  col2_ = std::min(col2, kColumns);
  row2_ = std::min(row2, kRows);
}

// Takes over the contents of the line and leaves it empty for the next one. full_ is set when a
// line arrives beyond the limit, so a file with exactly maxLines_ lines still counts as completely
// loaded.
void ListBrowser::AddLine(std::string& line) {
  if (lines_.size() >= maxLines_) {
    full_ = true;
  } else {
    lines_.push_back(std::move(line));
  }
  line.clear();
}

LoadStatus ListBrowser::LoadFile(std::string_view dosName) {
  lines_.clear();
  full_ = false;
  top_ = left_ = 0;
  platform::DosFile file;
  if (file.Open(dosName, platform::kReadOnlyDenyNone) != platform::kOk) {
    // The failure is already reported by the return value, so the pending result is taken here.
    platform::TakeIoResult();  // checked here; must not stay pending for a later run
    return LoadStatus::CannotOpen;
  }

  std::array<char, kReadBlock> block;
  std::string line;
  bool pendingLine = false;  // characters (or a line end) seen since the last line was added
  // Kept outside the read loop so that a CR ending one block and the LF starting the next still
  // count as one line end.
  bool afterCr = false;
  bool ended = false;
  while (!ended && !full_) {
    std::size_t got = 0;
    if (file.Read(block.data(), block.size(), got) != platform::kOk) {
      platform::TakeIoResult();  // a read error ends the load with what was read
      break;
    }
    if (got == 0) break;
    for (std::size_t i = 0; i < got && !full_; ++i) {
      char c = block[i];
      if (c == kLf && afterCr) {  // the LF of a CR LF pair
        afterCr = false;
        continue;
      }
      afterCr = false;
      if (c == kEndOfFile) {
        ended = true;
        break;
      }
      if (c == kCr || c == kLf) {
        afterCr = c == kCr;
        AddLine(line);
        pendingLine = false;
      } else if (c == kTab) {
        // Blanks run to the next multiple of 8: a line of 3 characters gets 5. The append is also
        // held to the line limit, so at 250 characters the tab needs 6 but adds 5.
        std::size_t blanks = kTabStop - line.size() % kTabStop;
        line.append(std::min(blanks, kMaxLineLength - std::min(line.size(), kMaxLineLength)), ' ');
        pendingLine = true;
      } else {
        // Characters past the limit are dropped and reading goes on, so a long line is cut, not
        // split in two.
        if (line.size() < kMaxLineLength) line.push_back(c);
        pendingLine = true;
      }
    }
  }
  // A last line without a line end is added here; a file ending in CR LF gets no extra empty line.
  if (pendingLine && !full_) AddLine(line);
  if (file.Close() != platform::kOk) platform::TakeIoResult();
  return full_ ? LoadStatus::Partial : LoadStatus::Loaded;
}

// The largest top_ that still fills the page; 0 when all lines fit. HandleKey and the scroll bar
// both rely on it.
std::size_t ListBrowser::LastTop() const {
  std::size_t page = static_cast<std::size_t>(PageRows());
  return lines_.size() > page ? lines_.size() - page : 0;
}

void ListBrowser::DrawScrollBar() {
  int first = row1_ + 1, last = row2_ - 1;
  if (last < first) return;
  screen_.Fill(col2_, first, col2_, last, kBarTrack, Fg(colours_.bar), Bg(colours_.bar));
  std::size_t span = static_cast<std::size_t>(last - first);
  std::size_t lastTop = LastTop();
  // Scales top_ to the bar so that LastTop lands on its last row. In the default window the bar
  // covers rows 2 to 22; with 121 lines LastTop is 100, and top_ 50 gives 2 + 50 * 20 / 100 = row
  // 12. The zero test avoids a division by zero.
  int thumb = first + static_cast<int>(lastTop == 0 ? 0 : top_ * span / lastTop);
  screen_.Fill(col2_, thumb, col2_, thumb, kBarThumb, Fg(colours_.bar), Bg(colours_.bar));
}

void ListBrowser::Draw() {
  DrawFrame(screen_, col1_, row1_, col2_, row2_, kFrameDouble, Fg(colours_.frame), Bg(colours_.frame));
  std::size_t width = static_cast<std::size_t>(PageColumns());
  if (!title_.empty()) {
    std::string title = " " + title_.substr(0, width > 2 ? width - 2 : 0) + " ";
    int col = (col1_ + col2_ + 1) / 2 - static_cast<int>(title.size()) / 2;
    screen_.WriteAt(col, row1_, title, Fg(colours_.title), Bg(colours_.title));
  }
  for (int r = 0; r < PageRows(); ++r) {
    std::size_t index = top_ + static_cast<std::size_t>(r);
    std::string text;
    if (index < lines_.size() && left_ < lines_[index].size()) text = lines_[index].substr(left_, width);
    // Padding to the full width erases what the previous page left in the row.
    text.resize(width, ' ');
    screen_.WriteAt(col1_ + 1, row1_ + 1 + r, text, Fg(colours_.body), Bg(colours_.body));
  }
  std::string position = " Line " + std::to_string(lines_.empty() ? 0 : top_ + 1) + " of " + std::to_string(lines_.size()) + " ";
  if (position.size() + 2 < width) screen_.WriteAt(col2_ - 1 - static_cast<int>(position.size()), row2_, position, Fg(colours_.title), Bg(colours_.title));
  DrawScrollBar();
  screen_.MoveCursor(col1_ + 1, row1_ + 1);
  screen_.Refresh();
}

bool ListBrowser::HandleKey(const KeyPress& key) {
  std::size_t page = static_cast<std::size_t>(std::max(PageRows(), 1));
  std::size_t lastTop = LastTop();
  switch (key.key) {
    case Key::Esc: return false;
    case Key::Up: if (top_ > 0) --top_; break;
    case Key::Down: if (top_ < lastTop) ++top_; break;
    case Key::PageUp: top_ = top_ > page ? top_ - page : 0; break;
    case Key::PageDown: top_ = std::min(top_ + page, lastTop); break;
    case Key::Home: top_ = 0; left_ = 0; break;
    case Key::End: top_ = lastTop; break;
    case Key::Left: left_ = left_ > kHorizontalStep ? left_ - kHorizontalStep : 0; break;
    case Key::Right:
      // Stops once the view reaches the line limit: with 78 columns, 176 + 78 is below 255 and
      // moves to 184, where the next step is refused.
      if (left_ + static_cast<std::size_t>(PageColumns()) < kMaxLineLength) left_ += kHorizontalStep;
      break;
    default: break;
  }
  return true;
}

void ListBrowser::Browse() {
  for (;;) {
    Draw();
    std::optional<KeyPress> key = screen_.ReadKey();
    if (!key || !HandleKey(*key)) return;
  }
}

}  // namespace tv::ui
