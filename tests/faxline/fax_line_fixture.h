// A board whose faxes cross a telephone line: tests/faxline's two emulated
// Class 1 fax modems (line/a dials, line/b answers, its UUCP lock files in
// lock/), efax receiving on line/b into received/, and the pages of TIFF fax images read back through
// libtiff's tools (tiffsplit, tiffinfo, tifftopnm of netpbm).
#pragma once
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/batch_chain_fixture.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tv::e2e {

inline bool ProgramOnPath(const std::string& program) {
  return testing::RunProgram("/bin/sh", {"-c", "command -v \"$1\"", "sh", program}).exitCode == 0;
}

// One page: its size, its vertical resolution and its rows of packed dots
// (1 black), as libtiff decodes it.
struct FaxPage {
  int width = 0;
  int height = 0;
  double linesPerInch = 0;
  std::vector<std::string> rows;
};

inline FaxPage ReadPage(const std::filesystem::path& tiff) {
  FaxPage page;
  std::istringstream info(testing::RunProgram("/usr/bin/env", {"tiffinfo", tiff.string()}).out);
  for (std::string line; std::getline(info, line);) {
    std::size_t at = 0;
    if ((at = line.find("Image Width: ")) != std::string::npos) {
      std::sscanf(line.c_str() + at, "Image Width: %d Image Length: %d", &page.width, &page.height);
    } else if ((at = line.find("Resolution: ")) != std::string::npos) {
      double across = 0;
      if (std::sscanf(line.c_str() + at, "Resolution: %lf, %lf", &across, &page.linesPerInch) == 2 &&
          line.find("pixels/cm") != std::string::npos)
        page.linesPerInch *= 2.54;
    }
  }
  const std::string pbm = testing::RunProgram("/usr/bin/env", {"tifftopnm", tiff.string()}).out;
  std::istringstream header(pbm);
  std::string magic;
  int width = 0, height = 0;
  header >> magic >> width >> height;
  const std::size_t data = static_cast<std::size_t>(header.tellg()) + 1;
  const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
  if (magic != "P4" || width != page.width || pbm.size() < data + rowBytes * height) return page;
  for (int row = 0; row < height; ++row) page.rows.push_back(pbm.substr(data + row * rowBytes, rowBytes));
  return page;
}

// Every page of a TIFF file, in order.
inline std::vector<FaxPage> ReadPages(const std::filesystem::path& tiff) {
  const std::filesystem::path split = tiff.string() + ".pages";
  std::filesystem::create_directory(split);
  testing::RunProgram("/usr/bin/env", {"tiffsplit", tiff.string(), (split / "p.").string()});
  std::vector<FaxPage> pages;
  for (const std::string& name : testing::FilesIn(split)) pages.push_back(ReadPage(split / name));
  std::filesystem::remove_all(split);
  return pages;
}

// The pages efax received in the files received/<call>.001, .002, ...
inline std::vector<FaxPage> ReceivedPages(const std::string& call) {
  std::vector<FaxPage> pages;
  for (const std::string& name : testing::FilesIn("received"))
    if (name.rfind(call + ".", 0) == 0) pages.push_back(ReadPage(std::filesystem::path("received") / name));
  return pages;
}

// How a sender marks the top of each page: rows it adds above the page, and
// the rows (of the received page) its header band covers.
struct HeaderBand {
  int addedRows = 0;
  int rows = 0;
};

// Each received page as drawn: same count, 1728 dots wide, 196 lines per
// inch, and below the sender's header band the same dots.
inline void ExpectPagesAsDrawn(const std::vector<FaxPage>& received, const std::vector<FaxPage>& drawn,
                               HeaderBand band) {
  ASSERT_EQ(received.size(), drawn.size());
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    const FaxPage& got = received[i];
    const FaxPage& want = drawn[i];
    EXPECT_EQ(got.width, 1728) << "page " << i + 1;
    EXPECT_NEAR(got.linesPerInch, 196, 1) << "page " << i + 1;
    ASSERT_EQ(got.height, want.height + band.addedRows) << "page " << i + 1;
    ASSERT_EQ(got.rows.size(), static_cast<std::size_t>(got.height)) << "page " << i + 1;
    ASSERT_EQ(want.rows.size(), static_cast<std::size_t>(want.height)) << "page " << i + 1;
    int differing = 0;
    for (int row = band.rows; row < got.height; ++row)
      if (got.rows[row] != want.rows[row - band.addedRows]) ++differing;
    EXPECT_EQ(differing, 0) << "rows differing on page " << i + 1;
  }
}

// A telephone taken off the hook on the device given, for as long as it
// lives: the line is busy for callers.
class FarSideOffHook {
 public:
  explicit FarSideOffHook(const std::string& device) : fd_(open(device.c_str(), O_RDWR | O_NOCTTY)) {
    if (fd_ < 0 || write(fd_, "ATH1\r", 5) != 5) return;
    std::string reply;
    for (int i = 0; i < 50 && reply.find("OK") == std::string::npos; ++i) {
      pollfd p{fd_, POLLIN, 0};
      char buf[64];
      ssize_t n = 0;
      if (poll(&p, 1, 100) > 0 && (n = read(fd_, buf, sizeof buf)) > 0) reply.append(buf, static_cast<std::size_t>(n));
    }
    ok_ = reply.find("OK") != std::string::npos;
  }
  ~FarSideOffHook() {
    if (fd_ >= 0) close(fd_);
  }
  FarSideOffHook(const FarSideOffHook&) = delete;
  FarSideOffHook& operator=(const FarSideOffHook&) = delete;
  bool ok() const { return ok_; }

 private:
  int fd_;
  bool ok_ = false;
};

class FaxLineTest : public BatchChainTest {
 protected:
  void SetUp() override {
#ifndef TV_FAXLINE
    GTEST_SKIP() << "faxline not built: spandsp (Debian package libspandsp-dev) was not found";
#else
    for (const char* tool : {"efax", "efix", "tiffcp", "tiffsplit", "tiffinfo", "tifftopnm"})
      if (!ProgramOnPath(tool))
        GTEST_SKIP() << tool << " is not installed (Debian packages efax, libtiff-tools, netpbm)";
    BatchChainTest::SetUp();
    for (const char* dir : {"line", "received", "drawn", "bin", "lock"}) std::filesystem::create_directory(dir);
    const char* path = std::getenv("PATH");
    previousPath_ = path != nullptr ? path : "";
    setenv("PATH", ((Dir() / "bin").string() + ":" + TARVELIN_SOURCE_DIR + "/contrib:" + previousPath_).c_str(), 1);
    setenv("FAXDEV", (Dir() / "line/a").c_str(), 1);
    setenv("FAX_LOCKDIR", (Dir() / "lock").c_str(), 1);
#endif
  }

  void TearDown() override {
    if (!hylafaxSpool_.empty()) testing::RunProgram(HylafaxServer(), {"stop", hylafaxSpool_});
    unsetenv("FAXSERVER");
    // The line first: efax on its far end then sees the device go.
    Stop(line_, SIGTERM);
    Stop(receiver_, SIGTERM);
    if (!previousPath_.empty()) setenv("PATH", previousPath_.c_str(), 1);
    unsetenv("FAXDEV");
    unsetenv("FAX_LOCKDIR");
    BatchChainTest::TearDown();
  }

  // The line, `speed` times faster than real time, its far end unanswered
  // after `rings` rings; with `log` its events ("faxline: ringing", ...)
  // and the modems' in line.log.
  void StartLine(int speed, int rings = 6, bool log = false) {
#ifndef TV_FAXLINE
    FAIL() << "faxline not built";
#else
    std::vector<std::string> arguments = {"--speed", std::to_string(speed), "--rings", std::to_string(rings), "line"};
    if (log) arguments.insert(arguments.begin(), "--log");
    line_ = testing::StartProgram(TV_FAXLINE, arguments, "line.log");
    ASSERT_GT(line_, 0);
    for (int i = 0; i < 100 && !std::filesystem::exists("line/b"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(std::filesystem::exists("line/a") && std::filesystem::exists("line/b"));
#endif
  }

  // A private HylaFAX server (tests/faxline/hylafax-server) sending through
  // line/a: its spool in spool/, hfaxd on a port of its own, which
  // FAXSERVER names; skips the test when HylaFAX is not installed or this
  // is not root (its daemons start as root and run as uucp).
  void StartHylafax() {
    for (const char* tool : {"faxq", "hfaxd", "faxgetty", "sendfax", "faxstat", "faxrm"})
      if (!ProgramOnPath(tool))
        GTEST_SKIP() << tool << " is not installed (Debian packages hylafax-server, hylafax-client)";
    if (geteuid() != 0) GTEST_SKIP() << "the HylaFAX daemons start as root";
    // The daemons run as uucp: they must reach the spool and the device.
    std::filesystem::permissions(Dir(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                            std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                            std::filesystem::perms::others_exec);
    hylafaxSpool_ = (Dir() / "spool").string();
    const std::string port = std::to_string(20000 + getpid() % 10000);
    const testing::ProgramRun run =
        testing::RunProgram(HylafaxServer(), {"start", hylafaxSpool_, port, (Dir() / "line/a").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    setenv("FAXSERVER", ("localhost:" + port).c_str(), 1);
  }

  // efax answering `calls` calls in turn on line/b as the station
  // `localId`, the pages of call n in received/call<n>.001, .002, ...
  void StartEfaxReceiver(int calls, const std::string& localId = "") {
    const std::string script = "for n in $(seq \"$1\"); do timeout 90 efax -d line/b ${2:+-l \"$2\"} "
                               "-r received/call$n -v ewin || exit; done";
    receiver_ =
        testing::StartProgram("/bin/sh", {"-c", script, "sh", std::to_string(calls), localId}, "receiver.log");
    ASSERT_GT(receiver_, 0);
  }

  // The receiver's exit code once it has taken its calls.
  int WaitForReceiver() {
    const int code = testing::WaitForProgram(receiver_);
    receiver_ = -1;
    return code;
  }

  // A sender for the batch that keeps a copy of each fax, drawn/<file>,
  // before handing it to `sender` (exit 0, not sent, when it cannot).
  void KeepDrawnFaxesFor(const std::string& sender) const {
    const std::filesystem::path keeper = "bin/keepfax";
    testing::WriteText(keeper, "#!/bin/sh\ncp -- \"$2\" '" + (Dir() / "drawn").string() + "/' || exit 0\nexec " +
                                   sender + " \"$@\"\n");
    std::filesystem::permissions(keeper, std::filesystem::perms::owner_all);
  }

 private:
  static std::string HylafaxServer() { return std::string(TARVELIN_SOURCE_DIR) + "/tests/faxline/hylafax-server"; }

  static void Stop(pid_t& pid, int signal) {
    if (pid <= 0) return;
    kill(pid, signal);
    testing::WaitForProgram(pid);
    pid = -1;
  }

  std::string previousPath_;
  std::string hylafaxSpool_;
  pid_t line_ = -1;
  pid_t receiver_ = -1;
};

}  // namespace tv::e2e
