#include "faxrun/recipient_vetting.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "common/activity_log.h"
#include "common/exit_codes.h"
#include "common/run_exit.h"
#include "common/text_helpers.h"
#include "config/config_check.h"
#include "common/dos_text_file.h"
#include "platform/dos_dir.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "ui/screen.h"

namespace tv::faxrun {

using common::TextReader;
namespace {

constexpr std::string_view kLocalMask = "XXX-XXXX";
constexpr std::string_view kLongDistanceMask = "X-XXX-XXX-XXXX";
constexpr std::string_view kTollFreeMark = "1-800-";
constexpr std::string_view kDialChars = "0123456789-+().";
constexpr std::string_view kNumberStarts = "0123456789+(";
constexpr std::size_t kMaxNumberLength = 40;

enum class CheckMethod { Default, Limited, Prefix, Unknown };

CheckMethod MethodOf(std::string_view text) {
  if (text == "DEFAULT") return CheckMethod::Default;
  if (text == "LIMITED") return CheckMethod::Limited;
  if (text == "PREFIX") return CheckMethod::Prefix;
  return CheckMethod::Unknown;
}

// A list file's lines, each prepared for comparison as its list wants, in
// sorted order. A run vets every request against the same lists, so each
// is read once and read again only when the file changes.
struct LoadedList {
  std::optional<platform::FileVersion> version;
  std::vector<std::string> lines;
};

using PrepareLine = std::string (*)(std::string_view);

// The prepared lines of the list; nullptr, with the error, when it cannot
// be opened. Every line is read; at least one, so an empty file holds one
// empty line.
const std::vector<std::string>* ListLines(const char* listName, PrepareLine prepare, platform::DosError& error) {
  static std::map<std::string, LoadedList, std::less<>> loaded;
  LoadedList& list = loaded[listName];
  const std::optional<platform::FileVersion> version = platform::FileVersionOf(listName);
  if (version && list.version == version) return &list.lines;
  list = {};
  TextReader reader;
  error = reader.Open(listName);
  if (error != platform::kOk) return nullptr;
  do {
    list.lines.push_back(prepare(reader.ReadLine()));
  } while (!reader.AtEnd());
  reader.Close();
  std::sort(list.lines.begin(), list.lines.end());
  // A list written a moment ago is read again next time: a second write in
  // the same tick of the file system clock would not change its version.
  if (version && platform::LaterWritesWouldShow(*version)) list.version = version;
  return &list.lines;
}

bool Holds(const std::vector<std::string>& lines, std::string_view wanted) {
  return std::binary_search(lines.begin(), lines.end(), wanted, std::less<>());
}

std::string TrimmedBoth(std::string_view line) { return common::TrimBoth(line); }
std::string TrimmedRight(std::string_view line) { return common::TrimRight(line); }
std::string UpperCased(std::string_view line) { return common::UpperCase(line); }

// How the run stops when a list file is missing: `cursorText` at the
// cursor (skipped when empty), then StopRun with the rest.
struct MissingListStop {
  int exitCode;
  std::string_view screenText;
  int row;
  std::string_view logLine;
  std::string_view cursorText;
};

struct ListFile {
  const char* name;
  PrepareLine prepare;
  MissingListStop missing;
};

const ListFile kSecureList{kSecureListName, UpperCased,
                           {common::kExitSecureMissing, "Security names list (Secure.lst) missing", common::kMessageRow,
                            " Error 28 - Secure.lst not found      ", ""}};
const ListFile kBarredList{kBarredListName, TrimmedRight,
                           {common::kExitBarredMissing, "List of Bad Phone numbers (numbers.bad) missing", common::kMessageRow,
                            " Error 29 - Numbers.bad not found      ", ""}};
const ListFile kLimitedList{kLimitedListName, TrimmedBoth,
                            {common::kExitLimitedMissing, " Limited.lst File Missing ", common::kLowerMessageRow,
                             "** Error 31 - LIMITED.LST file Missing", ""}};
const ListFile kPrefixList{kPrefixListName, TrimmedBoth,
                           {common::kExitPrefixMissing, "", 0, " Error 30 - Prefix.lst file Missing ", "Prefix.lst missing"}};

// Why a list file that is there cannot be read.
std::string UnreadableCause(const char* listName, platform::DosError error) {
  const std::vector<platform::DirEntry> found = platform::FindFiles(listName, platform::kAttrDirectory);
  if (!found.empty() && (found.front().attributes & platform::kAttrDirectory) != 0) return "it is a directory";
  return common::IoErrorText(error);
}

// The prepared lines of the list. A list that cannot be read stops the run
// as a missing one does; when it is there, the log says first why it cannot
// be read.
const std::vector<std::string>& ReadableListLines(const ListFile& list) {
  platform::DosError error = platform::kOk;
  if (const std::vector<std::string>* lines = ListLines(list.name, list.prepare, error)) return *lines;
  const bool absent = error == platform::kFileNotFound || error == platform::kPathNotFound;
  if (!absent && common::TheLog().IsOpen())
    common::TheLog().AppendLine(std::string(list.name) + " cannot be read: " + UnreadableCause(list.name, error));
  const MissingListStop& stop = list.missing;
  if (!stop.cursorText.empty()) ui::TheScreen().WriteLineAtCursor(stop.cursorText, ui::MessageColour(), 0);
  common::StopRun(stop.exitCode, stop.screenText, stop.row, stop.logLine);
}

VetVerdict VetByLimitedList(std::string_view number) {
  const std::vector<std::string>& numbers = ReadableListLines(kLimitedList);
  if (!IsDialableNumber(number)) return VetVerdict::BadFormat;
  return Holds(numbers, number) ? VetVerdict::Accepted : VetVerdict::Refused;
}

VetVerdict VetByPrefixList(std::string_view number) {
  const std::vector<std::string>& prefixes = ReadableListLines(kPrefixList);
  if (!IsDialableNumber(number)) return VetVerdict::BadFormat;
  // A prefix longer than the number never matches; an empty one matches
  // every number.
  bool listed = false;
  for (std::size_t length = 0; length <= number.size() && !listed; ++length)
    listed = Holds(prefixes, number.substr(0, length));
  return listed ? VetVerdict::Accepted : VetVerdict::Refused;
}

VetVerdict VetByNumberShape(std::string_view number, std::string_view senderName) {
  if (!IsDialableNumber(number)) return VetVerdict::BadFormat;
  const std::string mask = NumberMask(number);
  if (mask == kLocalMask || number.find(kTollFreeMark) != std::string_view::npos)
    return IsBarredNumber(number) == 1 ? VetVerdict::Refused : VetVerdict::Accepted;
  if (mask == kLongDistanceMask) {
    if (IsBarredNumber(number) == 1) return VetVerdict::Refused;
    return IsSecureSender(senderName) == 0 ? VetVerdict::Accepted : VetVerdict::NotAuthorised;
  }
  return VetVerdict::BadFormat;
}

// When the bad-message directory is the work directory, however it is spelt
// or linked, the file stays where it is: copying it and erasing the source
// would lose it.
std::string DirOrCurrent(const std::string& dir) { return dir.empty() ? std::string(".") : dir; }

// A bad directory that is the work directory keeps its rejected files where
// they are.
bool BadMessagesStayInWorkDir(const config::FaxConfig& cfg) {
  return platform::NameTheSameFile(DirOrCurrent(cfg.WorkDir), DirOrCurrent(cfg.BadMsgDir));
}

bool IsChosen(const std::vector<std::string>& chosen, std::string_view name) {
  const std::string wanted = common::UpperCase(name);
  for (const std::string& c : chosen)
    if (common::UpperCase(c) == wanted) return true;
  return false;
}

// "17.txt" -> "17" and ".txt"; a name without a number before its dot gets
// "-1", "-2", ... before the extension.
std::pair<std::string, std::string> StemAndExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {std::string(name), ""};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot))};
}

bool IsNumber(std::string_view text) {
  return !text.empty() && text.size() < 10 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::string NumberMask(std::string_view number) {
  std::string mask(number);
  for (char digit = '0'; digit <= '9'; ++digit) mask = common::ReplaceChar(mask, std::string(1, digit), "X");
  return mask;
}

bool HasOnlyDialChars(std::string_view number) { return number.find_first_not_of(kDialChars) == std::string_view::npos; }

bool IsDialableNumber(std::string_view number) {
  if (number.empty() || number.size() > kMaxNumberLength || !HasOnlyDialChars(number)) return false;
  return kNumberStarts.find(number[0]) != std::string_view::npos;
}

std::string FreeBadMessageName(const config::FaxConfig& cfg, std::string_view fileName,
                               const std::vector<std::string>& chosen) {
  if (BadMessagesStayInWorkDir(cfg)) return std::string(fileName);
  const auto [stem, extension] = StemAndExtension(fileName);
  std::string name(fileName);
  for (long k = 1; platform::NameIsTaken(cfg.BadMsgDir + name) || IsChosen(chosen, name); ++k)
    name = IsNumber(stem) ? std::to_string(std::stol(stem) + k) + extension : stem + "-" + std::to_string(k) + extension;
  return name;
}

namespace {

// A rename moves the file whole in one step. Its failure is no error of the
// run (the move is then copied), so it leaves the pending result as it was.
bool RenamedInOneStep(const std::string& from, const std::string& to) {
  const platform::IoResultScope checked(platform::IoResultScope::Earlier::Kept);
  return platform::RenameFile(from, to) == platform::kOk;
}

}  // namespace

void MoveToBadMessages(const config::FaxConfig& cfg, std::string_view fileName, std::string_view badName) {
  if (BadMessagesStayInWorkDir(cfg)) return;
  const std::string from = cfg.WorkDir + std::string(fileName);
  const std::string to = cfg.BadMsgDir + std::string(badName);
  // Across file systems, or over a copy that an interrupted move left, the
  // file is copied, then erased.
  if (RenamedInOneStep(from, to)) return;
  if (common::CopyFileTo(from, to) == 0) common::DeleteFileIfPresent(from);
}

int IsSecureSender(std::string_view senderName) {
  return Holds(ReadableListLines(kSecureList), common::UpperCase(senderName)) ? 0 : -1;
}

int IsBarredNumber(std::string_view number) { return Holds(ReadableListLines(kBarredList), number) ? 1 : 0; }

std::vector<std::string> ListsOfMethod(std::string_view checkMethod) {
  switch (MethodOf(checkMethod)) {
    case CheckMethod::Limited:
      return {kLimitedListName};
    case CheckMethod::Prefix:
      return {kPrefixListName};
    case CheckMethod::Default:
      return {kBarredListName, kSecureListName};
    case CheckMethod::Unknown:
      break;
  }
  return {};
}

std::optional<std::string> ListFileFault(const std::string& listName) {
  TextReader reader;
  const platform::DosError error = reader.Open(listName);
  if (error == platform::kOk) {
    reader.Close();
    return std::nullopt;
  }
  if (error == platform::kFileNotFound || error == platform::kPathNotFound) return "missing";
  return "cannot be read: " + UnreadableCause(listName.c_str(), error);
}

VetVerdict VetRequest(const config::FaxConfig& cfg, std::string_view number, std::string_view senderName) {
  switch (MethodOf(cfg.CheckMethod)) {
    case CheckMethod::Limited:
      return VetByLimitedList(number);
    case CheckMethod::Prefix:
      return VetByPrefixList(number);
    case CheckMethod::Default:
      return VetByNumberShape(number, senderName);
    case CheckMethod::Unknown:
      break;
  }
  config::StopOnUnknownCheckMethod();
}

void LogRejection(const config::FaxConfig& cfg, VetVerdict verdict, std::string_view senderName,
                  std::string_view number, std::string_view fileName, std::string_view badName) {
  const std::string name = common::OnOneLine(senderName), nr = common::OnOneLine(number);
  const std::string file = common::OnOneLine(fileName);
  std::vector<std::string> lines;
  switch (verdict) {
    case VetVerdict::Accepted:
      return;
    case VetVerdict::NotAuthorised:
      lines = {name + " not authorized to send to " + nr};
      break;
    case VetVerdict::Refused:
      lines = {name + " attempted to send message to " + nr};
      break;
    case VetVerdict::BadFormat:
      lines = {name + " attempted to send message #" + file, "       with bad format of " + nr};
      break;
  }
  const std::string renamed = badName == fileName ? "" : " as " + common::OnOneLine(badName);
  lines.push_back("     " + file + " moved to " + cfg.BadMsgDir + renamed);
  common::TheLog().AppendLines(lines);
}

}  // namespace tv::faxrun
