#include "faxrun/recipient_vetting.h"

#include "common/activity_log.h"
#include "common/run_exit.h"
#include "common/text_helpers.h"
#include "common/dos_text_file.h"
#include "platform/dos_path.h"
#include "ui/screen.h"

namespace tv::faxrun {

using common::TextReader;
using common::TextWriter;
namespace {

constexpr int kExitSecureMissing = 28;
constexpr int kExitBarredMissing = 29;
constexpr int kExitPrefixMissing = 30;
constexpr int kExitLimitedMissing = 31;  // also an unknown checking method
constexpr int kListMessageRow = 8;
constexpr int kMethodMessageRow = 10;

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

// Reads lines up to the first one that matches or up to the last one; at
// least one line is read, so an empty file counts as one empty line.
template <typename Match>
bool ListHolds(TextReader& list, Match matches) {
  bool found = false;
  do {
    found = matches(list.ReadLine());
  } while (!found && !list.AtEnd());
  list.Close();
  return found;
}

template <typename Match>
bool ExistingListHolds(const char* listName, Match matches) {
  TextReader list;
  const platform::DosError error = list.Open(listName);
  if (error != platform::kOk) common::StopOnIoError(error, listName);
  return ListHolds(list, matches);
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

VetVerdict VetByLimitedList(std::string_view number) {
  if (!common::PathExists(kLimitedListName))
    common::StopRun(kExitLimitedMissing, " Limited.lst File Missing ", kMethodMessageRow,
                    "** Error 31 - LIMITED.LST file Missing");
  if (!IsDialableNumber(number)) return VetVerdict::BadFormat;
  const bool listed =
      ExistingListHolds(kLimitedListName, [&](std::string_view line) { return common::TrimBoth(line) == number; });
  return listed ? VetVerdict::Accepted : VetVerdict::Refused;
}

VetVerdict VetByPrefixList(std::string_view number) {
  if (!common::PathExists(kPrefixListName)) {
    ui::TheScreen().WriteLineAtCursor("Prefix.lst missing", ui::MessageColour(), 0);
    common::StopRun(kExitPrefixMissing, "", 0, " Error 30 - Prefix.lst file Missing ");
  }
  if (!IsDialableNumber(number)) return VetVerdict::BadFormat;
  // A prefix longer than the number never matches; an empty one matches all.
  const bool listed = ExistingListHolds(
      kPrefixListName, [&](std::string_view line) { return StartsWith(number, common::TrimBoth(line)); });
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
bool BadMessagesStayInWorkDir(const config::FaxConfig& cfg, std::string_view fileName) {
  return platform::NameTheSameFile(cfg.WorkDir + std::string(fileName), cfg.BadMsgDir + std::string(fileName));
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
  if (number.size() > kMaxNumberLength || !HasOnlyDialChars(number)) return false;
  return number.empty() || kNumberStarts.find(number[0]) != std::string_view::npos;
}

std::string FreeBadMessageName(const config::FaxConfig& cfg, std::string_view fileName,
                               const std::vector<std::string>& chosen) {
  if (BadMessagesStayInWorkDir(cfg, fileName)) return std::string(fileName);
  const auto [stem, extension] = StemAndExtension(fileName);
  std::string name(fileName);
  for (long k = 1; common::PathExists(cfg.BadMsgDir + name) || IsChosen(chosen, name); ++k)
    name = IsNumber(stem) ? std::to_string(std::stol(stem) + k) + extension : stem + "-" + std::to_string(k) + extension;
  return name;
}

void MoveToBadMessages(const config::FaxConfig& cfg, std::string_view fileName, std::string_view badName) {
  if (BadMessagesStayInWorkDir(cfg, fileName)) return;
  const std::string from = cfg.WorkDir + std::string(fileName);
  if (common::CopyFileTo(from, cfg.BadMsgDir + std::string(badName)) == 0) common::DeleteFileIfPresent(from);
}

int IsSecureSender(std::string_view senderName) {
  TextReader list;
  if (list.Open(kSecureListName) != platform::kOk)
    common::StopRun(kExitSecureMissing, "Security names list (Secure.lst) missing", kListMessageRow,
                    " Error 28 - Secure.lst not found      ");
  const std::string wanted = common::UpperCase(senderName);
  return ListHolds(list, [&](std::string_view line) { return common::UpperCase(line) == wanted; }) ? 0 : -1;
}

int IsBarredNumber(std::string_view number) {
  TextReader list;
  if (list.Open(kBarredListName) != platform::kOk)
    common::StopRun(kExitBarredMissing, "List of Bad Phone numbers (numbers.bad) missing", kListMessageRow,
                    " Error 29 - Numbers.bad not found      ");
  return ListHolds(list, [&](std::string_view line) { return common::TrimRight(line) == number; }) ? 1 : 0;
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
  ui::TheScreen().WriteCentred(kMethodMessageRow, "ERROR in Configuration File", ui::MessageColour(), 0);
  common::StopRun(kExitLimitedMissing, "Check chosen format for CHECKING", kMethodMessageRow,
                  "** ERROR in CHECKING Format");
}

void RejectRequest(const config::FaxConfig& cfg, VetVerdict verdict, std::string_view senderName,
                   std::string_view number, std::string_view fileName, std::string_view badName) {
  common::ActivityLog& log = common::TheLog();
  const std::string name = common::OnOneLine(senderName), nr = common::OnOneLine(number), file(fileName);
  switch (verdict) {
    case VetVerdict::Accepted:
      return;
    case VetVerdict::NotAuthorised:
      log.AppendLine(name + " not authorized to send to " + nr);
      break;
    case VetVerdict::Refused:
      log.AppendLine(name + " attempted to send message to " + nr);
      break;
    case VetVerdict::BadFormat:
      log.AppendLine(name + " attempted to send message #" + file);
      log.AppendLine("       with bad format of " + nr);
      break;
  }
  const std::string renamed = badName == fileName ? "" : " as " + std::string(badName);
  log.AppendLine("     " + file + " moved to " + cfg.BadMsgDir + renamed);
  MoveToBadMessages(cfg, fileName, badName);
}

}  // namespace tv::faxrun
