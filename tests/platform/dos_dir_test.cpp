/*
 * Tests DOS-style file searches against a small directory tree on disk. The pattern matcher is
 * checked alone first. The fixture then builds files that differ in attributes, and two searches
 * run over them: one returns full entries, the other hands bare names to a callback. Both must
 * pick the same names for the same pattern and mask, so a change to the selection rules in one has
 * to be made in the other.
 */
#include "platform/dos_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos_clock.h"
#include "support/temp_dir.h"

namespace tv::platform {
namespace {

namespace fs = std::filesystem;
using tv::testing::WriteText;

TEST(MatchesPatternTest, WildcardsIgnoreLetterCase) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  };
  const Case cases[] = {
      {"12.msg", "*.MSG", true},     {"12.MSG", "*.msg", true},        {"12.msgx", "*.MSG", false},
      {"lastread", "*.*", true},     {"a.b.c", "*.*", true},           {".hidden", "*", true},
      {"README", "README.*", true},  {"README.TXT", "readme.*", true}, {"READMEX", "README.*", false},
      {"7.msg", "?.MSG", true},      {"17.msg", "?.MSG", false},       {"msghdr.bbs", "MSGHDR.BBS", true},
      {"msghdr.bbs", "MSGTXT.BBS", false}, {"area.jhr", "AREA.J??", true}, {"area.jh", "AREA.J??", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
}

class FindFilesTest : public tv::testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // A directory whose name fits *.MSG, so that only the attribute mask can keep it out of the
    // results.
    fs::create_directories("area/sub.msg");
    WriteText("area/12.msg", std::string(190, 'x'));
    WriteText("area/3.MSG", "");
    WriteText("area/.hidden.msg", "");
    WriteText("area/ro.msg", "");
    WriteText("area/lastread", "");
    // Without write permission the file is reported with the read-only attribute.
    chmod("area/ro.msg", 0444);
  }

  // The callback may deliver names in any order, so they are sorted here. FindFiles results are
  // compared unsorted, which means FindFiles itself must return names in byte order:
  // ".hidden.msg", "12.msg", "3.MSG", "lastread".
  static std::vector<std::string> SortedFileNames(std::string_view pattern, std::uint8_t mask) {
    std::vector<std::string> names;
    ForEachFileName(pattern, mask, [&](std::string_view name) { names.emplace_back(name); });
    std::sort(names.begin(), names.end());
    return names;
  }

  static std::vector<std::string> Names(const std::vector<DirEntry>& entries) {
    std::vector<std::string> names;
    for (const DirEntry& e : entries) names.push_back(e.name);
    return names;
  }
};

TEST_F(FindFilesTest, AttributeMaskSelectsDirectoriesAndHiddenFiles) {
  using Names_ = std::vector<std::string>;
  struct Case {
    const char* pattern;
    std::uint8_t mask;
    Names_ names;
  };
  // The mask adds hidden files and directories to the ordinary files rather than selecting them
  // alone. Read-only files need no mask bit, so ro.msg appears with mask 0. A name without
  // wildcards obeys the mask too. A missing directory or an empty pattern after the separator
  // gives an empty result, not an error.
  const Case cases[] = {
      {"AREA\\*.MSG", 0, {"12.msg", "3.MSG", "ro.msg"}},
      {"area/*.msg", kAttrReadOnly | kAttrArchive, {"12.msg", "3.MSG", "ro.msg"}},
      {"AREA\\*.MSG", kAttrHidden, {".hidden.msg", "12.msg", "3.MSG", "ro.msg"}},
      {"AREA\\*.MSG", kAttrDirectory, {"12.msg", "3.MSG", "ro.msg", "sub.msg"}},
      {"AREA\\*.*", kAttrDirectory | kAttrHidden, {".hidden.msg", "12.msg", "3.MSG", "lastread", "ro.msg", "sub.msg"}},
      {"AREA\\*", 0, {"12.msg", "3.MSG", "lastread", "ro.msg"}},
      {"AREA\\LASTREAD", 0, {"lastread"}},
      {"AREA\\SUB.MSG", 0, {}},
      {"AREA\\SUB.MSG", kAttrDirectory, {"sub.msg"}},
      {"AREA\\.HIDDEN.MSG", 0, {}},
      {"AREA\\*.TXT", 0x3F, {}},
      {"NOWHERE\\*.MSG", 0x3F, {}},
      {"AREA\\", 0x3F, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Names(FindFiles(c.pattern, c.mask)), c.names) << c.pattern << " mask " << int(c.mask);
    EXPECT_EQ(SortedFileNames(c.pattern, c.mask), c.names) << c.pattern << " mask " << int(c.mask);
  }
}

TEST_F(FindFilesTest, NameSearchFollowsLinksAsTheFullSearchDoes) {
  fs::create_symlink("12.msg", "area/tofile.msg");
  fs::create_symlink("sub.msg", "area/todir.msg");
  fs::create_symlink("missing.msg", "area/dangling.msg");
  for (const std::uint8_t mask : {std::uint8_t{0}, kAttrDirectory}) {
    EXPECT_EQ(SortedFileNames("AREA\\*.MSG", mask), Names(FindFiles("AREA\\*.MSG", mask))) << int(mask);
  }
  // The link to a directory counts as a directory, so mask 0 leaves todir.msg out.
  EXPECT_EQ(SortedFileNames("AREA\\TO*.MSG", 0), (std::vector<std::string>{"tofile.msg"}));
}

TEST_F(FindFilesTest, EntriesCarryAttributesSizeAndStamp) {
  const LocalDateTime when{2024, 3, 5, 13, 47, 58};
  std::tm local{};
  local.tm_year = when.year - 1900;
  local.tm_mon = when.month - 1;
  local.tm_mday = when.day;
  local.tm_hour = when.hour;
  local.tm_min = when.minute;
  local.tm_sec = when.second;
  // A negative value lets mktime work out whether daylight saving time applies, so the local hour
  // stays 13.
  local.tm_isdst = -1;
  const utimbuf times{std::mktime(&local), std::mktime(&local)};
  ASSERT_EQ(utime("area/12.msg", &times), 0);

  const std::vector<DirEntry> found = FindFiles("AREA\\*.*", 0x3F);
  ASSERT_EQ(found.size(), 6u);
  const auto entry = [&](const std::string& name) {
    for (const DirEntry& e : found)
      if (e.name == name) return e;
    // An absent name yields a default entry, so the expectations below fail on its values.
    return DirEntry{};
  };
  EXPECT_EQ(entry("12.msg").size, 190);
  EXPECT_EQ(entry("12.msg").stamp, 0x58656DFDu);
  EXPECT_EQ(entry("12.msg").attributes, kAttrArchive);
  EXPECT_EQ(entry("ro.msg").attributes, kAttrArchive | kAttrReadOnly);
  EXPECT_EQ(entry("sub.msg").attributes, kAttrDirectory);
  EXPECT_EQ(entry(".hidden.msg").attributes, kAttrArchive | kAttrHidden);
}

}  // namespace
}  // namespace tv::platform
