// faxline [--speed N] [--delay MS] [--rings N] [--log] DIR
//
// A telephone line with a Class 1 fax modem at each end, for the tests: two
// pseudo-terminals, DIR/a and DIR/b (symbolic links to their slave devices),
// each driven by spandsp's T.31 modem (its AT interpreter and its V.21,
// V.27ter, V.29 and V.17 modems). A number dialled on one rings the other;
// the call is up once the far side answers (ATA, or S0 auto-answer) and the
// audio of each direction reaches the other end --delay milliseconds later
// (default 100: efax cannot train on a line without delay).
//
// The far side is BUSY while its modem is off hook, NO ANSWER after --rings
// rings (default 6, one every 6 seconds) when nobody picks up, and a hang-up
// (ATH, or closing the device) at either end reaches the other.
//
// --speed N runs the line N times faster than real time: the modems' clocks
// are the audio samples, so the fax session is the same, only compressed.
// The line runs until SIGTERM or SIGINT, then removes DIR/a and DIR/b.
//
// --log writes to standard error the line's events ("faxline: ringing"),
// the modems' own log, and what crosses each device at the line's time in
// seconds: "faxline: 52.400 a> AT+FTS=7<0D>" is a program writing to
// DIR/a, "a<" its modem answering, "a CTS off" its modem holding the
// program's data back; other bytes than printable ASCII as <XX>, at most
// 32 of each write.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

extern "C" {
#include <spandsp.h>
}

namespace {

constexpr int kSampleRate = 8000;
constexpr int kBlock = 160;  // 20 ms of audio, one step of the line
constexpr int kRingPeriod = 6 * kSampleRate;
constexpr int kFirstRing = kSampleRate;
constexpr std::size_t kReadChunk = 64;
constexpr std::size_t kTracedBytes = 32;

struct Options {
  double speed = 1.0;
  int delayMs = 100;
  int rings = 6;
  bool log = false;
  std::string dir;
};

// kClearing: one end has hung up; the far end still hears what is on the
// line (the last frame, DCN, must reach it) before the line drops.
enum class Call { kIdle, kRinging, kConnected, kClearing };

class Line;

// One end: the pseudo-terminal's master side and the modem behind it.
struct End {
  Line* line = nullptr;
  int index = 0;
  int master = -1;
  std::string link;
  t31_state_t* modem = nullptr;
  bool open = false;     // a program has the device open
  bool offHook = false;
  bool clearToSend = true;
  std::deque<int16_t> heard;  // audio on its way to this end
};

int AtTx(at_state_t*, void* user, const uint8_t* buf, size_t len);
int ModemControl(t31_state_t*, void* user, int op, const char* num);

volatile sig_atomic_t stopRequested = 0;
void RequestStop(int) { stopRequested = 1; }

class Line {
 public:
  explicit Line(const Options& options) : options_(options) {}

  bool Open() {
    for (int i = 0; i < 2; ++i) {
      End& end = ends_[i];
      end.line = this;
      end.index = i;
      end.link = options_.dir + (i == 0 ? "/a" : "/b");
      if (!OpenPty(end)) return false;
      ResetModem(end);
    }
    return true;
  }

  void Run() {
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    const long stepNs = static_cast<long>(20'000'000 / options_.speed);
    while (!stopRequested) {
      AddNs(next, stepNs);
      WaitForDte(next);
      Step();
    }
  }

  void Close() {
    for (End& end : ends_) {
      unlink(end.link.c_str());
      if (end.modem != nullptr) t31_free(end.modem);
      if (end.master >= 0) close(end.master);
    }
  }

  void Send(End& end, const uint8_t* buf, size_t len) {
    // The modem answers only when it is ready for the next command, but
    // spandsp does not always raise CTS again after a transmission that
    // lowered it: reading stops only while it takes data.
    end.clearToSend = true;
    if (!end.open) return;
    Trace(end, "<", buf, len);
    while (len > 0) {
      const ssize_t n = write(end.master, buf, len);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        if (errno == EAGAIN) {
          pollfd p{end.master, POLLOUT, 0};
          poll(&p, 1, 100);
          continue;
        }
        return;
      }
      buf += n;
      len -= static_cast<size_t>(n);
    }
  }

  void Control(End& end, int op, const char* num) {
    End& far = ends_[1 - end.index];
    switch (op) {
      case AT_MODEM_CONTROL_CALL:
        Dial(end, far);
        break;
      case AT_MODEM_CONTROL_ANSWER:
        Answer(end, far);
        break;
      case AT_MODEM_CONTROL_OFFHOOK:
        end.offHook = true;
        break;
      case AT_MODEM_CONTROL_HANGUP:
      case AT_MODEM_CONTROL_ONHOOK:
        end.offHook = false;
        if (call_ == Call::kClearing) call_ = Call::kIdle;
        else if (call_ != Call::kIdle) HangUp(far);
        break;
      case AT_MODEM_CONTROL_CTS:
        end.clearToSend = num != nullptr;
        Note(end, end.clearToSend ? " CTS on" : " CTS off");
        break;
      default:
        break;
    }
  }

 private:
  static void AddNs(timespec& t, long ns) {
    t.tv_nsec += ns;
    while (t.tv_nsec >= 1'000'000'000) {
      t.tv_nsec -= 1'000'000'000;
      ++t.tv_sec;
    }
  }

  bool OpenPty(End& end) {
    end.master = posix_openpt(O_RDWR | O_NOCTTY);
    if (end.master < 0 || grantpt(end.master) != 0 || unlockpt(end.master) != 0) return false;
    // The line speaks raw bytes from the start: no echo of the modem's
    // replies back into it before the program on the device sets its modes.
    // Opening and closing the device once also makes the master report a
    // hang-up until a program opens it: the sign that nobody is there.
    const int slave = open(ptsname(end.master), O_RDWR | O_NOCTTY);
    if (slave < 0) return false;
    termios modes{};
    tcgetattr(slave, &modes);
    cfmakeraw(&modes);
    tcsetattr(slave, TCSANOW, &modes);
    close(slave);
    fcntl(end.master, F_SETFL, fcntl(end.master, F_GETFL) | O_NONBLOCK);
    unlink(end.link.c_str());
    if (symlink(ptsname(end.master), end.link.c_str()) != 0) {
      std::perror(end.link.c_str());
      return false;
    }
    return true;
  }

  void ResetModem(End& end) {
    if (end.modem != nullptr) t31_free(end.modem);
    end.modem = t31_init(nullptr, AtTx, &end, ModemControl, &end, nullptr, nullptr);
    t31_set_transmit_on_idle(end.modem, 1);
    if (options_.log) {
      logging_state_t* logging = t31_get_logging_state(end.modem);
      span_log_set_level(logging, SPAN_LOG_SHOW_SEVERITY | SPAN_LOG_SHOW_TAG | SPAN_LOG_FLOW);
      span_log_set_tag(logging, end.index == 0 ? "A" : "B");
    }
    end.offHook = false;
    end.clearToSend = true;
  }

  void Dial(End& caller, End& far) {
    caller.offHook = true;
    if (call_ != Call::kIdle || far.offHook) {
      Log("busy");
      t31_call_event(caller.modem, AT_CALL_EVENT_BUSY);
      caller.offHook = false;
      return;
    }
    call_ = Call::kRinging;
    caller_ = caller.index;
    ringsGiven_ = 0;
    samplesToRing_ = kFirstRing;
    Log("ringing");
  }

  void Answer(End& end, End& far) {
    if (call_ != Call::kRinging || caller_ == end.index) {
      t31_call_event(end.modem, AT_CALL_EVENT_HANGUP);
      return;
    }
    call_ = Call::kConnected;
    end.offHook = true;
    const std::size_t delay = static_cast<std::size_t>(options_.delayMs) * kSampleRate / 1000;
    for (End& e : ends_) e.heard.assign(delay, 0);
    Log("connected");
    t31_call_event(end.modem, AT_CALL_EVENT_ANSWERED);
    t31_call_event(far.modem, AT_CALL_EVENT_CONNECTED);
  }

  void HangUp(End& far) {
    Log("hang-up");
    if (call_ == Call::kConnected) {
      call_ = Call::kClearing;
      clearingFor_ = far.index;
      samplesToClear_ = static_cast<int>(ends_[far.index].heard.size()) + kSampleRate / 10;
      return;
    }
    const bool callerHungUp = far.index != caller_;
    call_ = Call::kIdle;
    if (!callerHungUp) {
      far.offHook = false;
      t31_call_event(far.modem, AT_CALL_EVENT_HANGUP);
    }
  }

  void Clear() {
    samplesToClear_ -= kBlock;
    if (samplesToClear_ > 0) return;
    call_ = Call::kIdle;
    End& far = ends_[clearingFor_];
    far.offHook = false;
    Log("line dropped");
    t31_call_event(far.modem, AT_CALL_EVENT_HANGUP);
  }

  void Log(const char* what) {
    if (options_.log) std::fprintf(stderr, "faxline: %s\n", what);
  }

  // An event of one end, at the line's time.
  void Note(const End& end, const std::string& what) {
    if (!options_.log) return;
    const double seconds = static_cast<double>(lineSamples_) / kSampleRate;
    std::fprintf(stderr, "faxline: %.3f %c%s\n", seconds, end.index == 0 ? 'a' : 'b', what.c_str());
  }

  // Bytes crossing a device: `direction` ">" into the modem, "<" out of it.
  void Trace(const End& end, const char* direction, const void* data, std::size_t len) {
    if (!options_.log) return;
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string shown = std::string(direction) + " ";
    for (std::size_t i = 0; i < std::min(len, kTracedBytes); ++i) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "<%02X>", bytes[i]);
      shown += bytes[i] >= 0x20 && bytes[i] < 0x7f ? std::string(1, static_cast<char>(bytes[i])) : std::string(hex);
    }
    if (len > kTracedBytes) shown += "... (" + std::to_string(len) + " bytes)";
    Note(end, shown);
  }

  // Until the deadline: the bytes the programs on the devices write, and
  // whether they still hold the devices open.
  void WaitForDte(const timespec& deadline) {
    for (;;) {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      long waitMs = (deadline.tv_sec - now.tv_sec) * 1000 + (deadline.tv_nsec - now.tv_nsec) / 1'000'000;
      if (waitMs < 0 || stopRequested) return;
      std::array<pollfd, 2> fds{};
      for (int i = 0; i < 2; ++i) {
        // A closed slave makes the master report a hang-up at once, whatever
        // is asked: poll it only when it is open; Step looks at it again.
        fds[i] = {ends_[i].open ? ends_[i].master : -1, static_cast<short>(ends_[i].clearToSend ? POLLIN : 0), 0};
      }
      if (poll(fds.data(), fds.size(), static_cast<int>(waitMs)) <= 0) {
        if (waitMs == 0) return;
        continue;
      }
      for (int i = 0; i < 2; ++i) {
        if (fds[i].revents & POLLHUP) Closed(ends_[i]);
        else if (fds[i].revents & POLLIN) ReadDte(ends_[i]);
      }
    }
  }

  void ReadDte(End& end) {
    std::array<char, kReadChunk> buf{};
    while (end.clearToSend) {
      const ssize_t n = read(end.master, buf.data(), buf.size());
      if (n <= 0) {
        if (n < 0 && errno == EIO) Closed(end);
        return;
      }
      Trace(end, ">", buf.data(), static_cast<std::size_t>(n));
      t31_at_rx(end.modem, buf.data(), static_cast<int>(n));
    }
  }

  void Closed(End& end) {
    if (!end.open) return;
    end.open = false;
    Log(end.index == 0 ? "a closed" : "b closed");
    if (call_ == Call::kConnected || (call_ == Call::kRinging && caller_ == end.index)) HangUp(ends_[1 - end.index]);
    else if (call_ == Call::kClearing && clearingFor_ == end.index) call_ = Call::kIdle;
    ResetModem(end);
  }

  void CheckOpen(End& end) {
    pollfd p{end.master, 0, 0};
    poll(&p, 1, 0);
    const bool open = (p.revents & POLLHUP) == 0;
    if (open && !end.open) {
      end.open = true;
      Log(end.index == 0 ? "a opened" : "b opened");
    } else if (!open && end.open) {
      Closed(end);
    }
  }

  void Step() {
    lineSamples_ += kBlock;
    for (End& end : ends_) CheckOpen(end);
    if (call_ == Call::kRinging) Ring();
    if (call_ == Call::kClearing) Clear();
    std::array<std::array<int16_t, kBlock>, 2> spoken{};
    for (int i = 0; i < 2; ++i) {
      const int n = t31_tx(ends_[i].modem, spoken[i].data(), kBlock);
      std::fill(spoken[i].begin() + std::max(n, 0), spoken[i].end(), int16_t{0});
    }
    for (int i = 0; i < 2; ++i) {
      End& end = ends_[i];
      std::array<int16_t, kBlock> block{};
      const bool farOnLine = call_ == Call::kConnected || (call_ == Call::kClearing && clearingFor_ != i);
      if (call_ == Call::kConnected || call_ == Call::kClearing) {
        if (farOnLine) end.heard.insert(end.heard.end(), spoken[1 - i].begin(), spoken[1 - i].end());
        else end.heard.insert(end.heard.end(), kBlock, 0);
        for (int16_t& sample : block) {
          sample = end.heard.front();
          end.heard.pop_front();
        }
      }
      t31_rx(end.modem, block.data(), kBlock);
    }
  }

  void Ring() {
    samplesToRing_ -= kBlock;
    if (samplesToRing_ > 0) return;
    End& caller = ends_[caller_];
    End& far = ends_[1 - caller_];
    if (ringsGiven_ == options_.rings) {
      Log("no answer");
      call_ = Call::kIdle;
      caller.offHook = false;
      t31_call_event(caller.modem, AT_CALL_EVENT_NO_ANSWER);
      return;
    }
    ++ringsGiven_;
    samplesToRing_ = kRingPeriod;
    Log("ring");
    if (far.open) t31_call_event(far.modem, AT_CALL_EVENT_ALERTING);
  }

  Options options_;
  std::array<End, 2> ends_;
  Call call_ = Call::kIdle;
  int caller_ = 0;
  int ringsGiven_ = 0;
  int samplesToRing_ = 0;
  int clearingFor_ = 0;
  int samplesToClear_ = 0;
  long long lineSamples_ = 0;  // the line's time
};

int AtTx(at_state_t*, void* user, const uint8_t* buf, size_t len) {
  End& end = *static_cast<End*>(user);
  end.line->Send(end, buf, len);
  return static_cast<int>(len);
}

int ModemControl(t31_state_t*, void* user, int op, const char* num) {
  End& end = *static_cast<End*>(user);
  end.line->Control(end, op, num);
  return 0;
}

int Usage() {
  std::fprintf(stderr, "usage: faxline [--speed N] [--delay MS] [--rings N] [--log] DIR\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool valued = arg == "--speed" || arg == "--delay" || arg == "--rings";
    if (valued && i + 1 >= argc) return Usage();
    if (arg == "--speed") options.speed = std::atof(argv[++i]);
    else if (arg == "--delay") options.delayMs = std::atoi(argv[++i]);
    else if (arg == "--rings") options.rings = std::atoi(argv[++i]);
    else if (arg == "--log") options.log = true;
    else if (options.dir.empty() && arg.rfind("--", 0) != 0) options.dir = arg;
    else return Usage();
  }
  if (options.dir.empty() || options.speed <= 0 || options.delayMs < 0 || options.rings < 1) return Usage();

  struct sigaction action {};
  action.sa_handler = RequestStop;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);

  Line line(options);
  const bool opened = line.Open();
  if (opened) line.Run();
  line.Close();
  return opened ? 0 : 1;
}
