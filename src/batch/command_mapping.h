// From the DOS words of a batch line to a Linux program and its arguments.
//
// Program: a name with a directory ("\" or "/", or a drive) goes through the
// DOS path mapping of Tarvelin's own files; a bare name is looked up along
// PATH without regard to letter case (empty entries, which would mean the
// current directory, are skipped). Either way a trailing .EXE, .COM or .BAT
// may be left off.
//
// Arguments: one holding "\" or a drive prefix is a DOS path and becomes the
// Linux path (relative ones taken from Tarvelin's directory, as the
// configured directories are); a switch ("/" and one letter) passes
// unchanged; a Linux path or a bare name naming an existing file (a bare
// name: of the work directory) in another letter case becomes that file's
// name; every other argument (a fax number, a new file) passes unchanged.
//
// DEL targets: DOS and Linux paths are resolved as Tarvelin resolves its
// directories; a bare name is a file of the work directory.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tv::batch {

class ProgramFinder {
 public:
  // The host path of the program, or nothing when there is none.
  std::optional<std::string> Find(std::string_view dosName);

 private:
  std::map<std::string, std::optional<std::string>> found_;  // by the name as written
};

// `hostWorkDir` is the directory the command runs in (a host path).
std::string MapArgument(std::string_view argument, const std::string& hostWorkDir);

// The host path of a DOS path with a directory, made absolute from the
// current directory; a bare name is taken in `hostWorkDir`.
std::string MapFileName(std::string_view dosName, const std::string& hostWorkDir);

// The work directory of the configuration as an absolute host path.
std::string HostDirectory(std::string_view dosDir);

}  // namespace tv::batch
