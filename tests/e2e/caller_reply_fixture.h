// What the caller-reply tests share: a board of the crash-recovery fixture
// whose Tarvelin.ini names a reply area of the same format in "replies",
// and the replies read back from it with tarvelin-msg.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/crash_recovery_fixture.h"
#include "support/recording_program.h"

namespace tv::e2e {

// The format's area under "replies" instead of "area".
inline std::string ReplyAreaOf(const FormatCase& format) {
  std::string path = format.path;
  path.replace(0, 4, "replies");
  return format.letter + path;
}

inline void MakeReplyArea(const FormatCase& format) {
  std::filesystem::create_directories("replies");
  if (*format.subdir) std::filesystem::create_directories("replies/AREA1");
  ASSERT_EQ(RunProgram(TARVELIN_MSG_BINARY, {"create", ReplyAreaOf(format)}).exitCode, 0);
  WriteText("Tarvelin.ini", "reply-area = " + ReplyAreaOf(format) + "\r\n");
}

// 555-1212 is sent (two pages, to a station that names itself), 1-800-...
// fails (given up after its one try), 1-312-555-1212 finds the line busy
// and waits for its next try.
constexpr const char* kSender =
    "case \"$1\" in\n"
    "  555-1212) echo 'sent pages=2 remote=\"+1 555 1212\"' > \"$TARVELIN_RESULT\"; exit 1;;\n"
    "  1-800-*) echo 'failed reason=\"no dial tone\"' > \"$TARVELIN_RESULT\"; exit 0;;\n"
    "  *) echo busy > \"$TARVELIN_RESULT\"; exit 0;;\n"
    "esac\n";

// The board with its reply area, tries = 1 and a long wait, and a send
// program (kSender) named in full in the board's Tarvelin.cfg in `dir`, the
// current directory.
inline void MakeSendingBoard(const FormatCase& format, const std::filesystem::path& dir) {
  MakeBoard(format);
  MakeReplyArea(format);
  WriteText("Tarvelin.ini", ReadText("Tarvelin.ini") + "tries = 1\r\nwaits = 600\r\n");
  std::filesystem::create_directory("bin");
  tv::testing::WriteScript("bin/faxsend", kSender);
  std::string cfg = ReadText("Tarvelin.cfg");
  cfg.replace(cfg.find("FAXSEND"), 7, (dir / "bin/faxsend").string());
  // The runner finds the job's files by the directories as written, so
  // they are written in full.
  const std::string dirs = "\r\nfax/\r\nwork/\r\nbad/\r\n";
  const std::string root = dir.string() + "/";
  cfg.replace(cfg.find(dirs), dirs.size(), "\r\n" + root + "fax/\r\n" + root + "work/\r\n" + root + "bad/\r\n");
  WriteText("Tarvelin.cfg", cfg);
}

struct PostedReply {
  std::string to, subject, text;
};

// Every message of the reply area, in area order.
inline std::vector<PostedReply> PostedReplies(const FormatCase& format) {
  const std::string area = ReplyAreaOf(format);
  const ProgramRun list = RunProgram(TARVELIN_MSG_BINARY, {"list", area});
  EXPECT_EQ(list.exitCode, 0) << list.err;
  std::vector<PostedReply> replies;
  std::istringstream lines(list.out);
  const std::regex message("^ *([0-9]+)  .*");
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, message) || line.find(" deleted") != std::string::npos) continue;
    const ProgramRun read = RunProgram(TARVELIN_MSG_BINARY, {"read", area, m[1].str()});
    EXPECT_EQ(read.exitCode, 0) << read.err;
    PostedReply reply;
    std::smatch field;
    if (std::regex_search(read.out, field, std::regex("\nTo: *([^\n]*)"))) reply.to = field[1];
    if (std::regex_search(read.out, field, std::regex("\nSubject: *([^\n]*)"))) reply.subject = field[1];
    reply.text = read.out;
    replies.push_back(reply);
  }
  return replies;
}

// How many replies have this subject.
inline int RepliesWithSubject(const std::vector<PostedReply>& replies, const std::string& subject) {
  int count = 0;
  for (const PostedReply& reply : replies) count += reply.subject == subject;
  return count;
}

}  // namespace tv::e2e
