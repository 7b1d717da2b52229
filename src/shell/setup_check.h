// tarvelin --check: whether a fax run and tarvelin-batch could work in the
// current directory, judged without changing anything (no log line, no
// lock, no file created; the area is only read, by the check tarvelin-msg
// check runs). Every fault is one line:
//
//   Tarvelin.cfg        missing; each line ConfigFaults finds (the rules a
//                       run stops at)
//   lines 6 to 8        the directory missing or not writable (empty: this
//                       directory, which also takes Tarvelin.log)
//   line 5              type letter, designation, missing or unwritable
//                       directory, and each problem of the area's check
//   the list files      each one the checking method reads, missing or
//                       unreadable
//   lines 9 and 11      the program not found the way tarvelin-batch finds it
//   Tarvelin.ini        its first bad line, as tarvelin-batch would refuse it;
//                       the reply area: letter, designation, the fax area
//                       itself, a missing directory, the area's own check
#pragma once
#include <string>
#include <vector>

namespace tv::shell {

// The faults, one line each, in the order above; empty when all is well.
std::vector<std::string> SetupFaults();

// Prints the faults and a closing line to standard output; 0 when there
// were none, kExitSetupFaulty otherwise.
int RunSetupCheck();

}  // namespace tv::shell
