/*
 * Pins down the small text, number, date, address, field and checksum helpers by comparing results
 * with literal values, with no files and no state shared between tests. Most tests walk a table of
 * inputs and expected results. The checks are EXPECT, so a failing row does not stop the rows
 * after it, and the streamed input says which row failed. Many rows sit on a limit, where a helper
 * cuts its result, returns zero or reports failure.
 */
#include "msgbase/header_helpers.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace tv::msgbase {
namespace {

// Cutting keeps the first characters on both sides: "12345" at width 3 gives "123" from PadLeft
// too, not "345".
TEST(PadTest, PadsOrCutsToWidth) {
  struct Case {
    std::string text;
    char fill;
    std::size_t width;
    std::string left, right;
  };
  const Case cases[] = {
      {"7", '0', 3, "007", "700"},
      {"12345", '0', 3, "123", "123"},
      {"abc", ' ', 3, "abc", "abc"},
      {"", '*', 2, "**", "**"},
      {"abc", ' ', 0, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PadLeft(c.text, c.fill, c.width), c.left) << c.text;
    EXPECT_EQ(PadRight(c.text, c.fill, c.width), c.right) << c.text;
  }
  const std::string fifty(50, 'x');
  EXPECT_EQ(PadRight(fifty, ' ', 45), std::string(45, 'x'));
  EXPECT_EQ(PadRight("abc", ' ', 45), "abc" + std::string(42, ' '));
  // The result stops at 255 characters even when a larger width is asked for.
  EXPECT_EQ(PadLeft("x", ' ', 300).size(), 255u);
}

TEST(StripTest, RemovesOnlyTheGivenCharacterAtTheEnds) {
  EXPECT_EQ(StripLeading("00120", '0'), "120");
  EXPECT_EQ(StripTrailing("00120", '0'), "0012");
  EXPECT_EQ(StripBoth("  a b  ", ' '), "a b");
  // Stripping stops at the first other character, so the outer tabs shield the blanks inside them.
  EXPECT_EQ(StripBoth("\t a \t", ' '), "\t a \t");
  EXPECT_EQ(StripBoth("     ", ' '), "");
  EXPECT_EQ(StripLeading("", ' '), "");
}

TEST(CaseTest, ChangesOnlyAsciiLetters) {
  // The brace directly follows 'z' in ASCII, as '[' follows 'Z' below, so both catch a range check
  // that is one too wide. It also ends the hex escape, since it is no hex digit.
  EXPECT_EQ(UpperText("abz AZ 09 \x84{"), "ABZ AZ 09 \x84{");
  EXPECT_EQ(LowerChar('A'), 'a');
  EXPECT_EQ(LowerChar('Z'), 'z');
  EXPECT_EQ(LowerChar('['), '[');
  EXPECT_EQ(LowerChar('\x8E'), '\x8E');
}

// An empty text stays empty, and a text already at its capacity is left as it is: "ABCDE" with
// capacity 5 gains nothing, while "ABCD" has room for one more.
TEST(BackslashTest, AppendsOnlyWhenThereIsRoomAndNeed) {
  struct Case {
    std::string text;
    std::size_t capacity;
    std::string expected;
  };
  const Case cases[] = {
      {"C:\\BBS", 255, "C:\\BBS\\"},
      {"C:\\BBS\\", 255, "C:\\BBS\\"},
      {"", 255, ""},
      {"ABCDE", 5, "ABCDE"},
      {"ABCD", 5, "ABCD\\"},
  };
  for (const Case& c : cases) {
    // AddBackslash edits its argument in place, so it gets a copy of the const case.
    std::string text = c.text;
    AddBackslash(text, c.capacity);
    EXPECT_EQ(text, c.expected) << c.text;
  }
  EXPECT_EQ(WithBackslash("MSG"), "MSG\\");
  EXPECT_EQ(WithBackslash(""), "");
  EXPECT_EQ(WithBackslash(std::string(255, 'a')), std::string(255, 'a'));
}

// Zero stands for both a real 0 and unusable text, so callers cannot tell them apart. Values past
// the 32-bit range give 0 rather than the nearest limit, and a leading tab is not stripped as
// blanks are.
TEST(NumberTest, ReadsStrictDecimalAfterStrippingBlanks) {
  struct Case {
    std::string text;
    std::int32_t value;
  };
  const Case cases[] = {
      {" 12 ", 12},        {"1x", 0},          {"", 0},     {"   ", 0},
      {"-45", -45},        {"+7", 7},          {"-", 0},    {"1 2", 0},
      {"40000", 40000},    {"2147483647", 2147483647},      {"-2147483648", INT32_MIN},
      {"2147483648", 0},   {"99999999999", 0}, {"\t5", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(NumberOf(c.text), c.value) << '"' << c.text << '"';
  EXPECT_EQ(NumberText(0), "0");
  EXPECT_EQ(NumberText(-17), "-17");
  EXPECT_EQ(NumberText(123456), "123456");
}

// Words count from 1, and a number outside the text gives an empty word. A semicolon ends the word
// before it but stays at the front of the next: "a b;c" splits into "a", "b" and ";c".
TEST(NthWordTest, SplitsAtBlanksTabsAndSemicolons) {
  struct Case {
    std::string text;
    int n;
    std::string word;
  };
  const Case cases[] = {
      {"a b;c", 1, "a"},   {"a b;c", 2, "b"},       {"a b;c", 3, ";c"},  {"a b;c", 4, ""},
      {"a b;c", 0, ""},    {"  \tone\t two ", 2, "two"}, {";x", 1, ";x"}, {"", 1, ""},
      {"a ;b", 2, ";b"},
  };
  for (const Case& c : cases) EXPECT_EQ(NthWord(c.text, c.n), c.word) << c.text << " #" << c.n;
}

TEST(MonthAbbrevTest, NamesTwelveMonthsAndMarksOthers) {
  EXPECT_EQ(MonthAbbrev(1), "Jan");
  EXPECT_EQ(MonthAbbrev(5), "May");
  EXPECT_EQ(MonthAbbrev(12), "Dec");
  EXPECT_EQ(MonthAbbrev(0), "???");
  EXPECT_EQ(MonthAbbrev(13), "???");
}

// Hours are padded with a blank, the other numbers with zeros. Results end at 15 characters, yet a
// token crossing that limit is still recognised: YYYY after 14 characters leaves only the "1" of
// 1994.
TEST(DateByMaskTest, ReplacesTokensInPlace) {
  DateTimeParts march5{1994, 3, 5, 9, 5, 7};
  struct Case {
    std::string mask;
    std::string expected;
  };
  const Case cases[] = {
      {"MM/DD/YY", "03/05/94"},
      {"DD NNN YYYY", "05 Mar 1994"},
      {"hh:ii", " 9:05"},
      {"HH:II:SS", " 9:05:07"},
      {"mm-dd-yy", "03-05-94"},
      {"Date: DD", "Date: 05"},
      {"DD NNN YY  ", "05 Mar 94  "},
      {"0123456789ABCDEFGH", "0123456789ABCDE"},
      {"0123456789ABCYY", "0123456789ABC94"},
      {"0123456789ABCDYYYY", "0123456789ABCD1"},
      {"0123456789ABCDEYYYY", "0123456789ABCDE"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DateByMask(march5, c.mask), c.expected) << c.mask;

  DateTimeParts early{5, 1, 2, 0, 0, 0};
  EXPECT_EQ(DateByMask(early, "YYYY"), "0005");
  EXPECT_EQ(DateByMask(early, "YY"), "05");
}

// The input is read as month-day-year. Years from 80 on fall in the 1900s and lower ones in the
// 2000s, so 79 becomes 2079.
TEST(DateTextByMaskTest, ExpandsTwoDigitYearsAroundEighty) {
  EXPECT_EQ(DateTextByMask("12-31-79", "MM/DD/YYYY"), "12/31/2079");
  EXPECT_EQ(DateTextByMask("01-01-80", "MM/DD/YYYY"), "01/01/1980");
  EXPECT_EQ(DateTextByMask("03-05-94", "MM/DD/YY"), "03/05/94");
  EXPECT_EQ(DateTextByMask("03-05-94", "DD NNN YYYY"), "05 Mar 1994");
  EXPECT_EQ(DateTextByMask("", "MM/DD/YY"), "00/00/00");
}

TEST(AddressTextTest, WritesPointOnlyWhenSet) {
  EXPECT_EQ(AddressText(NetAddress{2, 250, 14, 0}), "2:250/14");
  EXPECT_EQ(AddressText(NetAddress{2, 250, 14, 3}), "2:250/14.3");
  EXPECT_EQ(AddressText(NetAddress{65535, 0, 0, 0}), "65535:0/0");
}

// Zone, net and node fall back to the defaults, but the point does not: the default 9 appears in
// no expected result. An unreadable point counts as 0 without failing.
TEST(ParseAddressTest, FillsLeftOutPartsFromDefaults) {
  const NetAddress defaults{1, 100, 7, 9};
  struct Case {
    std::string text;
    bool ok;
    NetAddress expected;
  };
  const Case cases[] = {
      {"250/14", true, {1, 250, 14, 0}},
      {"2:250/14", true, {2, 250, 14, 0}},
      {"2:250/14.3", true, {2, 250, 14, 3}},
      {"2:250/14.y", true, {2, 250, 14, 0}},
      {" 2 : 250 / 14 ", true, {2, 250, 14, 0}},
      {"14", true, {1, 100, 14, 0}},
      {"", true, {1, 100, 7, 0}},
      {":250/14", true, {1, 250, 14, 0}},
      {"2:/14", true, {2, 100, 14, 0}},
      {".5", true, {1, 100, 7, 5}},
      {"2:x/14", false, {2, 0, 14, 0}},
      {"x:250/14", false, {0, 250, 14, 0}},
      {"2:250/q", false, {2, 250, 0, 0}},
      {"2:250/70000", false, {2, 250, 0, 0}},
      {"2:250/-1", false, {2, 250, 0, 0}},
  };
  for (const Case& c : cases) {
    // Compared after failures too: the bad part becomes 0 while the others are still filled in, as
    // "2:x/14" gives 2:0/14. Only the return value tells failure.
    NetAddress parsed{};
    EXPECT_EQ(ParseAddress(c.text, defaults, parsed), c.ok) << c.text;
    EXPECT_EQ(parsed, c.expected) << c.text << " -> " << AddressText(parsed);
  }
}

TEST(FieldTest, ReadsUpToNulAndWritesWithOneNul) {
  std::array<std::uint8_t, 36> field;
  // A non-zero filler makes reading past the NUL show up as extra Z characters.
  field.fill('Z');
  field[0] = 'A';
  field[1] = 'B';
  field[2] = 'C';
  field[3] = 0;
  EXPECT_EQ(FieldToText(field.data(), field.size()), "ABC");

  field.fill('Z');
  EXPECT_EQ(FieldToText(field.data(), field.size()), std::string(36, 'Z'));  // no NUL: the whole field

  field.fill(0xEE);
  // Of 40 characters only 35 fit, because the last of the 36 bytes is kept for the NUL.
  TextToField(std::string(40, 'x'), field.size(), field.data());
  EXPECT_EQ(std::string(field.begin(), field.begin() + 35), std::string(35, 'x'));
  EXPECT_EQ(field[35], 0);

  field.fill(0xEE);
  TextToField("hi", field.size(), field.data());
  EXPECT_EQ(field[0], 'h');
  EXPECT_EQ(field[1], 'i');
  EXPECT_EQ(field[2], 0);
  EXPECT_EQ(field[3], 0xEE);  // bytes after the NUL are left alone
  EXPECT_EQ(FieldToText(field.data(), field.size()), "hi");
}

TEST(CrcTest, MatchesTheStandardCrc32) {
  // CrcUpdate does a single byte step; the all-ones start and the final inversion belong to the
  // caller. The loop leaves out the inversion, so the expected value is the complement of the
  // standard check value CBF43926.
  std::uint32_t crc = 0xFFFFFFFF;
  for (char c : std::string("123456789")) crc = CrcUpdate(static_cast<std::uint8_t>(c), crc);
  EXPECT_EQ(crc, ~std::uint32_t{0xCBF43926});
  EXPECT_EQ(CrcUpdate(1, 0), 0x77073096u);  // table entry 1
  EXPECT_EQ(CrcUpdate(0, 0), 0u);
}

}  // namespace
}  // namespace tv::msgbase
