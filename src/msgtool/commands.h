// The commands of tarvelin-msg. Each parses its own arguments (those after
// the command name), prints its result on `out` and returns the exit code;
// a failure throws ToolError.
#pragma once
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "msgtool/display_text.h"

namespace tv::msgtool {

struct ToolStreams {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  Charset charset = Charset::Board;  // how message bytes are shown on `out`
  bool inputIsTerminal = false;      // `in` is a terminal (post then prompts)
};

using Arguments = std::vector<std::string>;

int RunCreate(const Arguments& args, ToolStreams& io);
int RunPost(const Arguments& args, ToolStreams& io);
int RunList(const Arguments& args, ToolStreams& io);
int RunRead(const Arguments& args, ToolStreams& io);
int RunDelete(const Arguments& args, ToolStreams& io);
int RunCheck(const Arguments& args, ToolStreams& io);

}  // namespace tv::msgtool
