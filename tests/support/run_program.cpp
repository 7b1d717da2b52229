/*
 * Starts programs with posix_spawn and turns their wait status into an exit code. RunProgram sends
 * the two output streams to temporary files, waits, and then reads the files, so a program with
 * much output can't block on a full pipe. StartProgram and WaitForProgram split the same path in
 * two, for tests that act while the program runs.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <string_view>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

extern char** environ;

namespace tv::testing {
namespace {

// The process id keeps test programs that run at the same time apart. Within one process the names
// repeat, so RunProgram calls must not overlap there.
std::filesystem::path CaptureFile(const char* stream) {
  return std::filesystem::temp_directory_path() /
         ("tarvelin-run-" + std::to_string(getpid()) + "." + stream);
}

// Spawns the program with standard input from /dev/null and its two output
// streams into the files given; `environment` ("NAME=value") is added to
// this process's own.
pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments, const std::string& outFile,
            const std::string& errFile, const std::vector<std::string>& environment) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // One shared descriptor has one file offset. Opening the file twice would let the two streams
  // overwrite each other.
  if (errFile == outFile)
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of `words`, which must not change from here until the spawn.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  std::vector<std::string> settings(environment);
  std::vector<char*> envp;
  for (std::string& setting : settings) envp.push_back(setting.data());
  // A name given replaces this process's own: shells take the last of two.
  const auto given = [&settings](const char* entry) {
    // For the entry "PATH=/bin" the name is "PATH". The setting "PATH=/x" replaces it, while
    // "PATHS=1" does not, having an S where the equals sign must be.
    const std::string_view name(entry, std::strcspn(entry, "="));
    for (const std::string& setting : settings)
      if (setting.size() > name.size() && setting.compare(0, name.size(), name) == 0 && setting[name.size()] == '=')
        return true;
    return false;
  };
  for (char** e = environ; *e; ++e)
    if (!given(*e)) envp.push_back(*e);
  envp.push_back(nullptr);

  pid_t pid = 0;
  // posix_spawn does not search PATH, so `program` must be a path.
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

}  // namespace

pid_t StartProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& outFile) {
  return Spawn(program, arguments, outFile, outFile, {});
}

int WaitForProgram(pid_t pid) {
  // Passed on to waitpid, -1 would wait for any child of this process.
  if (pid < 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // A program ended by a signal has no exit code and gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment) {
  const std::filesystem::path outFile = CaptureFile("out"), errFile = CaptureFile("err");
  ProgramRun run;
  run.exitCode = WaitForProgram(Spawn(program, arguments, outFile, errFile, environment));
  run.out = ReadText(outFile);
  run.err = ReadText(errFile);
  std::filesystem::remove(outFile);
  std::filesystem::remove(errFile);
  return run;
}

int RunUnattended() {
  const ProgramRun run = RunProgram(TARVELIN_BINARY, {"/A"});
  EXPECT_NE(run.exitCode, -1) << run.err;
  return run.exitCode;
}

}  // namespace tv::testing
