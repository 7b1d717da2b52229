/*
 * Feeds byte strings to DecodeEscapeSequence and checks its three answers: whether the sequence is
 * complete, which key it is, and how many bytes it used up. The second argument says whether more
 * bytes may still come, which decides between waiting and settling for what is there. The tests go
 * from known sequences, through unknown ones and a lone ESC, to one that does not end.
 */
#include "ui/escape_sequence.h"

#include <gtest/gtest.h>

#include <string>

namespace tv::ui {
namespace {

KeyPress P(Key key) { return KeyPress{key, 0}; }
KeyPress C(char c) { return KeyPress{Key::Char, c}; }

struct Known {
  const char* bytes;
  KeyPress key;
};

TEST(EscapeSequenceTest, CommonFormsOfTheEditingAndFunctionKeysAreOneKeyEach) {
  const Known cases[] = {
      // VT220 / xterm / tmux numbered keys
      {"\x1b[1~", P(Key::Home)},     {"\x1b[2~", P(Key::Insert)},  {"\x1b[3~", P(Key::Delete)},
      {"\x1b[4~", P(Key::End)},      {"\x1b[5~", P(Key::PageUp)},  {"\x1b[6~", P(Key::PageDown)},
      {"\x1b[7~", P(Key::Home)},     {"\x1b[8~", P(Key::End)},     // rxvt
      {"\x1b[11~", P(Key::F1)},      {"\x1b[12~", P(Key::F2)},     {"\x1b[13~", P(Key::F3)},
      {"\x1b[14~", P(Key::F4)},      {"\x1b[15~", P(Key::F5)},     {"\x1b[17~", P(Key::F6)},
      {"\x1b[18~", P(Key::F7)},      {"\x1b[19~", P(Key::F8)},     {"\x1b[20~", P(Key::F9)},
      {"\x1b[21~", P(Key::F10)},     {"\x1b[23~", P(Key::F11)},    {"\x1b[24~", P(Key::F12)},
      {"\x1b[3;5~", P(Key::Delete)}, {"\x1b[21;2~", P(Key::F10)},  {"\x1b[3$", P(Key::Delete)},
      {"\x1b[5^", P(Key::PageUp)},
      // cursor keys, normal and application mode, with modifiers
      {"\x1b[A", P(Key::Up)},        {"\x1b[B", P(Key::Down)},     {"\x1b[C", P(Key::Right)},
      {"\x1b[D", P(Key::Left)},      {"\x1b[H", P(Key::Home)},     {"\x1b[F", P(Key::End)},
      {"\x1bOA", P(Key::Up)},        {"\x1bOD", P(Key::Left)},     {"\x1bOH", P(Key::Home)},
      {"\x1bOF", P(Key::End)},       {"\x1b[1;5A", P(Key::Up)},    {"\x1b[Z", P(Key::ShiftTab)},
      // F1-F4 as SS3 (xterm, vt100), modified as CSI, and the Linux console's
      {"\x1bOP", P(Key::F1)},        {"\x1bOS", P(Key::F4)},       {"\x1b[1;2P", P(Key::F1)},
      {"\x1b[[A", P(Key::F1)},       {"\x1b[[E", P(Key::F5)},
      // the numeric keypad in application mode
      {"\x1bOp", C('0')},            {"\x1bOq", C('1')},           {"\x1bOy", C('9')},
      {"\x1bOM", P(Key::Enter)},     {"\x1bOk", C('+')},
  };
  for (const Known& c : cases) {
    const std::string bytes = c.bytes;
    // Without the ESC byte, which would act on the terminal that shows a failure message.
    SCOPED_TRACE(bytes.substr(1));
    // Every shorter beginning must ask for more. For the four bytes ESC [ 3 ~ these are ESC, ESC [
    // and ESC [ 3.
    for (std::size_t cut = 1; cut < bytes.size(); ++cut)
      EXPECT_FALSE(DecodeEscapeSequence(bytes.substr(0, cut), true).complete) << "after " << cut << " bytes";
    // The `1x` stands for keys typed right after. With ESC [ 1 1 ~ the decoder must use 5 bytes
    // and leave the next 1 alone.
    const EscapeDecoding decoded = DecodeEscapeSequence(bytes + "1x", true);
    ASSERT_TRUE(decoded.complete);
    EXPECT_EQ(decoded.key, c.key);
    EXPECT_EQ(decoded.used, bytes.size()) << "the bytes after the sequence are keys of their own";
  }
}

// An unknown sequence must still be swallowed up to its last byte, or its tail would arrive as
// typed characters: for ESC [ 9 9 ~ that is all 5 bytes, and no key.
TEST(EscapeSequenceTest, UnknownSequencesAreNoKeyAsAWhole) {
  const char* cases[] = {"\x1b[99~", "\x1b[0~", "\x1b[?1;2c", "\x1b[200~", "\x1b[1;5E", "\x1bOZ",
                         "\x1b[[F", "\x1b[M", "\x1b[16~", "\x1b[22~", "\x1b[25~"};
  for (const char* c : cases) {
    const std::string bytes = c;
    const EscapeDecoding decoded = DecodeEscapeSequence(bytes + "1", true);
    ASSERT_TRUE(decoded.complete) << bytes.substr(1);
    EXPECT_EQ(decoded.key, std::nullopt) << bytes.substr(1);
    EXPECT_EQ(decoded.used, bytes.size()) << bytes.substr(1);
  }
}

TEST(EscapeSequenceTest, EscAloneOrBeforeAnotherKey) {
  struct Case {
    const char* bytes;
    bool moreMayCome;
    bool complete;
    std::optional<KeyPress> key;
    std::size_t used;
  };
  // The literal for Alt-1 is split because a hex escape takes in every hex digit after it, so the
  // 1 would become part of the escape. In the row that is broken off by Enter, `used` is 3 of 4
  // bytes, which leaves the Enter for the next call.
  const Case cases[] = {
      {"\x1b", true, false, std::nullopt, 0},         // a sequence may follow
      {"\x1b", false, true, P(Key::Esc), 1},          // nothing followed: the Esc key
      {"\x1b\x1b", true, true, P(Key::Esc), 1},       // Esc, then an ESC read anew
      {"\x1b\r", true, true, P(Key::Esc), 1},         // Esc, then Enter
      {"\x1b" "1", true, true, std::nullopt, 2},      // Alt-1: not Esc and "1"
      {"\x1b[", false, true, std::nullopt, 2},        // cut short: nothing
      {"\x1b[21", false, true, std::nullopt, 4},      // cut short: not "21"
      {"\x1b[2\r", true, true, std::nullopt, 3},      // broken off; the Enter is read anew
      {"\x1b[[", true, false, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    const std::string bytes = c.bytes;
    SCOPED_TRACE(bytes.substr(1) + (c.moreMayCome ? " (more may come)" : " (all there is)"));
    const EscapeDecoding decoded = DecodeEscapeSequence(bytes, c.moreMayCome);
    EXPECT_EQ(decoded.complete, c.complete);
    // For an incomplete result the key and the length are not compared; the values in those rows
    // are only fillers.
    if (!c.complete) continue;
    EXPECT_EQ(decoded.key, c.key);
    EXPECT_EQ(decoded.used, c.used);
  }
}

TEST(EscapeSequenceTest, ARunawaySequenceEndsAsNoKey) {
  // ESC, [ and 40 digits, 42 bytes without a final one. The decoder must give up although more may
  // come, or it would wait for as long as digits arrive.
  const std::string bytes = "\x1b[" + std::string(40, '1');
  const EscapeDecoding decoded = DecodeEscapeSequence(bytes, true);
  EXPECT_TRUE(decoded.complete);
  EXPECT_EQ(decoded.key, std::nullopt);
}

}  // namespace
}  // namespace tv::ui
