// Whether a caller may send a fax to a number: the checking method of the
// configuration and the four lists in the current directory.
//
//   Secure.lst   senders who may fax long distance   UpperCase(line) == UpperCase(name)
//   numbers.bad  numbers never faxed                  TrimRight(line) == number
//   Limited.lst  the only numbers faxed (LIMITED)     TrimBoth(line) == number
//   Prefix.lst   the only prefixes faxed (PREFIX)     TrimBoth(line) starts the number
//
// A list is searched line by line up to the first match; its last line
// counts, and an empty file is one empty line. A list that is there but
// cannot be read (no read permission, a directory) stops the run as a
// missing one does, after a log line naming the cause.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/fax_config.h"

namespace tv::faxrun {

enum class VetVerdict : int { NotAuthorised = -1, Accepted = 0, Refused = 1, BadFormat = 2 };

inline constexpr const char* kSecureListName = "Secure.lst";
inline constexpr const char* kBarredListName = "numbers.bad";
inline constexpr const char* kLimitedListName = "Limited.lst";
inline constexpr const char* kPrefixListName = "Prefix.lst";

// The number with every digit replaced by "X".
std::string NumberMask(std::string_view number);

// Whether the number holds only digits and "-", "+", "(", ")", ".": the
// number lands on a command line of the batch, so nothing else may pass.
bool HasOnlyDialChars(std::string_view number);

// Whether the number may reach a send line: HasOnlyDialChars, 1 to 40
// characters, and starting with a digit, "+" or "(" (a leading "-" would
// reach the fax program as an option; an empty one would leave the file
// name where the number belongs).
bool IsDialableNumber(std::string_view number);

// 0 when the sender is listed in Secure.lst, -1 otherwise; exit code 28
// when the list cannot be opened.
int IsSecureSender(std::string_view senderName);
// 1 when the number is listed in numbers.bad, 0 otherwise; exit code 29
// when the list cannot be opened.
int IsBarredNumber(std::string_view number);

// The list files the checking method reads (DEFAULT: numbers.bad for every
// request, Secure.lst for the long-distance ones); none for an unknown one.
std::vector<std::string> ListsOfMethod(std::string_view checkMethod);

// Why the vetting could not read the list: "missing", or "cannot be read: "
// and the cause; nothing when it can. Reads the file, changes nothing.
std::optional<std::string> ListFileFault(const std::string& listName);

// The verdict under cfg.CheckMethod ("DEFAULT", "LIMITED" or "PREFIX").
// Exit code 30 or 31 when the method's list is missing, 31 for any other
// method. A number that is not IsDialableNumber is BadFormat under every
// method.
VetVerdict VetRequest(const config::FaxConfig& cfg, std::string_view number, std::string_view senderName);

// The name a rejected file gets in the bad-message directory: its own, or,
// when a file of that name is already there (or is in `chosen`), the next
// free number (17.txt, 18.txt, ...), so no rejected request overwrites
// another. Its own name when the bad-message directory is the work directory.
std::string FreeBadMessageName(const config::FaxConfig& cfg, std::string_view fileName,
                               const std::vector<std::string>& chosen);

// Copies the exported file to the bad-message directory as `badName`
// (replacing a copy an interrupted move left there) and erases it from the
// work directory; nothing when the two directories are one.
void MoveToBadMessages(const config::FaxConfig& cfg, std::string_view fileName, std::string_view badName);

// Logs a rejected request, whose exported file moves from the work
// directory to the bad-message directory as `badName` (MoveToBadMessages).
void LogRejection(const config::FaxConfig& cfg, VetVerdict verdict, std::string_view senderName,
                  std::string_view number, std::string_view fileName, std::string_view badName);

}  // namespace tv::faxrun
