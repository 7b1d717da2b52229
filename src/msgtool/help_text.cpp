/*
 * Holds the help texts as constants and joins them on request: a usage text, then the shared
 * explanation of AREA, then the shared exit codes. The commands print CommandHelp for their own
 * name, and the dispatcher uses both functions for its help word. The texts are plain literals
 * tied to nothing in the code, so a changed option, limit or exit code has to be changed here by
 * hand as well.
 */
#include "msgtool/help_text.h"

namespace tv::msgtool {
namespace {

// Shared by every help text, so the area syntax is described once. The Ezycom example is quoted
// because its number is padded with spaces to four characters, which a shell would otherwise split
// into separate arguments. Areas are grouped by hundreds: area 100 lies in AREA1, area 101 in
// AREA2.
constexpr std::string_view kAreaHelp =
    "AREA is written as on line 5 of Tarvelin.cfg: a type letter and the format's\n"
    "own designation. Type letters: H Hudson, S Squish, F Fido, E Ezycom, J JAM;\n"
    "a type this build does not have is refused as a bad area text.\n"
    "  H001/srv/bbs/    Hudson board 001 to 200 of the base in /srv/bbs/\n"
    "  \"E   1/srv/ezy/\" Ezycom area number in four characters; areas 1-100 keep\n"
    "                   their files in /srv/ezy/AREA1/, 101-200 in AREA2, ...\n"
    "  F/srv/fido/      Fido *.MSG files in /srv/fido/\n"
    "  S/srv/sq/fax     Squish files fax.sqd, fax.sqi in /srv/sq/\n"
    "  J/srv/jam/fax    JAM files fax.jhr, fax.jdt, fax.jdx, fax.jlr in /srv/jam/\n";

// Ends with an empty line, as each usage text does, because the area help is appended directly
// after it. The command list repeats the names in the dispatcher's table, so a new command needs
// an entry in both.
constexpr std::string_view kToolHelp =
    "Usage: tarvelin-msg COMMAND AREA [ARGUMENTS]\n"
    "\n"
    "Shows and changes the messages of one message area, the way the board and\n"
    "Tarvelin see them.\n"
    "\n"
    "Commands:\n"
    "  create AREA       create an empty area\n"
    "  post AREA ...     save one message (text from a file or standard input)\n"
    "  list AREA         one line per message\n"
    "  read AREA N       header and text of message N\n"
    "  delete AREA N     delete message N\n"
    "  check AREA        report what does not hold in the area's files\n"
    "  help [COMMAND]    this text, or the help of a command\n"
    "  --version         the version\n"
    "\n"
    "'tarvelin-msg COMMAND --help' describes each command.\n"
    "\n";

// Starts with an empty line because the area help before it ends without one. Scripts may depend
// on these numbers, which must agree with the kExit constants that the commands return or pass to
// Fail.
constexpr std::string_view kExitHelp =
    "\n"
    "Exit codes: 0 done; 1 the operation failed; 2 bad command line;\n"
    "3 bad area text; 4 the area cannot be opened; 5 no such message;\n"
    "6 check found a fault.\n"
    "\n"
    "See tarvelin-msg(1).\n";

// The option names must match kOptions in the create command. A missing option is passed on as 0,
// which is why 0 is described as the default; values above 65535 are refused there as a usage
// error.
constexpr std::string_view kCreateHelp =
    "Usage: tarvelin-msg create AREA [--max-messages N] [--keep-days N]\n"
    "\n"
    "Creates an empty area. An area that already holds messages is never\n"
    "replaced. The area's directory must exist (for Ezycom also its AREAn\n"
    "subdirectory); create does not make directories, and a create that fails\n"
    "removes the files it made. --max-messages and --keep-days set the limits\n"
    "of formats that keep them (0, the default, is no limit); other formats\n"
    "ignore them.\n"
    "\n";

// The only usage text with required options besides the operand; brackets mark what may be left
// out, and the bars between --local, --echo and --net mark a choice of one.
constexpr std::string_view kPostHelp =
    "Usage: tarvelin-msg post AREA --from NAME --to NAME --subject TEXT\n"
    "                         [--date MM-DD-YY] [--time HH:MM]\n"
    "                         [--local | --echo | --net] [--orig ADDR] [--dest ADDR]\n"
    "                         [--file FILE]\n"
    "\n"
    "Saves one message and prints its number. The text is read from FILE, or\n"
    "from standard input when --file is missing or FILE is \"-\"; LF and CR LF\n"
    "line ends are stored as CR, all other bytes as they are (the board's\n"
    "character set). Without --date and --time the message gets the current\n"
    "date and time. Names are at most 35 characters.\n"
    "\n"
    "  --local   local mail (the default)\n"
    "  --echo    echo mail, marked for export to the network\n"
    "  --net     net mail, marked for export to the network\n"
    "  --orig, --dest   network addresses written in full, ZONE:NET/NODE[.POINT]\n"
    "\n"
    "For a fax request the recipient is the person the fax is for and the\n"
    "subject holds the fax number, \" / \" and the fax's own subject.\n"
    "\n";

// No brackets appear because list takes a single operand and accepts no option but the help ones.
constexpr std::string_view kListHelp =
    "Usage: tarvelin-msg list AREA\n"
    "\n"
    "Prints one line per message: number, date, time, sender, recipient,\n"
    "subject and the attributes that are set.\n"
    "\n";

// The UTF-8 remark holds only when standard output is a terminal; sent to a file or a pipe, bytes
// from 128 up stay in the board's character set.
constexpr std::string_view kReadHelp =
    "Usage: tarvelin-msg read AREA N [--width W]\n"
    "\n"
    "Prints the header of message N and its text, wrapped at W characters (78\n"
    "unless given, at most 255) the way Tarvelin reads it. Control bytes are\n"
    "shown as ^A and so on, so a control line reads ^AINTL 1:2/3 4:5/6.\n"
    "On a UTF-8 terminal the bytes from 128 up are shown as the PC (code page\n"
    "437) characters they stand for.\n"
    "\n";

// Exit code 5 thus covers both a number that was never found and a message still present but
// marked deleted; delete fails with kExitNoMessage in either case.
constexpr std::string_view kDeleteHelp =
    "Usage: tarvelin-msg delete AREA N\n"
    "\n"
    "Deletes message N. A message that is already deleted (Ezycom keeps deleted\n"
    "messages, marked) is reported with exit code 5.\n"
    "\n";

// Only faults decide the exit code: an area with three notes and no fault is called sound and
// exits 0, while a single fault is enough for 6.
constexpr std::string_view kCheckHelp =
    "Usage: tarvelin-msg check AREA\n"
    "\n"
    "Reads the area's files without changing them and prints, with the file and\n"
    "byte offset, each thing that does not hold: counters, record counts, links\n"
    "and text ranges, as the format keeps them. Lines marked \"note:\" are habits\n"
    "of other software that every reader handles, or a change that the next open\n"
    "finishes; they leave the area sound. Exits 0 for a sound area, 6 when a\n"
    "fault makes reading or writing go wrong.\n"
    "\n";

// Builds a new string on each call; the explicit conversions are needed because string views
// cannot be joined with + directly.
std::string WithAreaAndExits(std::string_view text) {
  return std::string(text) + std::string(kAreaHelp) + std::string(kExitHelp);
}

}  // namespace

std::string ToolHelp() { return WithAreaAndExits(kToolHelp); }

// The names must be spelled as in the dispatcher's table. The empty result for any other name is a
// signal: the dispatcher turns it into an unknown command error, so a command left out here would
// run but have no help.
std::string CommandHelp(std::string_view command) {
  if (command == "create") return WithAreaAndExits(kCreateHelp);
  if (command == "post") return WithAreaAndExits(kPostHelp);
  if (command == "list") return WithAreaAndExits(kListHelp);
  if (command == "read") return WithAreaAndExits(kReadHelp);
  if (command == "delete") return WithAreaAndExits(kDeleteHelp);
  if (command == "check") return WithAreaAndExits(kCheckHelp);
  return {};
}

}  // namespace tv::msgtool
