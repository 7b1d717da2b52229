// The interactive program on a real terminal: tarvelin runs in a detached
// tmux session of 80x25, the test types keys into it and reads the screen
// back with capture-pane.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/crlf_lines.h"
#include "support/fax_run_files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using tv::testing::CrLfLines;
using tv::testing::ReadText;
using tv::testing::WriteText;

// Single-quoted for sh.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::array<char, 4096> buffer;
    while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
    pclose(pipe);
  }
  return out;
}

bool HaveTmux() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

// A tmux server of its own (private socket) with one session, 80x25 unless
// given otherwise.
class TmuxSession {
 public:
  TmuxSession() : socket_("tarvelin-e2e-" + std::to_string(getpid())) {}
  ~TmuxSession() { Stop(); }
  void Stop() { std::system((Tmux() + " kill-server >/dev/null 2>&1").c_str()); }
  // Ends this server and goes on with a new one of its own.
  void Renew() {
    Stop();
    socket_ += "+";
  }

  bool Start(const fs::path& dir, const std::string& shellCommand, int columns = 80, int rows = 25) {
    std::string command = Tmux() + " -f /dev/null new-session -d -x " + std::to_string(columns) + " -y " +
                          std::to_string(rows) + " -c " + Quoted(dir.string()) + " " + Quoted(shellCommand);
    if (std::system(command.c_str()) != 0) return false;
    std::system((Tmux() + " set-option -g remain-on-exit on >/dev/null 2>&1").c_str());
    return true;
  }

  void Keys(const std::string& keys) { std::system((Tmux() + " send-keys -t 0 " + keys).c_str()); }
  void Text(const std::string& text) { std::system((Tmux() + " send-keys -t 0 -l " + Quoted(text)).c_str()); }
  // Bytes as the terminal would send them, whatever tmux knows of them.
  void Bytes(const std::string& bytes) {
    std::string hex;
    for (unsigned char c : bytes) {
      char pair[4];
      std::snprintf(pair, sizeof pair, " %02x", c);
      hex += pair;
    }
    std::system((Tmux() + " send-keys -t 0 -H" + hex).c_str());
  }
  // The modes a program can leave switched on, of pane 0 or of a new pane
  // that no program has touched.
  std::string Modes(const std::string& target = "0") {
    return Output(Tmux() + " display-message -p -t " + target +
                  " '#{alternate_on} #{keypad_flag} #{keypad_cursor_flag} #{cursor_flag} #{insert_flag}'");
  }
  std::string UntouchedModes() {
    std::system((Tmux() + " new-window -d -t :9 'sleep 60'").c_str());
    return Modes(":9");
  }

  std::string Screen() { return Output(Tmux() + " capture-pane -p -t 0"); }
  std::string Format(const std::string& format) { return Output(Tmux() + " display-message -p -t 0 " + Quoted(format)); }

  // Waits until the screen shows `text`; false after a generous limit.
  bool WaitFor(const std::string& text) {
    for (int i = 0; i < 600; ++i) {
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  std::string Tmux() const { return "tmux -L " + Quoted(socket_); }
  std::string socket_;
};

bool WaitForFile(const fs::path& path) {
  for (int i = 0; i < 600; ++i) {
    if (fs::exists(path) && fs::file_size(path) > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The file a DOS name stands for: the program creates new files in lower case.
fs::path Found(const fs::path& dir, const std::string& name) {
  const fs::path found = tv::testing::FileInAnyCase(dir, name);
  return found.empty() ? dir / name : found;
}

struct Terminal {
  const char* term = "xterm-256color";
  int rows = 25;
};

class TmuxMenuTest : public tv::testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    for (const char* sub : {"fax", "work", "bad", "msgbase"}) fs::create_directory(Dir() / sub);
    WriteText(Dir() / "Secure.lst", "Joe Caller\r\n");
    WriteText(Dir() / "numbers.bad", "555-9999\r\n");
    fs::copy_file(fs::path(TARVELIN_SOURCE_DIR) / "doc" / "Tarvelin.doc", Dir() / "Tarvelin.doc");
  }

  // Runs tarvelin in the session; when it ends, its exit code and whether
  // the terminal settings came back as they were go to the file "ended".
  // The program's process id goes to the file "pid".
  void StartProgram(const std::string& argument = "", const std::string& ready = "4   Quit", Terminal terminal = {}) {
    std::string program = "exec " + Quoted(TARVELIN_BINARY) + (argument.empty() ? "" : " " + Quoted(argument));
    std::string script = "before=$(stty -g); sh -c \"echo \\$\\$ > pid; " + program + "\"; code=$?; after=$(stty -g); "
                         "if [ \"$before\" = \"$after\" ]; then tty=same; else tty=changed; fi; "
                         "echo \"exit=$code tty=$tty\" > ended; echo PROGRAM-ENDED; sleep 60";
    ASSERT_TRUE(tmux_.Start(Dir(), std::string("TERM=") + terminal.term + "; export TERM; " + script, 80, terminal.rows));
    ASSERT_TRUE(tmux_.WaitFor(ready)) << tmux_.Screen();
  }

  // Types the settings of a board in ./msgbase into the form and completes
  // it with F10.
  void FillInForm() {
    const std::vector<std::string> typed{"Jo Sysop", "Test Board", "555-0000", "Somewhere",
                                         "h001msgbase/", "fax", "work", "bad",
                                         "", "", "FAXSEND ^P ^F", "1", "default"};
    for (std::size_t i = 0; i < typed.size(); ++i) {
      if (!typed[i].empty()) tmux_.Text(typed[i]);
      if (i + 1 < typed.size()) tmux_.Keys(i % 2 ? "Tab" : "Enter");
    }
    tmux_.Keys("F10");
  }

  static std::vector<std::string> FormSettings() {
    return {"Jo Sysop", "Test Board", "555-0000", "Somewhere", "h001msgbase/", "fax\\",
            "work\\", "bad\\", "NONE", "NONE", "FAXSEND ^P ^F", "1", "DEFAULT"};
  }

  // A Hudson board 1 with one fax request, built with the message tool.
  bool PostRequest() {
#ifdef TARVELIN_MSG_BINARY
    WriteText(Dir() / "letter.txt", "Dear May,\nhappy birthday!\nJoe\n");
    std::string area = "H001" + (Dir() / "msgbase").string() + "/";
    std::string tool = Quoted(TARVELIN_MSG_BINARY);
    if (std::system((tool + " create " + Quoted(area) + " >/dev/null").c_str()) != 0) return false;
    return std::system((tool + " post " + Quoted(area) +
                        " --from 'Joe Caller' --to 'Aunt May' --subject '555-1212 / Birthday' --file letter.txt >/dev/null")
                           .c_str()) == 0;
#else
    return false;
#endif
  }

  TmuxSession tmux_;
};

TEST_F(TmuxMenuTest, EditorSendFaxViewerAndQuit) {
  StartProgram();
  std::string menu = tmux_.Screen();
  for (const char* item : {"1   Send Fax", "2   Configuration File", "3   Instructions", "4   Quit", "v. 2.5"})
    EXPECT_NE(menu.find(item), std::string::npos) << item << "\n" << menu;

  // Configuration File: fill in the form and complete it with F10.
  tmux_.Keys("2");
  ASSERT_TRUE(tmux_.WaitFor("Enter data and press F10 to complete input")) << tmux_.Screen();
  EXPECT_NE(tmux_.Screen().find("Make Config File for Tarvelin"), std::string::npos);
  EXPECT_NE(tmux_.Screen().find("Method for Checking"), std::string::npos);
  FillInForm();
  ASSERT_TRUE(tmux_.WaitFor("4   Quit")) << tmux_.Screen();
  EXPECT_EQ(CrLfLines(ReadText(Found(Dir(), "Tarvelin.cfg"))), FormSettings());

  // Send Fax: a run over the board, then "Finished....." until Esc.
  bool posted = PostRequest();
#ifdef TARVELIN_MSG_BINARY
  ASSERT_TRUE(posted) << "tarvelin-msg could not build the board";
#endif
  tmux_.Keys("1");
  ASSERT_TRUE(tmux_.WaitFor("Finished.....")) << tmux_.Screen();
  ASSERT_TRUE(tmux_.WaitFor("Press Esc to Return to Main Menu")) << tmux_.Screen();
  tmux_.Keys("x Enter Space 2 F10");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::string waiting = tmux_.Screen();
  EXPECT_NE(waiting.find("Finished....."), std::string::npos) << "keys other than Esc are ignored\n" << waiting;
  EXPECT_EQ(waiting.find("4   Quit"), std::string::npos) << waiting;
  tmux_.Keys("Escape");
  ASSERT_TRUE(tmux_.WaitFor("4   Quit")) << tmux_.Screen();
  EXPECT_EQ(tmux_.Screen(), menu) << "the menu comes back as it was";
  if (posted) {
    std::string batch = ReadText(Found(Dir() / "fax", "Rared.bat"));
    EXPECT_NE(batch.find("FAXSEND 555-1212 work\\1.txt \r\nIf errorlevel 1 del work\\1.txt\r\n"), std::string::npos) << batch;
    EXPECT_TRUE(fs::exists(Found(Dir() / "work", "1.txt")));
  }

  // Instructions: the manual in the browser, Esc back to the menu.
  tmux_.Keys("3");
  ASSERT_TRUE(tmux_.WaitFor("Press ESC to Exit")) << tmux_.Screen();
  ASSERT_TRUE(tmux_.WaitFor("Operator's Manual")) << tmux_.Screen();
  tmux_.Keys("PageDown Escape");
  ASSERT_TRUE(tmux_.WaitFor("4   Quit")) << tmux_.Screen();

  // Quit: exit code 0 and the terminal as it was.
  tmux_.Keys("4");
  ASSERT_TRUE(WaitForFile(Dir() / "ended")) << tmux_.Screen();
  EXPECT_EQ(ReadText(Dir() / "ended"), "exit=0 tty=same\n");
  ASSERT_TRUE(tmux_.WaitFor("PROGRAM-ENDED")) << tmux_.Screen();
  EXPECT_EQ(tmux_.Format("#{alternate_on}"), "0\n");
  EXPECT_EQ(tmux_.Screen().find("4   Quit"), std::string::npos) << tmux_.Screen();
}

TEST_F(TmuxMenuTest, FatalErrorOfASendFaxLeavesItsMessageOnTheTerminal) {
  StartProgram();  // no Tarvelin.cfg
  tmux_.Keys("1");
  ASSERT_TRUE(WaitForFile(Dir() / "ended")) << tmux_.Screen();
  EXPECT_EQ(ReadText(Dir() / "ended"), "exit=1 tty=same\n");
  ASSERT_TRUE(tmux_.WaitFor("PROGRAM-ENDED")) << tmux_.Screen();
  EXPECT_NE(tmux_.Screen().find("Configuration File Not Found"), std::string::npos) << tmux_.Screen();
  EXPECT_NE(ReadText(Found(Dir(), "Tarvelin.log")).find("ERROR 1 - Configuration File not found\r\n"), std::string::npos);
}

TEST_F(TmuxMenuTest, SlashCOpensTheEditorThenMakesOneUnattendedRun) {
  bool posted = PostRequest();
#ifdef TARVELIN_MSG_BINARY
  ASSERT_TRUE(posted) << "tarvelin-msg could not build the board";
#endif
  StartProgram("/c", "Enter data and press F10 to complete input");
  FillInForm();
  ASSERT_TRUE(WaitForFile(Dir() / "ended")) << tmux_.Screen();
  EXPECT_EQ(ReadText(Dir() / "ended"), "exit=0 tty=same\n");
  EXPECT_EQ(CrLfLines(ReadText(Found(Dir(), "Tarvelin.cfg"))), FormSettings());
  ASSERT_TRUE(tmux_.WaitFor("PROGRAM-ENDED")) << tmux_.Screen();
  const std::string screen = tmux_.Screen();
  EXPECT_NE(screen.find("Finished"), std::string::npos) << "the run's lines stay on the terminal\n" << screen;
  EXPECT_EQ(screen.find("Finished....."), std::string::npos) << "an unattended run, not the menu's\n" << screen;
  if (posted) {
    EXPECT_NE(ReadText(Found(Dir(), "Tarvelin.log")).find("Message Number: 1\r\n"), std::string::npos);
  }
}

// Home and End arrive as "ESC [ 1 ~" and "ESC [ 4 ~", which the
// xterm-256color entry does not list: they move the highlight and run
// nothing (Home once ran "1", Send Fax; End "4", Quit).
TEST_F(TmuxMenuTest, HomeAndEndAsRawSequencesOnlyMoveTheHighlight) {
  StartProgram();  // no Tarvelin.cfg: a Send Fax would end with exit code 1
  tmux_.Bytes("\x1b[1~");
  tmux_.Bytes("\x1b[4~");
  tmux_.Keys("Enter");  // End put the highlight on Quit
  ASSERT_TRUE(WaitForFile(Dir() / "ended")) << tmux_.Screen();
  EXPECT_EQ(ReadText(Dir() / "ended"), "exit=0 tty=same\n");
}

// Under vt100 F10 arrives as "ESC [ 2 1 ~", which that entry does not list.
TEST_F(TmuxMenuTest, F10AsARawSequenceCompletesTheForm) {
  StartProgram("", "4   Quit", {.term = "vt100"});
  tmux_.Keys("2");
  ASSERT_TRUE(tmux_.WaitFor("Enter data and press F10 to complete input")) << tmux_.Screen();
  tmux_.Text("Jo Sysop");
  tmux_.Bytes("\x1b[21~");
  ASSERT_TRUE(tmux_.WaitFor("4   Quit")) << tmux_.Screen();
  tmux_.Keys("4");
  ASSERT_TRUE(WaitForFile(Dir() / "ended")) << tmux_.Screen();
  EXPECT_EQ(ReadText(Dir() / "ended"), "exit=0 tty=same\n");
  const std::vector<std::string> settings = CrLfLines(ReadText(Found(Dir(), "Tarvelin.cfg")));
  ASSERT_FALSE(settings.empty());
  EXPECT_EQ(settings[0], "Jo Sysop");
}

TEST_F(TmuxMenuTest, RunsOnA24RowTerminal) {
  StartProgram("", "4   Quit", {.rows = 24});
  const std::string menu = tmux_.Screen();
  for (const char* item : {"v. 2.5", "1   Send Fax", "4   Quit"}) EXPECT_NE(menu.find(item), std::string::npos) << menu;
  tmux_.Keys("3");
  ASSERT_TRUE(tmux_.WaitFor("Press ESC to Exit")) << tmux_.Screen();
  tmux_.Keys("Escape");
  ASSERT_TRUE(tmux_.WaitFor("4   Quit")) << tmux_.Screen();
  tmux_.Keys("4");
  ASSERT_TRUE(WaitForFile(Dir() / "ended")) << tmux_.Screen();
  EXPECT_EQ(ReadText(Dir() / "ended"), "exit=0 tty=same\n");
}

// Each stop signal, from the keyboard or from kill, gives the terminal back
// as it was and ends with 128 + the signal number.
TEST_F(TmuxMenuTest, StopSignalsRestoreTheTerminalAndEndWith128PlusTheSignal) {
  struct Case {
    const char* name;
    const char* key;  // sent from the keyboard, or else
    int signal;       // sent with kill
  };
  const Case cases[] = {{"Ctrl-C", "C-c", SIGINT}, {"Ctrl-\\", "C-\\\\", SIGQUIT},
                        {"SIGTERM", nullptr, SIGTERM}, {"SIGHUP", nullptr, SIGHUP}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(Dir() / "ended");
    fs::remove(Dir() / "pid");
    tmux_.Renew();
    StartProgram();
    ASSERT_TRUE(WaitForFile(Dir() / "pid"));
    if (c.key) {
      tmux_.Keys(c.key);
    } else {
      const pid_t pid = std::stoi(ReadText(Dir() / "pid"));
      ASSERT_EQ(kill(pid, c.signal), 0);
    }
    ASSERT_TRUE(WaitForFile(Dir() / "ended")) << tmux_.Screen();
    EXPECT_EQ(ReadText(Dir() / "ended"), "exit=" + std::to_string(128 + c.signal) + " tty=same\n");
    ASSERT_TRUE(tmux_.WaitFor("PROGRAM-ENDED")) << tmux_.Screen();
    EXPECT_EQ(tmux_.Modes(), tmux_.UntouchedModes());
    EXPECT_EQ(tmux_.Screen().find("4   Quit"), std::string::npos) << "the menu is gone\n" << tmux_.Screen();
  }
}

// The trimmed lines of a screen.
std::vector<std::string> ScreenLines(const std::string& screen) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < screen.size()) {
    std::size_t end = screen.find('\n', start);
    if (end == std::string::npos) end = screen.size();
    std::string line = screen.substr(start, end - start);
    line.erase(0, line.find_first_not_of(' '));
    line.erase(line.find_last_not_of(' ') + 1);
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// A fatal error of a Send Fax ends the program; the run's messages stay on
// the terminal one per line, in the order the run wrote them.
TEST_F(TmuxMenuTest, FatalErrorOfASendFaxKeepsEveryMessageInOrder) {
  struct Case {
    const char* checkMethod;
    int exitCode;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"PREFIX", 30, {"Tarvelin", "v. 2.5", "1", "Making RARED.BAT. . .", "Prefix.lst missing"}},
      // Checked before the area is touched: no message number, no batch step.
      {"BOGUS", 31, {"Tarvelin", "v. 2.5", "ERROR in Configuration File", "Check chosen format for CHECKING"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.checkMethod);
    fs::remove(Dir() / "ended");
    fs::remove_all(Dir() / "msgbase");
    fs::create_directory(Dir() / "msgbase");
    if (!PostRequest()) GTEST_SKIP() << "needs tarvelin-msg to build the board";
    tv::testing::FaxRunSettings settings;
    settings.msgBaseId = "H001" + (Dir() / "msgbase").string() + "/";
    settings.checkMethod = c.checkMethod;
    tv::testing::WriteConfig(settings);
    tmux_.Renew();
    StartProgram();
    tmux_.Keys("1");
    ASSERT_TRUE(WaitForFile(Dir() / "ended")) << tmux_.Screen();
    EXPECT_EQ(ReadText(Dir() / "ended"), "exit=" + std::to_string(c.exitCode) + " tty=same\n");
    ASSERT_TRUE(tmux_.WaitFor("PROGRAM-ENDED")) << tmux_.Screen();
    const std::vector<std::string> shown = ScreenLines(tmux_.Screen());
    auto from = shown.begin();
    for (const std::string& line : c.lines) {
      const auto found = std::find(from, shown.end(), line);
      ASSERT_NE(found, shown.end()) << "\"" << line << "\" as a line of its own, after the ones before it\n"
                                    << tmux_.Screen();
      from = found + 1;
    }
  }
}

// A 60-character area line in the 40-character box: it scrolls, and an edit
// at its end keeps the rest.
TEST_F(TmuxMenuTest, TheFormKeepsAndEditsAValueLongerThanItsBox) {
  const std::string area = "J/srv/bbs/messagebases/jam/areas/fax-requests-from-callers";
  ASSERT_EQ(area.size(), 58u);
  WriteText(Dir() / "Tarvelin.cfg", "\r\n\r\n\r\n\r\n" + area + "01\r\n");
  StartProgram("/c", "Enter data and press F10 to complete input");
  tmux_.Keys("Tab Tab Tab Tab End");
  ASSERT_TRUE(tmux_.WaitFor("fax-requests-from-callers01")) << "the end of the value is in the box\n" << tmux_.Screen();
  tmux_.Keys("BSpace F10");
  ASSERT_TRUE(WaitForFile(Dir() / "ended")) << tmux_.Screen();
  const std::vector<std::string> settings = CrLfLines(ReadText(Found(Dir(), "Tarvelin.cfg")));
  ASSERT_GE(settings.size(), 5u);
  EXPECT_EQ(settings[4], area + "0");
}

}  // namespace
