// The backend for runs without a terminal (the board's event scheduler, a
// pipe, CI): every text written to the screen is printed as one line, and
// nothing waits for a key.
#pragma once
#include <iosfwd>

#include "ui/screen.h"

namespace tv::ui {

class PlainBackend : public Backend {
 public:
  explicit PlainBackend(std::ostream& out);  // the stream must outlive the backend
  PlainBackend();                             // prints to standard output

  // The text without its trailing blanks, in UTF-8, as a line of its own;
  // blank texts print nothing.
  void TextWritten(int col, int row, std::string_view text) override;
  std::optional<KeyPress> ReadKey(int timeoutMs = -1) override;
  bool Interactive() const override { return false; }

 private:
  std::ostream& out_;
};

}  // namespace tv::ui
