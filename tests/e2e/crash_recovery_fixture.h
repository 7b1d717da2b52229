// What the crash-recovery tests share: a board of six requests in any of
// the five formats, the fault shim's environment, and the checks that every
// request reached the batch or the bad-message directory exactly once, and
// that tarvelin-batch --status lists every rejected one once.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"
#include "fault_environment.h"

namespace tv::e2e {

namespace fs = std::filesystem;
using tv::testing::ProgramRun;
using tv::testing::ReadText;
using tv::testing::RunProgram;
using tv::testing::WriteText;

struct Request {
  const char* sender;
  const char* subject;
  bool rejected = false;
  // The fax's own subject, after the number.
  std::string FaxSubject() const {
    const std::string text = subject;
    return text.substr(text.find(" / ") + 3);
  }
};

// Three accepted (local, toll-free, long distance from a secure sender),
// three rejected (not authorised, bad format, barred).
inline const std::vector<Request> kRequests = {
    {"Joe Caller", "555-1212 / One"},     {"Joe Caller", "1-800-555-1212 / Two"},
    {"Trusted Caller", "1-312-555-1212 / Three"}, {"Joe Caller", "1-312-555-0000 / Four", true},
    {"Joe Caller", "call me / Five", true},     {"Joe Caller", "555-9999 / Six", true},
};

struct FormatCase {
  const char* name;
  const char* letter;  // the type letter and the format's number, if any
  const char* path;    // the area's path within the board directory
  const char* subdir;  // a directory the area needs before it is created
  // Line 5 of the configuration, the area's directory under `root`.
  std::string Area(const std::string& root = "") const { return letter + root + path; }
};

// The format's name, for gtest's messages.
inline void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

inline const std::vector<FormatCase> kFormats = {
    {"Hudson", "H001", "area/", ""}, {"Fido", "F", "area/", ""},         {"Squish", "S", "area/fax", ""},
    {"Jam", "J", "area/fax", ""},    {"Ezycom", "E   1", "area/", "area/AREA1"},
};

inline std::string MarkerOf(std::size_t i) { return "Request marker R" + std::to_string(i + 1); }

// A Tarvelin directory in the current directory whose area lies under `root`.
inline void MakeTarvelinDir(const FormatCase& format, const std::string& root = "") {
  for (const char* dir : {"fax", "work", "bad"}) fs::create_directory(dir);
  WriteText("Tarvelin.cfg", "Jo\r\nBoard\r\n555-0100\r\nTown\r\n" + format.Area(root) +
                                "\r\nfax/\r\nwork/\r\nbad/\r\nNONE\r\nNONE\r\nFAXSEND ^P ^F\r\n1\r\nDEFAULT\r\n");
  WriteText("Secure.lst", "Trusted Caller\r\n");
  WriteText("numbers.bad", "555-9999\r\n");
}

inline void MakeBoard(const FormatCase& format, const std::string& root = "", std::size_t requests = kRequests.size()) {
  MakeTarvelinDir(format, root);
  fs::create_directories(root + "area");
  if (*format.subdir) fs::create_directories(root + format.subdir);
  const std::string area = format.Area(root);
  ASSERT_EQ(RunProgram(TARVELIN_MSG_BINARY, {"create", area}).exitCode, 0);
  for (std::size_t i = 0; i < requests; ++i) {
    WriteText("text.txt", "Hello\r" + MarkerOf(i) + "\r");
    const ProgramRun post = RunProgram(TARVELIN_MSG_BINARY, {"post", area, "--from", kRequests[i].sender,
                                                             "--to", "Aunt May", "--subject", kRequests[i].subject,
                                                             "--file", "text.txt"});
    ASSERT_EQ(post.exitCode, 0) << post.err;
  }
  fs::remove("text.txt");
}

// The markers of every request that reached the batch or the bad directory.
inline std::map<std::string, int> DeliveredMarkers() {
  std::map<std::string, int> seen;
  const std::regex marker("Request marker R[0-9]+");
  auto count = [&](const std::string& text, const std::string& where) {
    std::smatch m;
    if (std::regex_search(text, m, marker)) ++seen[m.str()];
    else ADD_FAILURE() << where << " holds no request";
  };
  std::ifstream batch("fax/rared.bat");
  for (std::string line; std::getline(batch, line);) {
    if (line.rfind("FAXSEND ", 0) != 0) continue;
    const std::size_t file = line.find("WORK\\") != std::string::npos ? line.find("WORK\\") + 5 : line.find("work/") + 5;
    std::string name = line.substr(file);
    while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.pop_back();
    count(ReadText("work/" + name), line);
  }
  for (const auto& entry : fs::directory_iterator("bad")) count(ReadText(entry.path()), entry.path().string());
  return seen;
}

// Messages of the area not marked deleted (Ezycom keeps marked ones).
inline int LiveMessages(const std::string& area) {
  const ProgramRun list = RunProgram(TARVELIN_MSG_BINARY, {"list", area});
  EXPECT_EQ(list.exitCode, 0) << list.err;
  int live = 0;
  std::istringstream lines(list.out);
  const std::regex message("^ *[0-9]+  .*");
  for (std::string line; std::getline(lines, line);)
    if (std::regex_match(line, message) && line.find(" deleted") == std::string::npos) ++live;
  return live;
}

// Every one of the first `requests` requests, the whole board by default.
inline void ExpectEveryRequestOnce(const FormatCase& format, const std::string& what,
                                   std::size_t requests = kRequests.size()) {
  const std::map<std::string, int> seen = DeliveredMarkers();
  for (std::size_t i = 0; i < requests; ++i) {
    const auto found = seen.find(MarkerOf(i));
    EXPECT_EQ(found == seen.end() ? 0 : found->second, 1) << what << ": " << MarkerOf(i);
  }
  EXPECT_EQ(LiveMessages(format.Area()), 0) << what << ": messages left in the area";
  const ProgramRun check = RunProgram(TARVELIN_MSG_BINARY, {"check", format.Area()});
  EXPECT_EQ(check.exitCode, 0) << what << ":\n" << check.out << check.err;
}

// The value of a key of a line of --status --json, unquoted.
inline std::string JsonField(const std::string& json, const std::string& key) {
  const std::string mark = "\"" + key + "\":";
  const std::size_t at = json.find(mark);
  if (at == std::string::npos) return "<none>";
  const std::size_t from = at + mark.size();
  if (json[from] != '"') return json.substr(from, json.find_first_of(",}", from) - from);
  return json.substr(from + 1, json.find('"', from + 1) - from - 1);
}

// The lines of tarvelin-batch --status --json whose state is rejected.
inline std::vector<std::string> RejectedStatusLines() {
  const ProgramRun status = RunProgram(TARVELIN_BATCH_BINARY, {"--status", "--json"});
  EXPECT_EQ(status.exitCode, 0) << status.err;
  std::vector<std::string> rejected;
  std::istringstream lines(status.out);
  for (std::string line; std::getline(lines, line);)
    if (JsonField(line, "state") == "rejected") rejected.push_back(line);
  return rejected;
}

// Each rejected one of the first `requests` requests is listed once as
// rejected, and nothing else; with `told`, each with the time its caller
// was told.
inline void ExpectEveryRejectionListedOnce(const std::string& what, std::size_t requests = kRequests.size(),
                                           bool told = false) {
  std::map<std::string, int> listed;
  for (const std::string& line : RejectedStatusLines()) {
    ++listed[JsonField(line, "subject")];
    EXPECT_EQ(JsonField(line, "told").empty(), !told) << what << ": " << line;
  }
  std::map<std::string, int> wanted;
  for (std::size_t i = 0; i < requests; ++i)
    if (kRequests[i].rejected) wanted[kRequests[i].FaxSubject()] = 1;
  EXPECT_EQ(listed, wanted) << what;
}

inline long WritesOfANormalRun(const fs::path& board) {
  const fs::path copy = board.parent_path() / "count";
  fs::copy(board, copy, fs::copy_options::recursive);
  fs::current_path(copy);
  RunProgram(TARVELIN_BINARY, {"/A"}, FaultEnvironment(0, "kill", "writes"));
  const long writes = std::stol(ReadText("writes"));
  fs::current_path(board.parent_path());
  fs::remove_all(copy);
  return writes;
}

}  // namespace tv::e2e
