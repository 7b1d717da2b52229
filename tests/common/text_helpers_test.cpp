/*
 * Pins down the text helpers with tables of inputs and expected results, then the file helpers
 * against real files. The text tests need no set-up. The file tests create files through Dir() and
 * pass bare names to the helpers, so they rely on the fixture making its directory the current
 * one. A test may install a fault hook to make a file operation fail, and TearDown takes it out
 * again.
 */
#include "common/text_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/run_exit.h"
#include "platform/fault_injection.h"
#include "support/temp_dir.h"

namespace tv::common {
namespace {

// The character at index i is the last digit of i, so the expected text shows which end a cut was
// made at, which a run of equal letters could not.
std::string Digits(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += static_cast<char>('0' + i % 10);
  return text;
}

TEST(ShortTextTest, CutsTo255Characters) {
  EXPECT_EQ(ShortText(std::string(300, 'a')), std::string(255, 'a'));
  EXPECT_EQ(ShortText("abc"), "abc");
}

TEST(OnOneLineTest, EveryControlCharacterBecomesABlank) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // The explicit length 9 keeps the text after the zero byte, where a plain literal would end at
  // "555". "\x01" and "c" are separate literals because c is a hex digit and would be read as part
  // of the escape.
  const Case cases[] = {
      {"Joe\r\nCaller\x1a", "Joe  Caller "},
      {std::string("555\0-1212", 9), "555 -1212"},
      {"\x1b[2J\x1b]0;owned\x07Joe", " [2J ]0;owned Joe"},
      {"a\tb\x01" "c\x1f\x7f", "a b c  "},
      // CP437 letters above 127 are text, not control characters
      {"M\x81ller \x9b ~", "M\x81ller \x9b ~"},
  };
  for (const Case& c : cases) EXPECT_EQ(OnOneLine(c.text), c.expected) << c.expected;
}

TEST(CentreTextTest, CentresWithTheSmallerMarginOnTheLeft) {
  struct Case {
    std::string text;
    std::size_t width;
    std::string expected;
  };
  // "Thirteen char" leaves 72 - 13 = 59 blanks, split 29 to the left and 30 to the right. In the
  // same way "ab" in width 5 leaves 3, split 1 and 2.
  const Case cases[] = {
      {"Tarvelin Log", 72, std::string(30, ' ') + "Tarvelin Log" + std::string(30, ' ')},
      {"Thirteen char", 72, std::string(29, ' ') + "Thirteen char" + std::string(30, ' ')},
      {"", 5, "....."},
      {"abcde", 5, "abcde"},
      {"ab", 5, ".ab.."},
      {"abc", 0, ""},
  };
  for (const Case& c : cases) {
    // A dot in the expected text selects the dot as fill. "abcde" already has the full width and
    // the width 0 case is empty, so their fill makes no difference.
    const char fill = c.expected.find('.') != std::string::npos ? '.' : ' ';
    EXPECT_EQ(CentreText(c.text, c.width, fill), c.expected) << c.text;
  }
  const std::string seventyFive = Digits(75);
  // Text that is too long is cut on both sides: 75 - 72 = 3 characters go, one from the left and
  // two from the right.
  EXPECT_EQ(CentreText(seventyFive, 72, ' '), seventyFive.substr(1, 72));  // characters 2 to 73
  EXPECT_EQ(CentreText("x", 400, ' ').size(), 255u);
}

TEST(CaseAndTrimTest, TouchOnlyLettersAndBlanks) {
  // Only ASCII letters change; the bytes 0x82 and 0xE9 must come through as they are.
  EXPECT_EQ(UpperCase("limited \x82t\xE9 1-a"), "LIMITED \x82T\xE9 1-A");
  struct Case {
    std::string text, right, left, both;
  };
  // Only the space counts as a blank, so the tabs around x stay in all three results.
  const Case cases[] = {
      {std::string(32, ' '), "", "", ""},
      {"", "", "", ""},
      {"  a b  ", "  a b", "a b  ", "a b"},
      {"\tx\t", "\tx\t", "\tx\t", "\tx\t"},
      {" x", " x", "x", "x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrimRight(c.text), c.right) << '"' << c.text << '"';
    EXPECT_EQ(TrimLeft(c.text), c.left) << '"' << c.text << '"';
    EXPECT_EQ(TrimBoth(c.text), c.both) << '"' << c.text << '"';
  }
}

TEST(CharPosTest, FindsLastAndNthOccurrence) {
  // Positions count from 1, so the comma after 254 letters is at 255, and 0 is free to mean "not
  // found".
  EXPECT_EQ(LastCharPos(',', std::string(254, 'a') + ","), 255u);
  EXPECT_EQ(LastCharPos(',', "a,b,c"), 4u);
  EXPECT_EQ(LastCharPos(',', "abc"), 0u);
  EXPECT_EQ(LastCharPos(',', ""), 0u);

  struct Case {
    std::string text;
    int n;
    std::size_t expected;
  };
  // When there are too few matches the result depends on n: for n = 1 it is 0, for a higher n it
  // is the length of the text. So "ab^cdef" gives 7 for the second "^", and "abc" gives 0 for n =
  // 1 but 3 for n = 2.
  const Case cases[] = {
      {"a^b^c^", 1, 2}, {"a^b^c^", 2, 4}, {"a^b^c^", 3, 6}, {"a^b^c^", 4, 6},
      {"ab^cdef", 2, 7}, {"", 2, 0},      {"", 1, 0},       {"abc", 1, 0},
      {"abc", 2, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(NthCharPos('^', c.text, c.n), c.expected) << c.text << " #" << c.n;
}

TEST(ReplaceCharTest, ReplacesEveryOccurrence) {
  std::string mask = "+1 (555) 123-4567";
  // Each pass works on the result of the one before; the X put in is no digit, so later passes
  // leave it alone.
  for (char d = '0'; d <= '9'; ++d) mask = ReplaceChar(mask, std::string(1, d), "X");
  EXPECT_EQ(mask, "+X (XXX) XXX-XXXX");
  EXPECT_EQ(ReplaceChar("a-b-c", "-", ""), "abc");
  EXPECT_EQ(ReplaceChar("a-b", "-", "--"), "a--b");  // a replacement holding the character ends
  EXPECT_EQ(ReplaceChar("abc", "", "X"), "abc");
  // Doubling 200 characters would give 400, so the result is cut to the 255 character limit.
  EXPECT_EQ(ReplaceChar(std::string(200, '1'), "1", "XY").size(), 255u);
}

TEST(RightCharsTest, TakesTheEndOfTheText) {
  EXPECT_EQ(RightChars("abcdef", 2), "ef");
  EXPECT_EQ(RightChars("ab", 5), "ab");
  EXPECT_EQ(RightChars("ab", 0), "");
}

TEST(NumberTextTest, ReadsAndWrites32BitDecimals) {
  struct Case {
    std::string text;
    std::int32_t value;
  };
  // The whole text must be a number: a blank on either side, a trailing letter or a lone sign
  // gives 0. 2147483648 is one above the largest 32-bit value and also gives 0 instead of wrapping
  // round to a negative number.
  const Case cases[] = {
      {"", 0},           {"0", 0},          {"40000", 40000},   {"32768", 32768},
      {"-12", -12},      {"+12", 12},       {"12a", 0},         {"12 ", 0},
      {" 12", 0},        {"-", 0},          {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},           {"2147483648", 0},  {"99999999999999", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(TextToInt(c.text), c.value) << '"' << c.text << '"';
  EXPECT_EQ(LongToText(0), "0");
  EXPECT_EQ(LongToText(70000), "70000");
  EXPECT_EQ(LongToText(-5), "-5");
  EXPECT_EQ(LongToText(INT32_MIN), "-2147483648");
}

TEST(WithTrailingBackslashTest, EndsDirectoriesInOneBackslash) {
  struct Case {
    std::string dir, expected;
  };
  const Case cases[] = {
      {"", "\\"},
      {"C:\\FAX", "C:\\FAX\\"},
      {"C:\\FAX\\", "C:\\FAX\\"},
      {"C:\\FAX   ", "C:\\FAX\\"},
      {"C:\\FAX\\  ", "C:\\FAX\\\\"},
      {"   ", "\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(WithTrailingBackslash(c.dir), c.expected) << '"' << c.dir << '"';
}

class FileHelpersTest : public tv::testing::TempDirTest {
 protected:
  void TearDown() override {
    // The hook outlives the test that set it, so without this a later test would meet its write
    // errors.
    platform::SetFaultHook(nullptr);
    TempDirTest::TearDown();
  }
};

TEST_F(FileHelpersTest, PathExistsFindsFilesAndDirectoriesInAnyCase) {
  tv::testing::WriteText(Dir() / "secure.lst", "x\r\n");
  std::filesystem::create_directory(Dir() / "work");
  EXPECT_TRUE(PathExists("Secure.lst"));
  EXPECT_TRUE(PathExists("SECURE.LST"));
  EXPECT_TRUE(PathExists("work"));
  EXPECT_TRUE(PathExists("WORK"));
  EXPECT_FALSE(PathExists("numbers.bad"));
  EXPECT_FALSE(PathExists(""));
}

TEST_F(FileHelpersTest, CopyFileToCopiesTheBytesExactly) {
  tv::testing::Bytes bytes;
  // Multiplying by 7, which shares no factor with 256, runs through all 256 byte values, among
  // them zero, CR, LF and Ctrl-Z, which a copy in text mode could change or stop at.
  for (int i = 0; i < 20000; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 7));
  tv::testing::WriteBytes(Dir() / "12.txt", bytes);
  std::filesystem::create_directory(Dir() / "bad");
  EXPECT_EQ(CopyFileTo("12.txt", "bad\\12.txt"), 0);
  EXPECT_EQ(tv::testing::ReadBytes(Dir() / "bad" / "12.txt"), bytes);
  EXPECT_TRUE(std::filesystem::exists(Dir() / "12.txt"));
}

TEST_F(FileHelpersTest, CopyFileToReplacesAnExistingDestination) {
  tv::testing::WriteText(Dir() / "a.txt", "new");
  tv::testing::WriteText(Dir() / "b.txt", "old and longer");
  // The destination is named in another letter case, and the new text is shorter than the old, so
  // leftovers of the old contents would show.
  EXPECT_EQ(CopyFileTo("a.txt", "B.TXT"), 0);
  EXPECT_EQ(tv::testing::ReadText(Dir() / "b.txt"), "new");
}

TEST_F(FileHelpersTest, CopyFileToOfAnEmptySourceMakesAnEmptyFile) {
  tv::testing::WriteText(Dir() / "empty.txt", "");
  EXPECT_EQ(CopyFileTo("empty.txt", "copy.txt"), 0);
  ASSERT_TRUE(std::filesystem::exists(Dir() / "copy.txt"));
  EXPECT_EQ(std::filesystem::file_size(Dir() / "copy.txt"), 0u);
}

TEST_F(FileHelpersTest, CopyFileToWithoutSourceTouchesNothing) {
  EXPECT_EQ(CopyFileTo("missing.txt", "copy.txt"), 1);
  EXPECT_FALSE(std::filesystem::exists(Dir() / "copy.txt"));
}

TEST_F(FileHelpersTest, CopyFileToOntoItselfKeepsTheFile) {
  tv::testing::WriteText(Dir() / "5.txt", "fax text");
  // Source and destination are one file under two spellings. Emptying the destination before
  // reading the source would lose the text.
  EXPECT_EQ(CopyFileTo("5.txt", ".\\5.TXT"), 0);
  EXPECT_EQ(tv::testing::ReadText(Dir() / "5.txt"), "fax text");
}

TEST_F(FileHelpersTest, CopyFileToStopsOnAWriteError) {
  tv::testing::WriteText(Dir() / "a.txt", "text");
  // Only writes fail; nullopt lets every other operation go on, so the copy gets as far as
  // writing.
  platform::SetFaultHook([](platform::FileOp op) -> std::optional<platform::DosError> {
    if (op == platform::FileOp::Write) return platform::kDiskWrite;
    return std::nullopt;
  });
  try {
    CopyFileTo("a.txt", "b.txt");
    // Reached only if the copy returns normally, which would otherwise let the test pass without
    // checking anything.
    FAIL() << "no RunExit";
  } catch (const RunExit& exit) {
    EXPECT_EQ(exit.exitCode, 201);
    EXPECT_NE(exit.message.find("b.txt"), std::string::npos) << exit.message;
  }
}

TEST_F(FileHelpersTest, DeleteFileIfPresentErasesOnlyWhatExists) {
  tv::testing::WriteText(Dir() / "7.txt", "x");
  EXPECT_EQ(DeleteFileIfPresent("7.TXT"), 0);
  EXPECT_FALSE(std::filesystem::exists(Dir() / "7.txt"));
  // The file is gone by now, and a missing file is reported by the result 1, not by a RunExit.
  EXPECT_EQ(DeleteFileIfPresent("7.txt"), 1);
}

}  // namespace
}  // namespace tv::common
