// The program entry: start-up, the command line, and the one place that ends
// the process with an exit code.
#pragma once

namespace tv::shell {

int RunProgram(int argc, char** argv);

}  // namespace tv::shell
