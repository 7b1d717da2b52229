// tarvelin-msg run as a process on Hudson areas: the whole create, post,
// list, read, delete cycle, reading a base built byte by byte, and every
// error path with its exit code and message; and what check prints.
#include <gtest/gtest.h>
#include <locale.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "msgbase/fido/msg_fixture.h"
#include "support/le_bytes.h"
#include "support/temp_dir.h"

namespace tv::msgtool {
namespace {

using tv::testing::Bytes;
using tv::testing::PutWord;
using tv::testing::ReadText;
using tv::testing::WriteBytes;
using tv::testing::WriteText;

// What one run of the tool left behind, with its two output streams kept apart so that a test can
// check that an error went to standard error and nothing to standard output.
struct RunResult {
  // A normal exit gives 0 to 255, so -1 cannot be mistaken for a code the tool returned.
  int exitCode = -1;
  std::string out, err;
};

// Quotes an argument for the shell that std::system starts. Inside single quotes the shell leaves
// blanks, slashes and backslashes alone; a quote in the text closes the string, adds an escaped
// quote and opens it again, so it's becomes 'it'\''s'. An empty argument becomes '' and still
// reaches the tool as an argument, which the empty area text case needs.
std::string Quoted(const std::string& arg) {
  std::string quoted = "'";
  for (const char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs tarvelin-msg in the current directory with `input` on standard input.
RunResult RunTool(const std::vector<std::string>& args, const std::string& input = "") {
  // Written even when the input is empty, so that a post without --file meets the end of the file
  // at once and does not wait on the standard input of the test run.
  WriteText("tool.in", input);
  std::string command = Quoted(TARVELIN_MSG_BINARY);
  for (const std::string& arg : args) command += " " + Quoted(arg);
  // Left unquoted because the shell has to act on the redirections. Both output files are
  // truncated by each run, so nothing from an earlier call is read back.
  command += " <tool.in >tool.out 2>tool.err";
  const int status = std::system(command.c_str());
  RunResult result;
  // std::system returns a wait status, not the exit code itself, so the code has to be unpacked. A
  // status that does not stand for a normal exit, including the -1 of a shell that could not be
  // started, becomes -1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadText("tool.out");
  result.err = ReadText("tool.err");
  return result;
}

// Runs tarvelin-msg with its standard output on a terminal (a pseudo
// terminal) under the given locale; its output without the terminal's CRs.
std::string RunOnTerminal(const std::vector<std::string>& args, const char* locale) {
  int terminal = -1;
  // The child gets the pseudo terminal as its standard input, output and error, so the text
  // returned here holds error messages as well. The parent reads from the other end through
  // `terminal`.
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child < 0) return "forkpty failed";
  if (child == 0) {
    // Set after the fork, so the locale reaches the tool but the environment of the test process
    // stays as it was. LC_ALL takes precedence over LANG and the single LC_ variables.
    setenv("LC_ALL", locale, 1);
    // execv wants pointers to non-const characters but does not write through them. The pointers
    // lead into `args`, which lives until the new program takes over, and the list must end in a
    // null pointer.
    std::vector<char*> argv{const_cast<char*>(TARVELIN_MSG_BINARY)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv failed. _exit leaves without running the exit handlers or flushing
    // the stdio buffers that the child copied from the test process; 127 is also the shell's code
    // for a command it could not find.
    _exit(127);
  }
  // The output is drained before the child is waited for. The other way round, a child that writes
  // more than the terminal buffers would block while the parent waits for it to end. On Linux a
  // read fails once the child's side is closed, so the loop ends on an error as well as on 0.
  std::string out;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(terminal, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(got));
  int status = 0;
  // Reaps the child so that no zombie stays behind. The status is dropped: callers judge the run
  // by its text alone.
  waitpid(child, &status, 0);
  close(terminal);
  // The terminal turns each newline into CR LF on output; without this the expected strings, which
  // end their lines in a plain newline, would not match.
  std::erase(out, '\r');
  return out;
}

// --- A Hudson base built from its record layouts ---------------------------

void PutPascalText(Bytes& bytes, std::size_t offset, const std::string& text) {
  // The length goes into the byte at `offset` and the characters follow it, without a NUL. The
  // caller must have sized `bytes` and must keep the text within its field: the time "06:45" at
  // offset 27 puts 5 in byte 27 and fills bytes 28 to 32, right up to the date field at 33.
  bytes[offset] = static_cast<std::uint8_t>(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) bytes[offset + 1 + i] = static_cast<std::uint8_t>(text[i]);
}

// One message as WriteHudsonBase stores it. The tests fill it by position, so the order of the
// fields matters. The header offsets leave room for 35 characters in `from` and `to`, 72 in
// `subject`, 8 in `date` and 5 in `time`.
struct FixtureMessage {
  std::uint16_t number;
  std::uint8_t board;
  std::string from, to, subject, date, time;
  std::uint8_t msgFlags;  // 64 local, 8 private
  std::uint8_t netFlags;  // 8 crash
  std::string text;       // at most 255 characters: one block
};

// MSGINFO.BBS (406), MSGHDR.BBS (187 per header), MSGIDX.BBS (3),
// MSGTOIDX.BBS (36) and MSGTXT.BBS (256 per block) in `dir`.
void WriteHudsonBase(const std::filesystem::path& dir, const std::vector<FixtureMessage>& messages) {
  std::filesystem::create_directories(dir);
  // The info record is a row of 16-bit words: three general ones in bytes 0 to 5, then one message
  // count for each of 200 boards, so 6 + 2 * 200 = 406 bytes.
  Bytes info(406, 0), headers, index, toIndex, text;
  PutWord(info, 0, 1);
  // Each pass adds one record to every table, so message i is record i in the header, index,
  // recipient and text files alike. The files have to stay in step, since nothing in the header
  // repeats its own position.
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const FixtureMessage& m = messages[i];
    Bytes header(187, 0);
    PutWord(header, 0, m.number);
    // With one text block per message, the block number equals the position of the message: the
    // second message has its text in block 1, at byte 256.
    PutWord(header, 8, static_cast<std::uint16_t>(i));  // firstBlock
    PutWord(header, 10, 1);                             // blockCount
    header[24] = m.msgFlags;
    header[25] = m.netFlags;
    header[26] = m.board;
    PutPascalText(header, 27, m.time);
    PutPascalText(header, 33, m.date);
    PutPascalText(header, 42, m.to);
    PutPascalText(header, 78, m.from);
    PutPascalText(header, 114, m.subject);
    headers.insert(headers.end(), header.begin(), header.end());

    // The index repeats the number and the board of the header and must agree with it.
    Bytes entry(3, 0);
    PutWord(entry, 0, m.number);
    entry[2] = m.board;
    index.insert(index.end(), entry.begin(), entry.end());

    Bytes to(36, 0);
    PutPascalText(to, 0, m.to);
    toIndex.insert(toIndex.end(), to.begin(), to.end());

    Bytes block(256, 0);
    PutPascalText(block, 0, m.text);
    text.insert(text.end(), block.begin(), block.end());

    // Overwritten in each pass, so the last message decides it. Fixtures therefore list their
    // messages in ascending order of number, as with 7 and then 9.
    PutWord(info, 2, m.number);                           // highNumber
    PutWord(info, 4, static_cast<std::uint16_t>(i + 1));  // messageTotal
    // Board b has its count at byte 4 + 2 * b: board 1 at byte 6, board 200 at byte 404, the last
    // word of the record. A board of 0 would hit the total at byte 4 instead.
    PutWord(info, 4 + 2 * m.board, static_cast<std::uint16_t>(info[4 + 2 * m.board] + 1));
  }
  // The names are in capitals here, while the areas that the tool creates have them in small
  // letters. The tests that use this base thus also show that the tool finds either spelling.
  WriteBytes(dir / "MSGINFO.BBS", info);
  WriteBytes(dir / "MSGHDR.BBS", headers);
  WriteBytes(dir / "MSGIDX.BBS", index);
  WriteBytes(dir / "MSGTOIDX.BBS", toIndex);
  WriteBytes(dir / "MSGTXT.BBS", text);
}

// Adds nothing to the base class but the name of the suite. The tests use relative paths such as
// bbs and base, and RunTool puts its tool.in, tool.out and tool.err beside them, so they count on
// a working directory without leftovers.
class TarvelinMsgTest : public tv::testing::TempDirTest {};

// --- The whole cycle --------------------------------------------------------

TEST_F(TarvelinMsgTest, CreatePostListReadDeleteCycle) {
  std::filesystem::create_directory("bbs");
  // An area text is a format letter, then for Hudson the board number in three digits, then the
  // directory: board 1 in bbs/.
  const std::string area = "H001bbs/";

  RunResult r = RunTool({"create", area});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Created area H001bbs/\n");
  // The info file has its full size before the first message, because the counts of the 200 boards
  // are part of the fixed record.
  EXPECT_EQ(std::filesystem::file_size("bbs/msginfo.bbs"), 406u);

  WriteText("letter.txt", "Skipped greeting line\r\nPlease send the menu.\r\n");
  // The first message takes its text from a file and its options as separate words; the second
  // uses standard input and the --name=value form, so both ways are covered in one cycle.
  r = RunTool({"post", area, "--from", "Alice Brown", "--to", "Fax Desk", "--subject", "555-1212 / Menu", "--date",
               "12-19-26", "--time", "09:30", "--file", "letter.txt"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Saved message 1 in area H001bbs/\n");

  r = RunTool({"post", area, "--from", "Bo", "--to", "Carl Dorsey", "--subject", "1-312-555-1212 / Order",
               "--date=12-20-26", "--time=17:05"},
              "aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd\n\x01PID: x\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Saved message 2 in area H001bbs/\n");

  r = RunTool({"list", area});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "No.  Date      Time   From         To           Subject                 Attributes\n"
            "  1  12-19-26  09:30  Alice Brown  Fax Desk     555-1212 / Menu         local\n"
            "  2  12-20-26  17:05  Bo           Carl Dorsey  1-312-555-1212 / Order  local\n");

  // At width 25 the first two words with their blanks take 20 characters and the third word would
  // end at 29, so the line breaks before it. The blank at the break stays at the end of the first
  // line.
  r = RunTool({"read", area, "2", "--width", "25"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "Message:     2\n"
            "Date:        12-20-26 17:05\n"
            "From:        Bo\n"
            "To:          Carl Dorsey\n"
            "Subject:     1-312-555-1212 / Order\n"
            "Attributes:  local\n"
            "\n"
            "aaaaaaaaa bbbbbbbbb \n"
            "ccccccccc ddddddddd\n"
            "^APID: x\n");

  r = RunTool({"delete", area, "1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Deleted message 1 from area H001bbs/\n");

  // The remaining message keeps number 2 after the delete. The columns are fitted to what is
  // listed: without Alice Brown the From column shrinks from 11 characters to the 4 of its
  // heading.
  r = RunTool({"list", area});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "No.  Date      Time   From  To           Subject                 Attributes\n"
            "  2  12-20-26  17:05  Bo    Carl Dorsey  1-312-555-1212 / Order  local\n");

  r = RunTool({"delete", area, "2"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = RunTool({"list", area});
  EXPECT_EQ(r.out, "No messages.\n");
}

// Checks the bytes in the files instead of asking list or read, since a wrong offset used both for
// writing and for reading would cancel out there.
TEST_F(TarvelinMsgTest, PostStoresTheFieldsAndCarriageReturnsInTheHudsonFiles) {
  std::filesystem::create_directory("bbs");
  ASSERT_EQ(RunTool({"create", "H003bbs/"}).exitCode, 0);
  const RunResult r = RunTool({"post", "H003bbs/", "--from", "Ann", "--to", "Ben", "--subject", "555-0000 / S",
                               "--date", "01/02/27", "--time", "08:07"},
                              "one\r\ntwo\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;

  const Bytes header = tv::testing::ReadBytes("bbs/msghdr.bbs");
  ASSERT_EQ(header.size(), 187u);
  EXPECT_EQ(header[0], 1);                  // msgNumber
  EXPECT_EQ(header[24] & 64, 64);           // entered locally
  EXPECT_EQ(header[24] & (2 | 4 | 32), 0);  // local mail: no export marks
  EXPECT_EQ(header[26], 3);                 // board
  // The text begins one byte after the field, behind its length byte: time field 27, date field
  // 33, sender field 78. The date was given with slashes and is stored with hyphens.
  EXPECT_EQ(std::string(header.begin() + 28, header.begin() + 33), "08:07");
  EXPECT_EQ(std::string(header.begin() + 34, header.begin() + 42), "01-02-27");
  EXPECT_EQ(std::string(header.begin() + 79, header.begin() + 82), "Ann");

  const Bytes text = tv::testing::ReadBytes("bbs/msgtxt.bbs");
  ASSERT_EQ(text.size(), 256u);
  // Both kinds of line end in the input, CR LF and a lone LF, are stored as one CR. That leaves 3
  // + 1 + 3 + 1 = 8 characters, the value of the length byte in front of them.
  EXPECT_EQ(text[0], 8);
  EXPECT_EQ(std::string(text.begin() + 1, text.begin() + 9), "one\rtwo\r");
}

TEST_F(TarvelinMsgTest, MailKindAndAddressesReachTheHeader) {
  std::filesystem::create_directory("bbs");
  ASSERT_EQ(RunTool({"create", "H001bbs/"}).exitCode, 0);
  const std::vector<std::string> post = {"post", "H001bbs/", "--from", "A", "--to", "B", "--subject", "S"};
  // Copies the common arguments and appends to the copy, so options given for one post do not leak
  // into the next.
  auto with = [&post](std::vector<std::string> extra) {
    std::vector<std::string> args = post;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  ASSERT_EQ(RunTool(with({"--echo"}), "e\n").exitCode, 0);
  ASSERT_EQ(RunTool(with({"--net", "--orig", "1:10/20", "--dest", "2:30/40.5"}), "n\n").exitCode, 0);
  ASSERT_EQ(RunTool(with({"--local"}), "l\n").exitCode, 0);

  const Bytes headers = tv::testing::ReadBytes("bbs/msghdr.bbs");
  ASSERT_EQ(headers.size(), 3u * 187);
  // Pointers to the start of the three headers, in the order of posting. They stay valid because
  // `headers` is not resized afterwards.
  const std::uint8_t* echo = &headers[0];
  const std::uint8_t* net = &headers[187];
  const std::uint8_t* local = &headers[2 * 187];
  // All three kind bits are masked together, so a bit that belongs to another kind of mail fails
  // the test as well as a missing one.
  EXPECT_EQ(echo[24] & (32 | 4 | 2), 32);    // echo mail waiting for export
  EXPECT_EQ(net[24] & (32 | 4 | 2), 4 | 2);  // net mail waiting for export
  EXPECT_EQ(local[24] & (32 | 4 | 2), 0);
  // The words are stored with the low byte first. The shift binds tighter than the bitwise or, so
  // no parentheses are needed.
  EXPECT_EQ(net[12] | net[13] << 8, 30);  // destNet
  EXPECT_EQ(net[14] | net[15] << 8, 40);  // destNode
  EXPECT_EQ(net[16] | net[17] << 8, 10);  // origNet
  EXPECT_EQ(net[18] | net[19] << 8, 20);  // origNode
  EXPECT_EQ(net[20], 2);                  // destZone
  EXPECT_EQ(net[21], 1);                  // origZone
  // These lists hold positions in the header file, counted from 0, as 16-bit words, not message
  // numbers. The echo mail is header 0 and the net mail, message 2, is header 1. The size of one
  // word each also shows that the local message went into neither list.
  EXPECT_EQ(tv::testing::ReadBytes("bbs/echomail.bbs"), (Bytes{0, 0}));
  EXPECT_EQ(tv::testing::ReadBytes("bbs/netmail.bbs"), (Bytes{1, 0}));

  // The header bytes checked above carry zone, net and node; the point 5 of the destination
  // travels in the text as the control line ^ATOPT 5. That is why the destination is shown as
  // 2:30/40.
  const RunResult r = RunTool({"read", "H001bbs/", "2"});
  EXPECT_NE(r.out.find("Origin:      1:10/20\nDestination: 2:30/40\n\n^ATOPT 5\nn\n"), std::string::npos) << r.out;
}

// --- Reading a base that another program wrote ------------------------------

TEST_F(TarvelinMsgTest, ReadsAHudsonBaseBuiltFromTheLayouts) {
  // Two boards share one set of files, and the message of board 2 comes first. Listing board 1
  // must therefore filter by board and show the stored number 9, not the position of the message
  // in the file.
  WriteHudsonBase(
      "base", {
                  {7, 2, "Zed", "Yolanda", "555-9999 / Other board", "11-30-26", "23:59", 64, 0, "not on board 1\r"},
                  {9, 1, "Ren\x82", "Fax Desk", "1-800-555-0199 / Caf\x82", "12-01-26", "06:45", 64 | 8, 8,
                   "\x01INTL 1:2/3 4:5/6\rSee you at the caf\x82 tomorrow morning\r"},
              });
  RunResult r = RunTool({"list", "H001base/"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "No.  Date      Time   From  To        Subject                Attributes\n"
            "  9  12-01-26  06:45  Ren\x82  Fax Desk  1-800-555-0199 / Caf\x82  local private crash\n");

  // The format letter is given in lower case here and has to be accepted too. At width 30 the
  // first text line takes 29 characters with its last blank, and "morning" would bring it to 36.
  r = RunTool({"read", "h001base/", "9", "--width", "30"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "Message:     9\n"
            "Date:        12-01-26 06:45\n"
            "From:        Ren\x82\n"
            "To:          Fax Desk\n"
            "Subject:     1-800-555-0199 / Caf\x82\n"
            "Attributes:  local private crash\n"
            "\n"
            "^AINTL 1:2/3 4:5/6\n"
            "See you at the caf\x82 tomorrow \n"
            "morning\n");

  // The same files opened as board 2 give the message that the listing of board 1 left out.
  r = RunTool({"read", "H002base/", "7"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("not on board 1\n"), std::string::npos) << r.out;
}

// Tries to build a locale object by name, which yields 0 when the system does not have that
// locale. The object is freed again and never made current, so the locale of the test process does
// not change.
bool HasLocale(const char* name) {
  const locale_t locale = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return false;
  freelocale(locale);
  return true;
}

TEST_F(TarvelinMsgTest, AUtf8TerminalShowsCp437Characters) {
  // The expected characters depend on the child running in a UTF-8 locale, so on a system without
  // this one the test would say nothing about the tool.
  if (!HasLocale("C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale on this system";
  WriteHudsonBase(
      "base", {{3, 1, "Ren\x82", "Fax Desk", "555-1212 / \xc9\xcd\xbb", "12-01-26", "06:45", 0, 0, "Caf\x82 \x01X\r"}});
  const std::string utf8 = RunOnTerminal({"read", "H001base/", "3"}, "C.UTF-8");
  EXPECT_NE(utf8.find("From:        Ren\u00e9\n"), std::string::npos) << utf8;
  EXPECT_NE(utf8.find("Subject:     555-1212 / \u2554\u2550\u2557\n"), std::string::npos) << utf8;
  EXPECT_NE(utf8.find("\nCaf\u00e9 ^AX\n"), std::string::npos) << utf8;
  // The name takes four columns on the terminal, as wide as the From heading, so just the two
  // blanks between columns follow it.
  EXPECT_NE(RunOnTerminal({"list", "H001base/"}, "C.UTF-8").find("Ren\u00e9  Fax Desk"), std::string::npos);

  // Another character set on the terminal, or no terminal: the board's bytes.
  const std::string board = RunOnTerminal({"read", "H001base/", "3"}, "C");
  EXPECT_NE(board.find("\nCaf\x82 ^AX\n"), std::string::npos) << board;
  EXPECT_NE(RunTool({"read", "H001base/", "3"}).out.find("\nCaf\x82 ^AX\n"), std::string::npos);
}

// The line has 100 characters. Fifteen words with their blanks take 75, and the sixteenth would
// end at 79, one past the default width of 78, so the remaining five words move to a second line.
TEST_F(TarvelinMsgTest, ReadWrapsAt78UnlessToldOtherwise) {
  const std::string words = "word ";  // 5 characters
  std::string line;
  for (int i = 0; i < 20; ++i) line += words;  // 100 characters
  WriteHudsonBase("base", {{1, 1, "A", "B", "S", "12-19-26", "10:00", 64, 0, line + "\r"}});
  const RunResult r = RunTool({"read", "H001base/", "1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string first;
  for (int i = 0; i < 15; ++i) first += words;  // 75 characters: the last blank within 78
  std::string rest;
  for (int i = 0; i < 5; ++i) rest += words;
  // The two newlines in front stand for the end of the headings and the empty line after them,
  // which pins the first wrapped line to the very start of the text.
  EXPECT_NE(r.out.find("\n\n" + first + "\n" + rest + "\n"), std::string::npos) << r.out;
}

// --- Errors -----------------------------------------------------------------

TEST_F(TarvelinMsgTest, EveryErrorExitsNonzeroWithItsMessage) {
  // The cases below share this base and rely on its one message being number 4 on board 1: number
  // 5, and number 4 on board 2, must both be reported as not found.
  WriteHudsonBase("base", {{4, 1, "A", "B", "S", "12-19-26", "10:00", 64, 0, "text\r"}});
  const std::vector<std::string> post = {"post", "H001base/", "--from", "A", "--to", "B", "--subject", "S"};
  auto with = [&post](std::vector<std::string> extra) {
    std::vector<std::string> args = post;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  // Each row gives the arguments, the exit code and a part of the message expected on standard
  // error. The codes group the errors: 2 for a wrong command line, 3 for a bad area text, 4 for an
  // area that cannot be opened, 5 for a message that is not there and 1 for an operation that
  // failed.
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  } cases[] = {
      {{}, 2, "Usage: tarvelin-msg COMMAND"},
      {{"frob"}, 2, "tarvelin-msg: unknown command 'frob'"},
      {{"list"}, 2, "tarvelin-msg: list: missing argument: expects AREA"},
      {{"read", "H001base/", "x7"}, 2, "tarvelin-msg: read: bad message number 'x7'"},
      {{"read", "H001base/", "4", "--width", "0"}, 2, "--width needs a number from 1 to 255"},
      {{"post", "H001base/", "--to", "B", "--subject", "S"}, 2, "post: --from is required"},
      {with({"--date", "13-01-26"}), 2, "post: bad date '13-01-26'"},
      {with({"--time", "7:00"}), 2, "post: bad time '7:00'"},
      {with({"--echo", "--net"}), 2, "give only one of --local, --echo and --net"},
      {with({"--dest", "1:x/3"}), 2, "bad address '1:x/3'"},
      {{"post", "H001base/", "--from", std::string(36, 'n'), "--to", "B", "--subject", "S"},
       2,
       "--from is longer than 35 characters"},
      {{"list", "X001base/"}, 3, "tarvelin-msg: bad area text \"X001base/\""},
      {{"list", ""}, 3, "tarvelin-msg: empty area text"},
      {{"list", "H001no/such/dir/"}, 4, "tarvelin-msg: cannot open area H001no/such/dir/: the directory no/such/dir/ does not exist"},
      // a board number outside 1 to 200 is a bad area text, not an area that cannot be opened
      {{"list", "H000base/"}, 3, "bad area text \"H000base/\": a Hudson area starts with its board number, 001 to 200"},
      {{"list", "H201base/"}, 3, "bad area text \"H201base/\": a Hudson area starts with its board number"},
      {{"list", "Habc"}, 3, "bad area text \"Habc\": a Hudson area starts with its board number"},
      {{"list", "H"}, 3, "bad area text \"H\": a Hudson area starts with its board number"},
      {{"list", "E   0base/"}, 3, "an Ezycom area starts with its area number"},
      {{"list", "Sbase/"}, 3, "a Squish or JAM area ends in the name of its files"},
      {{"list", "Sbase/fax"}, 4, "cannot open area Sbase/fax: there are no files fax.* in base/"},
      {{"list", "Jnone/fax"}, 4, "cannot open area Jnone/fax: the directory none/ does not exist"},
      {{"create", "E   1base/"}, 1, "cannot create area E   1base/: the directory base/AREA1 does not exist"},
      {{"create", "Fno/such/dir/"}, 1, "cannot create area Fno/such/dir/: the directory no/such/dir/ does not exist"},
      {{"read", "H001base/", "5"}, 5, "tarvelin-msg: no message 5 in area H001base/"},
      {{"read", "H002base/", "4"}, 5, "tarvelin-msg: no message 4 in area H002base/"},
      {{"delete", "H001base/", "99"}, 5, "tarvelin-msg: no message 99 in area H001base/"},
      {with({"--file", "missing.txt"}), 1, "tarvelin-msg: cannot open message text file missing.txt"},
      {{"create", "H001base/"}, 1, "already exists and its message base holds messages; it is not replaced"},
      {{"create", "H009base/"}, 1, "it is not replaced"},
  };
  for (const auto& c : cases) {
    const RunResult r = RunTool(c.args);
    std::string shown;
    // Only put together for the failure output, since the rows have no names and a failed check
    // would not tell which one it was.
    for (const std::string& arg : c.args) shown += arg + " ";
    EXPECT_EQ(r.exitCode, c.exitCode) << shown << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << shown << "\n" << r.err;
    // An error must leave standard output empty, so that a caller who pipes it on does not take a
    // message for data.
    EXPECT_EQ(r.out, "") << shown;
  }
  // Nothing above changed the base.
  const RunResult list = RunTool({"list", "H001base/"});
  // A single header of 187 bytes proves that none of the refused posts was stored. It also covers
  // create for board 9: that board is empty, but replacing the files would have destroyed the
  // message of board 1, as the boards share them.
  EXPECT_NE(list.out.find("\n  4  12-19-26  10:00"), std::string::npos) << list.out;
  EXPECT_EQ(std::filesystem::file_size("base/MSGHDR.BBS"), 187u);
}

// A create that fails part way removes the files it made, and a Fido area
// is not reported made when its directory is missing.
TEST_F(TarvelinMsgTest, ACreateThatFailsLeavesNothingBehind) {
  struct Case {
    const char* area;
    const char* blocker;  // a directory where the area wants one of its files
    const char* dir;
  };
  const Case cases[] = {{"Jjam/fax", "jam/fax.jdx", "jam"}, {"E   1ezy/", "ezy/AREA1/msgh001.bbs", "ezy"}};
  for (const Case& c : cases) {
    // A directory under the name of a file the area needs makes the creation of that file fail.
    // This call also makes the parent directories, so `dir` exists before it is listed.
    std::filesystem::create_directories(c.blocker);
    std::vector<std::string> before;
    // Taken after the blocker was made, so the blocker belongs to the expected state and has to
    // survive the clean-up too.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(c.dir)) before.push_back(entry.path());
    const RunResult r = RunTool({"create", c.area});
    EXPECT_EQ(r.exitCode, 1) << c.area;
    EXPECT_NE(r.err.find(std::string("cannot create area ") + c.area), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing was left behind"), std::string::npos) << r.err;
    std::vector<std::string> after;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(c.dir)) after.push_back(entry.path());
    // Directory iteration has no fixed order, so the two lists can be compared only once they are
    // sorted.
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before) << c.area;
  }
  EXPECT_NE(RunTool({"create", "Fmissing/"}).exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists("missing"));
}

TEST_F(TarvelinMsgTest, AReadOnlyFileIsNamed) {
  // Permission bits do not hold root back, so the area would open and the expected error would not
  // come.
  if (geteuid() == 0) GTEST_SKIP() << "root may write read-only files";
  std::filesystem::create_directory("bbs");
  ASSERT_EQ(RunTool({"create", "H001bbs/"}).exitCode, 0);
  for (const auto& entry : std::filesystem::directory_iterator("bbs"))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
  // Even list, which changes no message, fails with the code for an area that cannot be opened
  // when its files are read-only.
  const RunResult r = RunTool({"list", "H001bbs/"});
  EXPECT_EQ(r.exitCode, 4);
  // Only the start of the file name is checked, so the test does not depend on which of the files
  // is tried first.
  EXPECT_NE(r.err.find("bbs/msg"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("cannot be written"), std::string::npos) << r.err;
}

TEST_F(TarvelinMsgTest, AFailedSaveIsReported) {
  WriteHudsonBase("base", {{1, 1, "A", "B", "S", "12-19-26", "10:00", 64, 0, "text\r"}});
  // A text file of more than 65 280 blocks leaves no block number for a new
  // message (a sparse file: no data is written).
  std::filesystem::resize_file("base/MSGTXT.BBS", 65281ull * 256);
  const RunResult r = RunTool({"post", "H001base/", "--from", "A", "--to", "B", "--subject", "S"}, "text\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("tarvelin-msg: cannot save the message in area H001base/: error 99"), std::string::npos)
      << r.err;
  // Still one header: the failed save must not leave a header without a text behind.
  EXPECT_EQ(std::filesystem::file_size("base/MSGHDR.BBS"), 187u);
}

TEST_F(TarvelinMsgTest, ATextTheAreaCannotHoldIsNotKept) {
  std::filesystem::create_directory("bbs");
  ASSERT_EQ(RunTool({"create", "H001bbs/"}).exitCode, 0);
  // A Hudson message holds at most 64 blocks of 255 characters.
  std::string text;
  // Each line is 49 characters with its newline, so 400 of them make 19,600, above the 64 * 255 =
  // 16,320 that fit.
  for (int i = 0; i < 400; ++i) text += "A line of fifty characters to fill the text up..\n";
  const RunResult r = RunTool({"post", "H001bbs/", "--from", "A", "--to", "B", "--subject", "S"}, text);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("H001bbs/"), std::string::npos) << r.err;
  EXPECT_EQ(RunTool({"list", "H001bbs/"}).out, "No messages.\n");
}

// check: what other programs commonly write (a text without its NUL, a
// sender that fills its field) is shown as a note and leaves the area
// sound; damage is a problem and exits 6, and so is an area directory that
// does not exist.
TEST_F(TarvelinMsgTest, CheckShowsNotesAndExitsSixOnlyForFaults) {
  std::filesystem::create_directory("area");
  tv::testing::fido::MsgFixture m;
  // 36 characters fill the sender field to its last byte and leave no room for a NUL, which gives
  // the first of the two notes.
  m.from = std::string(36, 'F');
  m.text = "Hello\r";
  tv::testing::fido::WriteMsg("area/1.msg", m);
  RunResult r = RunTool({"check", "Farea"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  // The second note points to the end of the file: a 190-byte header and the 6 bytes of "Hello\r"
  // end at byte 196. Notes alone leave the exit code at 0.
  EXPECT_EQ(r.out,
            "1.msg at byte 0: note: the sender field fills its 36 bytes without a NUL (its first 35 characters are "
            "read)\n"
            "1.msg at byte 196: note: the text has no terminating NUL (it ends with the file)\n"
            "Area Farea is sound (2 notes)\n");

  // 120 bytes are fewer than the header needs, so this file counts as a problem. The notes on
  // 1.msg are still counted, beside the problem and not as part of it.
  WriteBytes("area/2.msg", Bytes(120, 'x'));
  r = RunTool({"check", "Farea"});
  EXPECT_EQ(r.exitCode, 6) << r.out;
  EXPECT_NE(r.out.find("2.msg at byte 120: ends inside the 190-byte header\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n1 problem in area Farea, 2 notes\n"), std::string::npos) << r.out;

  // A missing directory is a finding for check and gives 6, whereas list reports it with 4.
  r = RunTool({"check", "Fnowhere"});
  EXPECT_EQ(r.exitCode, 6) << r.out;
  EXPECT_NE(r.out.find("does not exist"), std::string::npos) << r.out;
}

TEST_F(TarvelinMsgTest, HelpForTheToolAndEachCommand) {
  RunResult r = RunTool({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("Usage: tarvelin-msg COMMAND"), std::string::npos);
  for (const char* command : {"create", "post", "list", "read", "delete"}) {
    r = RunTool({command, "--help"});
    EXPECT_EQ(r.exitCode, 0) << command;
    // rfind with position 0 can match only at the very start, so this asks whether the output
    // begins with the usage line of the command.
    EXPECT_EQ(r.out.rfind(std::string("Usage: tarvelin-msg ") + command, 0), 0u) << r.out;
    // Both ways of asking for help must print the same text.
    EXPECT_EQ(RunTool({"help", command}).out, r.out);
  }
  r = RunTool({"help", "frob"});
  EXPECT_EQ(r.exitCode, 2);
}

}  // namespace
}  // namespace tv::msgtool

namespace tv::msgtool {
namespace {

// The same commands on every format the factory serves: the tool has no
// code of its own for any of them.
class TarvelinMsgFormatTest : public tv::testing::TempDirTest, public ::testing::WithParamInterface<const char*> {};

// Reads the number out of the line that post prints, since the formats need not number alike. stoi
// stops at the blank after the digits, so "Saved message 12 in area" gives 12. Output that does
// not start with the expected words gives -1, which the callers' checks against 0 or against the
// exit code catch.
std::int32_t SavedNumber(const RunResult& r) {
  const std::string prefix = "Saved message ";
  if (r.out.rfind(prefix, 0) != 0) return -1;
  return std::stoi(r.out.substr(prefix.size()));
}

// The line of `text` that holds `part`, empty when there is none.
std::string LineWith(const std::string& text, const std::string& part) {
  const std::size_t at = text.find(part);
  if (at == std::string::npos) return {};
  const std::size_t start = text.rfind('\n', at) + 1;  // npos + 1 is 0
  // If the last line has no newline, find returns npos and the length becomes far too large;
  // substr then cuts it at the end of the text.
  return text.substr(start, text.find('\n', at) - start);
}

TEST_P(TarvelinMsgFormatTest, PostListReadDelete) {
  std::filesystem::create_directories("area/area1");  // Ezycom keeps area 1 in a subdirectory
  const std::string area = GetParam();
  ASSERT_EQ(RunTool({"create", area}).exitCode, 0);

  const std::vector<std::string> post = {"post", area, "--from", "Ann", "--date", "12-19-26", "--time", "09:30"};
  auto with = [&post](std::vector<std::string> extra) {
    std::vector<std::string> args = post;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  const RunResult first = RunTool(with({"--to", "Ben", "--subject", "555-1212 / One"}), "first letter\n");
  const RunResult second = RunTool(with({"--to", "Cy", "--subject", "555-3434 / Two"}), "second letter\n");
  ASSERT_EQ(first.exitCode, 0) << first.err;
  ASSERT_EQ(second.exitCode, 0) << second.err;
  const std::int32_t one = SavedNumber(first);
  const std::int32_t two = SavedNumber(second);
  ASSERT_GT(one, 0) << first.out;
  ASSERT_GT(two, one) << second.out;

  // Times come as each format keeps them ("09:30", " 9:30", "09:30:00").
  RunResult r = RunTool({"list", area});
  // The search starts at the sender, after the time column, because the time is written
  // differently from format to format. The blanks come from the column widths: Ann is padded to
  // the 4 of the From heading, and Cy to the 3 of Ben, before the two blanks between columns.
  const std::string lineOne = LineWith(r.out, "Ann   Ben  555-1212 / One  local");
  const std::string lineTwo = LineWith(r.out, "Ann   Cy   555-3434 / Two  local");
  // Two blanks, a number of one digit, two blanks, the date of 8 characters and two blanks make
  // 15. The comparison holds as long as the numbers stay below 10. If the line was not found, the
  // empty string fails the check and the whole listing is printed.
  EXPECT_EQ(lineOne.substr(0, 15), "  " + std::to_string(one) + "  12-19-26  ") << r.out;
  EXPECT_EQ(lineTwo.substr(0, 15), "  " + std::to_string(two) + "  12-19-26  ") << r.out;

  r = RunTool({"read", area, std::to_string(two)});
  EXPECT_NE(r.out.find("To:          Cy\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nsecond letter\n"), std::string::npos) << r.out;

  // Deleting removes the message, or (Ezycom) leaves it marked deleted.
  ASSERT_EQ(RunTool({"delete", area, std::to_string(one)}).exitCode, 0);
  r = RunTool({"list", area});
  // Not finding the subject is a correct result as well, for formats that drop the message from
  // the listing.
  const std::size_t deleted = r.out.find("555-1212 / One");
  if (deleted != std::string::npos) {
    // Attributes is the last column, so a deletion mark stands in the 7 characters before the
    // newline of that line.
    EXPECT_EQ(r.out.substr(r.out.find('\n', deleted) - 7, 7), "deleted") << r.out;
  }
  // The newline directly after "local" shows that the other message did not get the mark too.
  EXPECT_NE(r.out.find("555-3434 / Two  local\n"), std::string::npos) << r.out;
}

// Every file below `dir` with its bytes.
std::map<std::string, std::string> FilesBelow(const std::filesystem::path& dir) {
  // Keyed by path, so two snapshots can be compared with == whatever the order of the directory
  // walk. A file that was added, removed or changed in one byte makes them differ; directories
  // themselves are not recorded.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) files[entry.path().string()] = ReadText(entry.path());
  return files;
}

// A post the area cannot hold in full is refused before anything is written.
TEST_P(TarvelinMsgFormatTest, ARefusedPostLeavesEveryFileOfTheAreaUnchanged) {
  std::filesystem::create_directories("area/area1");
  const std::string area = GetParam();
  ASSERT_EQ(RunTool({"create", area}).exitCode, 0);
  const std::vector<std::string> post = {"post", area, "--from", "Ann", "--to", "Ben", "--subject"};
  // `post` ends in --subject, so the value has to be the next argument; this helper takes just
  // that one string.
  auto with = [&post](const std::string& subject) {
    std::vector<std::string> args = post;
    args.push_back(subject);
    return args;
  };
  const RunResult first = RunTool(with("555-1212 / One"), "first letter\n");
  ASSERT_EQ(first.exitCode, 0) << first.err;
  // Taken after one message was saved, so a refused post would be noticed in the existing records
  // as well as at the end of the files.
  const auto before = FilesBelow("area");

  // 11 characters in front of the 150 make a subject of 161, more than any of the tested formats
  // stores. The post is refused as a whole, not saved with a shortened subject.
  const RunResult refused = RunTool(with("555-1212 / " + std::string(150, 's')), "second letter\n");
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("the subject would be cut to"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("nothing was saved"), std::string::npos) << refused.err;
  EXPECT_EQ(FilesBelow("area"), before);

  // Hudson (64 blocks of 255), Squish and Ezycom hold a text of limited
  // size; Fido and JAM hold this one.
  std::string text;
  for (int i = 0; i < 800; ++i) text += "A line of fifty characters to fill the text up..\n";
  // The first character of the area text is the format letter. A new format with a limit on its
  // text has to be added here, or the test expects the long post to succeed.
  const bool limitedText = std::string("HSE").find(area[0]) != std::string::npos;
  // 800 lines of 49 characters make 39,200.
  const RunResult tooLong = RunTool(with("555-1212 / Long"), text);
  if (limitedText) {
    EXPECT_EQ(tooLong.exitCode, 1);
    EXPECT_NE(tooLong.err.find("it keeps only"), std::string::npos) << tooLong.err;
    EXPECT_NE(tooLong.err.find("nothing was saved"), std::string::npos) << tooLong.err;
    EXPECT_EQ(FilesBelow("area"), before);
  } else {
    EXPECT_EQ(tooLong.exitCode, 0) << tooLong.err;
  }

  const RunResult next = RunTool(with("555-1212 / Two"), "third letter\n");
  ASSERT_EQ(next.exitCode, 0) << next.err;
  // A refused post must not use up a number. Where the long text was refused, the next message
  // follows the first directly; where it was saved, it took the number in between, so the
  // difference is 2.
  EXPECT_EQ(SavedNumber(next), SavedNumber(first) + (limitedText ? 1 : 2)) << "no number was used up";
}

// A second delete of a message finds it gone, or (Ezycom) marked deleted:
// either way it says so and deletes nothing.
TEST_P(TarvelinMsgFormatTest, DeletingADeletedMessageSaysSo) {
  std::filesystem::create_directories("area/area1");
  const std::string area = GetParam();
  ASSERT_EQ(RunTool({"create", area}).exitCode, 0);
  const RunResult posted = RunTool({"post", area, "--from", "Ann", "--to", "Ben", "--subject", "S"}, "letter\n");
  ASSERT_EQ(posted.exitCode, 0) << posted.err;
  const std::string number = std::to_string(SavedNumber(posted));
  ASSERT_EQ(RunTool({"delete", area, number}).exitCode, 0);
  // Taken after the first delete, so the comparison below shows that the second one wrote nothing,
  // not even another mark.
  const auto before = FilesBelow("area");
  const RunResult again = RunTool({"delete", area, number});
  EXPECT_EQ(again.exitCode, 5);
  EXPECT_EQ(again.out, "");
  // Looks only for the word and the number, because the wording may differ between a message that
  // is gone and one that is marked deleted.
  EXPECT_NE(again.err.find("message " + number), std::string::npos) << again.err;
  EXPECT_EQ(FilesBelow("area"), before);
}

// Supplies the last part of the test names. GoogleTest accepts only letters, digits and
// underscores there and wants the names to be unique, so the area texts with their slashes and
// blanks cannot serve. A letter not listed here gets its index, which keeps the names distinct.
std::string FormatName(const ::testing::TestParamInfo<const char*>& info) {
  switch (info.param[0]) {
    case 'H': return "Hudson";
    case 'F': return "Fido";
    case 'S': return "Squish";
    case 'J': return "Jam";
    case 'E': return "Ezycom";
    default: return "Format" + std::to_string(info.index);
  }
}

// The area texts must all lie below the directory area, because the tests create that one and take
// their snapshots there. The Ezycom text pads its area number with blanks to four places, and
// Squish and JAM end in the base name of their files.
INSTANTIATE_TEST_SUITE_P(Formats, TarvelinMsgFormatTest,
                         ::testing::Values("H001area/", "Farea/", "Sarea/fax", "Jarea/fax", "E   1area/"), FormatName);

}  // namespace
}  // namespace tv::msgtool
