// tarvelin --check as a process: one line for each fault of a broken setup,
// a non-zero exit, and nothing written or changed in the board.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tv::shell {
namespace {

namespace fs = std::filesystem;
using tv::testing::ProgramRun;
using tv::testing::RunProgram;
using tv::testing::WriteText;

const std::vector<std::string> kGoodLines = {
    "Jo", "Board", "555-0100", "Town", "H001msgbase\\", "fax\\", "work\\", "bad\\",
    "TXT2FAX ^F ^O", "TIF", "faxsend-outbox ^P ^F", "1", "DEFAULT"};

void WriteConfig(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  WriteText("Tarvelin.cfg", text);
}

// Starts again from the good lines, so a second call undoes the change made by the first. Lines
// count from 1, as in the messages of the check.
void WriteConfigWith(int line, const std::string& value) {
  std::vector<std::string> lines = kGoodLines;
  lines[static_cast<std::size_t>(line - 1)] = value;
  WriteConfig(lines);
}

void WriteProgram(const fs::path& file) {
  WriteText(file, "#!/bin/sh\nexit 1\n");
  // Replaces the mode with read, write and execute for the owner; a file just written would not
  // normally be executable.
  fs::permissions(file, fs::perms::owner_all);
}

// Every entry below the directory with its size and time: what --check
// must leave as it found it.
std::vector<std::string> Snapshot(const fs::path& dir) {
  std::vector<std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
    struct stat st {};
    // lstat describes a link itself and not its target. The mode is recorded as well, so a changed
    // permission also shows.
    lstat(entry.path().c_str(), &st);
    entries.push_back(entry.path().string() + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mode) +
                      " " + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec));
  }
  // A directory is listed in no fixed order, so two snapshots can be compared only once sorted.
  std::sort(entries.begin(), entries.end());
  return entries;
}

// The demo's board: a Hudson area, the directories, the lists of DEFAULT
// and the two programs of lines 9 and 11 in bin/ (the PATH of the check).
class SetupCheckTest : public tv::testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    for (const char* sub : {"msgbase", "fax", "work", "bad", "bin"}) fs::create_directory(sub);
    // The area is made by the message tool itself. If that fails, the ASSERT ends SetUp and the
    // test body does not run.
    ASSERT_EQ(RunProgram(TARVELIN_MSG_BINARY, {"create", "H001msgbase/"}).exitCode, 0);
    WriteConfig(kGoodLines);
    WriteText("Secure.lst", "Dana Evans\r\n");
    WriteText("numbers.bad", "555-9999\r\n");
    WriteProgram("bin/txt2fax");
    WriteProgram("bin/faxsend-outbox");
  }
  // PATH holds bin/ alone, so a program of the same name on the host cannot hide a missing one.
  ProgramRun Check() { return RunProgram(TARVELIN_BINARY, {"--check"}, {"PATH=" + (Dir() / "bin").string()}); }
};

// With its replies in another board of the same Hudson files.
TEST_F(SetupCheckTest, AGoodBoardIsReadyAndLeftAsItWas) {
  WriteText("Tarvelin.ini", "reply-area = H002msgbase/\r\n");
  // Taken after the last write of the test, so that a difference can come only from the check.
  const std::vector<std::string> before = Snapshot(Dir());
  const ProgramRun run = Check();
  EXPECT_EQ(run.exitCode, 0) << run.out;
  // The path is compared in canonical form, since the temporary directory may be reached through a
  // link.
  EXPECT_EQ(run.out, "The setup in " + fs::canonical(Dir()).string() + " is ready for a run\n");
  EXPECT_TRUE(run.err.empty()) << run.err;
  EXPECT_EQ(Snapshot(Dir()), before);
}

// One way to spoil the good board and the single line the check must then print. In that line DIR
// stands for the canonical path of the board, which is known only while the test runs.
struct BrokenSetup {
  const char* name;
  // Called in the test body, after SetUp has built the board, so it needs to make only the one
  // change.
  std::function<void()> breakIt;
  std::string line;  // the one line the check prints for it
  // False where the fault lies in permissions, which do not hold root back; the test is then
  // skipped for root.
  bool asRootToo = true;
};

class BrokenSetupTest : public SetupCheckTest, public ::testing::WithParamInterface<BrokenSetup> {};

TEST_P(BrokenSetupTest, GivesItsLineAndFails) {
  const BrokenSetup& setup = GetParam();
  if (!setup.asRootToo && geteuid() == 0) GTEST_SKIP() << "root may write in any directory";
  // Must come before the snapshot, or the damage itself would count as a change made by the check.
  setup.breakIt();
  const std::vector<std::string> before = Snapshot(Dir());
  const ProgramRun run = Check();
  EXPECT_EQ(run.exitCode, 1);
  const std::string dir = fs::canonical(Dir()).string();
  // The whole output is compared, so a setup that set off a second message would fail as well.
  std::string expected = setup.line + "\n1 problem found\n";
  // The search starts from the front after each replacement, so it ends only if the board's path
  // does not itself contain DIR. Capitals count, so the word Directory is left alone.
  for (std::size_t at; (at = expected.find("DIR")) != std::string::npos;) expected.replace(at, 3, dir);
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(Snapshot(Dir()), before) << "the check changes nothing";
  EXPECT_FALSE(fs::exists("tarvelin.log"));
}

const BrokenSetup kBrokenSetups[] = {
    {"NoConfiguration", [] { fs::remove("Tarvelin.cfg"); }, "Tarvelin.cfg in DIR: missing"},
    {"ShortConfiguration",
     [] { WriteConfig({kGoodLines.begin(), kGoodLines.begin() + 6}); },
     "Tarvelin.cfg ends before line 7 (Work Directory)"},
    {"EmptySendLine", [] { WriteConfigWith(11, ""); },
     "Tarvelin.cfg line 11 (Commands for Sending Fax): empty; every fax job needs a command that sends it"},
    {"SentLevelNotANumber", [] { WriteConfigWith(12, "one"); },
     "Tarvelin.cfg line 12 (ErrorLevel for Sent Fax): not an error level from 0 to 255; empty means never delete"},
    {"UnknownCheckingMethod", [] { WriteConfigWith(13, "STRICT"); },
     "Tarvelin.cfg line 13 (Method for Checking): not DEFAULT, LIMITED or PREFIX"},
    {"WorkDirectoryMissing", [] { fs::remove("work"); },
     "Tarvelin.cfg line 7 (Work Directory): the directory DIR/work does not exist"},
    {"BadDirectoryNotWritable", [] { fs::permissions("bad", fs::perms::owner_read | fs::perms::owner_exec); },
     "Tarvelin.cfg line 8 (Bad Msg Directory): the directory DIR/bad is not writable", false},
    {"UnknownAreaType", [] { WriteConfigWith(5, "X001msgbase\\"); },
     "Tarvelin.cfg line 5 (Msg Base): no message-base type letter H, S, F, E or J"},
    {"AreaDirectoryMissing", [] { WriteConfigWith(5, "H001nobase\\"); },
     "Tarvelin.cfg line 5 (Msg Base): the directory DIR/nobase does not exist"},
    {"AreaUnsound", [] { WriteText("msgbase/msginfo.bbs", "0123456789"); },
     "Tarvelin.cfg line 5 (Msg Base): the area is not sound: MSGINFO.BBS at byte 0: holds 10 bytes, not one "
     "record of 406"},
    {"SecureListMissing", [] { fs::remove("Secure.lst"); }, "Secure.lst (read under DEFAULT): missing"},
    {"BarredListADirectory", [] { fs::remove("numbers.bad"), fs::create_directory("numbers.bad"); },
     "numbers.bad (read under DEFAULT): cannot be read: it is a directory"},
    {"LimitedListMissing", [] { WriteConfigWith(13, "LIMITED"); }, "Limited.lst (read under LIMITED): missing"},
    {"ConversionProgramNotFound", [] { fs::remove("bin/txt2fax"); },
     "Tarvelin.cfg line 9 (Commands for Converting Msg): the program TXT2FAX is not found (PATH is searched for a "
     "bare name)"},
    {"SendProgramNotFound", [] { WriteConfigWith(11, "faxsend-efax ^P ^F"); },
     "Tarvelin.cfg line 11 (Commands for Sending Fax): the program faxsend-efax is not found (PATH is searched for "
     "a bare name)"},
    {"ReplyAreaIsTheFaxArea", [] { WriteText("Tarvelin.ini", "reply-area = h001MSGBASE/\r\n"); },
     "Tarvelin.ini reply-area h001MSGBASE/ is the fax area of Tarvelin.cfg line 5: every message there is taken for a "
     "fax request"},
    {"ReplyAreaDirectoryMissing", [] { WriteText("Tarvelin.ini", "reply-area = Fnoreplies/\r\n"); },
     "Tarvelin.ini reply-area Fnoreplies/ cannot be opened: the directory noreplies/ does not exist"},
    {"QueueSettingsLineBad", [] { WriteText("Tarvelin.ini", "tries = 3\r\nwaits = soon\r\n"); },
     "Tarvelin.ini line 2 (waits = soon): waits must be 1 to 20 numbers of minutes from 0 to 10080, such as 5 15 60"},
};

// Names each test after its entry. GoogleTest wants these names unique and made of letters and
// digits, so new entries must keep to that.
INSTANTIATE_TEST_SUITE_P(Setups, BrokenSetupTest, ::testing::ValuesIn(kBrokenSetups),
                         [](const ::testing::TestParamInfo<BrokenSetup>& info) { return info.param.name; });

TEST_F(SetupCheckTest, ReportsEveryFaultNotOnlyTheFirst) {
  WriteConfigWith(11, "");
  fs::remove("Secure.lst");
  fs::remove("bin/txt2fax");
  const ProgramRun run = Check();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("line 11 (Commands for Sending Fax): empty"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Secure.lst (read under DEFAULT): missing"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("the program TXT2FAX is not found"), std::string::npos) << run.out;
  // The newline in front makes 3 the whole number, so that 13 problems would not pass.
  EXPECT_NE(run.out.find("\n3 problems found\n"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace tv::shell
