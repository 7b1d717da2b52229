// The word-wrapping line reader that every format's NextTextLine is made of.
// A CR ends a line; LF and the soft return carry no text; a line that does
// not fit is cut after its last blank, or hard at the limit when it has none,
// and the next line then starts with the word that did not fit, one leading
// blank dropped. How the formats differ is named in LineRules.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "msgbase/msg_base.h"

namespace tv::msgbase {

inline constexpr std::uint16_t kLongestLine = 255;  // a line of the generic and Fido readers

struct LineRules {
  std::size_t longest;  // the most characters of one line
  bool skipsNul;        // NUL carries no text (Fido, the generic reader); else it is text (Hudson)
  bool stopsAtEnd;      // at the end a call returns an empty line and leaves the wrap flag (generic)
};

struct WrappedLine {
  std::string text;
  bool wrapped = true;     // the line did not end at a CR
  bool textEnded = false;  // the text ran out in this line
};

// The text through the MsgBase character interface: a character counts only
// when AtTextEnd is still false after NextTextChar fetched it. What the base
// holds in memory already (TextAtHand) is taken from there, and the base is
// moved past what was taken before it is asked anything else and when the
// source goes.
class MsgBaseTextSource {
 public:
  explicit MsgBaseTextSource(MsgBase& base) : base_(base), start_(base.TextPosition()) {}
  ~MsgBaseTextSource() { Settle(); }
  MsgBaseTextSource(const MsgBaseTextSource&) = delete;
  MsgBaseTextSource& operator=(const MsgBaseTextSource&) = delete;

  bool Ended() { return base_.AtTextEnd(); }
  std::optional<char> Fetch() {
    if (taken_ == atHand_.size()) TakeWhatIsAtHand();
    if (taken_ < atHand_.size()) return atHand_[taken_++];
    const char c = base_.NextTextChar();
    start_ = base_.TextPosition();
    if (base_.AtTextEnd()) return std::nullopt;
    return c;
  }
  std::int32_t Mark() {
    if (taken_ == atHand_.size()) TakeWhatIsAtHand();
    return start_ + static_cast<std::int32_t>(taken_);
  }
  void Seek(std::int32_t position) {
    atHand_ = {};
    taken_ = 0;
    base_.SetTextPosition(position);
    start_ = position;
  }

 private:
  void Settle() {
    if (taken_ > 0) base_.SkipText(taken_);
    atHand_ = {};
    taken_ = 0;
    start_ = base_.TextPosition();
  }
  void TakeWhatIsAtHand() {
    Settle();
    if (!base_.AtTextEnd()) atHand_ = base_.TextAtHand();
  }

  MsgBase& base_;
  std::string_view atHand_;
  std::size_t taken_ = 0;
  std::int32_t start_;  // the position of atHand_[0]
};

// Reads the next line from `source` (Ended(); Fetch(), nullopt when no text
// is left; Mark() and Seek() of the place of the next character).
// `afterWrap`: the line before was cut, so one leading blank is dropped.
template <class Source>
WrappedLine ReadWrappedLine(Source& source, const LineRules& rules, bool afterWrap) {
  if (rules.stopsAtEnd && source.Ended()) return {{}, afterWrap, true};
  WrappedLine line;
  std::size_t keptAtBlank = 0;
  auto afterBlank = source.Mark();
  auto fetchedAt = source.Mark();
  bool complete = false;
  std::optional<char> c = source.Fetch();
  while (c && !complete && line.text.size() < rules.longest) {
    if ((*c == 0 && rules.skipsNul) || *c == kLf || *c == kSoftCr) {
      // carries no text
    } else if (*c == kCr) {
      complete = true;
      line.wrapped = false;
    } else if (*c == ' ' && line.text.empty() && afterWrap) {
      afterWrap = false;  // only one leading blank is dropped after a wrap
    } else {
      line.text += *c;
      if (*c == ' ') {
        keptAtBlank = line.text.size();
        afterBlank = source.Mark();
      }
    }
    if (!complete) {
      fetchedAt = source.Mark();
      c = source.Fetch();
    }
  }
  if (complete) return line;
  if (!c) {
    line.textEnded = true;
    return line;
  }
  if (keptAtBlank == 0) {
    source.Seek(fetchedAt);  // the character fetched last is read again
    return line;
  }
  source.Seek(afterBlank);
  line.text.resize(keptAtBlank);
  return line;
}

}  // namespace tv::msgbase
