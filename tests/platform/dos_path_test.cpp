/*
 * Checks how DOS path text becomes a host path. Normalising works on the text alone, while
 * HostPath looks at the directories: it prefers an exact name, then a case variant, and
 * lower-cases what does not exist. The other functions tried here, from creating files to StatOf
 * and IsDirectory, must find names in the same way. A last group of checks uses the count of
 * watched directories to see when a lookup has to list names.
 */
#include "platform/dos_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/dir_name_cache.h"
#include "platform/dos_file.h"
#include "support/inotify_watches.h"
#include "support/temp_dir.h"

namespace tv::platform {
namespace {

namespace fs = std::filesystem;
using tv::testing::ReadText;
using tv::testing::WriteText;

using tv::testing::DirectoriesWatched;

std::string UpperCased(std::string text) {
  // toupper is undefined for negative values, so each char goes through unsigned char first.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

TEST(NormalisedDosPathTest, DropsTheDriveAndAcceptsBothSeparators) {
  struct Case {
    const char* dos;
    const char* normalised;
  };
  // Only the drive goes, so "C:BBS\\X.DAT" stays relative. Runs of mixed separators become one
  // slash, a final one is kept, and letter case is untouched.
  const Case cases[] = {
      {"C:\\BBS\\MSGHDR.BBS", "/BBS/MSGHDR.BBS"},
      {"d:\\", "/"},
      {"C:BBS\\X.DAT", "BBS/X.DAT"},
      {"/srv/bbs/fax/", "/srv/bbs/fax/"},
      {"\\srv/bbs\\\\fax//x", "/srv/bbs/fax/x"},
      {"work\\1.txt", "work/1.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalisedDosPath(c.dos), c.normalised) << c.dos;
}

// Provides a directory with names that differ only in case, so lookups have to choose between
// them.
class DosPathTest : public tv::testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    fs::create_directories("msgbase/Sub");
    WriteText("msgbase/MsgHdr.bbs", "header");
    // Each file holds its own name. In byte order ONE.txt comes first, then One.txt, then one.TXT,
    // as capitals sort before small letters.
    for (const char* variant : {"one.TXT", "One.txt", "ONE.txt"}) WriteText(fs::path("msgbase") / variant, variant);
    WriteText("msgbase/two.txt", "lower");
    WriteText("msgbase/TWO.txt", "upper");
  }
};

TEST_F(DosPathTest, ResolvesEveryComponentWithoutRegardToCase) {
  WriteText("msgbase/UPPER.DAT", "only upper");
  struct Case {
    const char* dos;
    const char* host;
  };
  // "Two.Txt" matches neither file exactly, and TWO.txt wins because 'T' is 0x54 and 't' 0x74. For
  // "NewDir\\Sub\\File.TXT" the lookup stops at the missing newdir, so the existing Sub in msgbase
  // has no influence on the rest.
  const Case cases[] = {
      {"MSGBASE\\MSGHDR.BBS", "msgbase/MsgHdr.bbs"},
      {"msgbase/msghdr.bbs", "msgbase/MsgHdr.bbs"},
      {"MsgBase\\SUB\\", "msgbase/Sub/"},
      // An exact match wins over its case variants.
      {"msgbase\\two.txt", "msgbase/two.txt"},
      {"msgbase\\TWO.txt", "msgbase/TWO.txt"},
      // Among variants the lowest by byte value, on every call.
      {"msgbase\\Two.Txt", "msgbase/TWO.txt"},
      {"MSGBASE\\one.txt", "msgbase/ONE.txt"},
      // A path without capitals that does not exist so still finds its variants.
      {"msgbase/one.txt", "msgbase/ONE.txt"},
      {"msgbase/upper.dat", "msgbase/UPPER.DAT"},
      // What does not exist yet is lower-cased from the first missing component on.
      {"MSGBASE\\NEW.BBS", "msgbase/new.bbs"},
      {"MSGBASE\\NewDir\\Sub\\File.TXT", "msgbase/newdir/sub/file.txt"},
      {".\\MSGBASE\\..\\MSGBASE\\MSGHDR.BBS", "./msgbase/../msgbase/MsgHdr.bbs"},
  };
  for (const Case& c : cases) EXPECT_EQ(HostPath(c.dos), c.host) << c.dos;
}

TEST_F(DosPathTest, UpperCasedAbsoluteDirectoryFindsLowerCaseDirectories) {
  // The message-base factory upper-cases the whole area text.
  fs::create_directories("srv/bbs/msgbase");
  WriteText("srv/bbs/msgbase/msghdr.bbs", "x");
  const std::string dir = fs::current_path().string();
  // The temporary directory's own path is upper-cased too, so the lookup has to find each
  // component from the root down.
  const std::string upper = UpperCased(dir + "/srv/bbs/msgbase/");
  std::string dosText = "C:" + upper;
  std::replace(dosText.begin(), dosText.end(), '/', '\\');

  EXPECT_EQ(HostPath(upper), dir + "/srv/bbs/msgbase/");
  EXPECT_EQ(HostPath(dosText + "MSGHDR.BBS"), dir + "/srv/bbs/msgbase/msghdr.bbs");
  EXPECT_TRUE(IsDirectory(dosText));
}

TEST_F(DosPathTest, CreatingGivesNewNamesInLowerCaseAndKeepsExistingNames) {
  DosFile file;
  ASSERT_EQ(file.Create("MSGBASE\\MSGTXT.BBS"), kOk);
  ASSERT_EQ(file.Write("abc", 3), kOk);
  ASSERT_EQ(file.Close(), kOk);
  ASSERT_EQ(file.Create("MSGBASE\\MSGHDR.BBS"), kOk);  // the existing MsgHdr.bbs, truncated
  ASSERT_EQ(file.Close(), kOk);

  // The names are in byte order. A create that missed MsgHdr.bbs would show up here as an
  // additional msghdr.bbs.
  EXPECT_EQ(tv::testing::FilesIn("msgbase"), (std::vector<std::string>{"MsgHdr.bbs", "ONE.txt", "One.txt", "Sub", "TWO.txt",
                                                          "msgtxt.bbs", "one.TXT", "two.txt"}));
  EXPECT_EQ(ReadText("msgbase/MsgHdr.bbs"), "");
  EXPECT_EQ(ReadText("msgbase/msgtxt.bbs"), "abc");
}

TEST_F(DosPathTest, FullPathAppliesTheCurrentDirectory) {
  const std::string cwd = fs::current_path().string();
  // The capitals stay although msgbase exists: FullPathOf resolves "." and ".." and adds the
  // current directory, but does not look for case variants.
  EXPECT_EQ(FullPathOf("MSGBASE\\AREA"), cwd + "/MSGBASE/AREA");
  EXPECT_EQ(FullPathOf("C:\\BBS\\.\\SQUISH\\..\\JAM\\AREA"), "/BBS/JAM/AREA");
  EXPECT_EQ(FullPathOf("..\\X"), fs::current_path().parent_path().string() + "/X");
  EXPECT_EQ(FullPathOf("/srv/bbs/"), "/srv/bbs/");
}

TEST_F(DosPathTest, ANameIsTakenByAnyEntryEvenALinkThatLeadsNowhere) {
  fs::create_symlink("nowhere.txt", "msgbase/Dangling.txt");
  ASSERT_EQ(mkfifo("msgbase/pipe.txt", 0666), 0);
  // The dangling link counts although following it finds nothing, so the check has to be on the
  // entry, not on its target.
  for (const char* taken : {"MSGBASE\\DANGLING.TXT", "MSGBASE\\PIPE.TXT", "MSGBASE\\SUB", "MSGBASE\\TWO.TXT"})
    EXPECT_TRUE(NameIsTaken(taken)) << taken;
  // The link's target name is free, and a missing directory or an empty name also gives a plain
  // false.
  for (const char* free : {"MSGBASE\\NOWHERE.TXT", "MSGBASE\\THREE.TXT", "NODIR\\X.TXT", ""})
    EXPECT_FALSE(NameIsTaken(free)) << free;
}

// What a lookup learns on the way is the entry's own; through a symbolic
// link it is the target's.
TEST_F(DosPathTest, StatOfFollowsALinkAndFindsCaseVariants) {
  // The link's own size would be 7, the length of "TWO.txt"; the 5 expected below is the size of
  // the target's text, "upper".
  fs::create_symlink("TWO.txt", "msgbase/link.txt");
  WriteText("msgbase/UPPER.DAT", "only upper");
  const struct Case {
    const char* dos;
    std::optional<off_t> size;
  } cases[] = {{"msgbase/two.txt", 5},    {"msgbase/link.txt", 5},          {"MSGBASE\\LINK.TXT", 5},
               {"msgbase/upper.dat", 10}, {"msgbase/none.dat", std::nullopt}};
  for (const Case& c : cases) {
    const std::optional<struct stat> st = StatOf(c.dos);
    // Stops the test on a mismatch, since the size may be read only when both optionals hold a
    // value.
    ASSERT_EQ(st.has_value(), c.size.has_value()) << c.dos;
    if (st) {
      EXPECT_EQ(st->st_size, *c.size) << c.dos;
    }
  }
  EXPECT_TRUE(IsDirectory("msgbase/sub"));
  EXPECT_FALSE(IsDirectory("msgbase/link.txt"));
}

// The file system answers for a path that exists as spelt; the directories'
// names are listed and watched only for a path that does not.
TEST_F(DosPathTest, APathThatExistsAsSpeltIsResolvedWithoutWatchingItsDirectories) {
  fs::create_directories("fresh/inner");
  WriteText("fresh/inner/exact.dat", "x");
  // The directories are new, so no earlier lookup can have watched them. Counts are compared with
  // this one because other directories may be watched already.
  const std::size_t before = DirectoriesWatched();
  EXPECT_EQ(HostPath("fresh\\inner\\exact.dat"), "fresh/inner/exact.dat");
  EXPECT_EQ(HostPath("fresh/inner/"), "fresh/inner/");
  EXPECT_EQ(DirectoriesWatched(), before);
  EXPECT_EQ(HostPath("FRESH\\INNER\\EXACT.DAT"), "fresh/inner/exact.dat");
  // More watches are expected only where the names of the directory can be counted at all; the
  // path itself must resolve either way.
  if (CaseFoldedNameCount("fresh", "INNER")) {
    EXPECT_GT(DirectoriesWatched(), before);
  }
}

TEST_F(DosPathTest, MakeDirectoryCreatesLowerCaseAndRefusesAnExistingOne) {
  EXPECT_EQ(MakeDirectory("WORK"), kOk);
  EXPECT_TRUE(fs::is_directory("work"));
  EXPECT_TRUE(IsDirectory("Work\\"));
  // An existing directory gives kAccessDenied, not kFileExists. A missing parent is not created on
  // the way but gives the path error.
  EXPECT_EQ(MakeDirectory("WORK"), kAccessDenied);
  EXPECT_EQ(MakeDirectory("MISSING\\DEEPER"), kPathNotFound);
  EXPECT_FALSE(IsDirectory("MSGBASE\\MSGHDR.BBS"));
  TakeIoResult();
}

}  // namespace
}  // namespace tv::platform
