// Binding a Fido area, the listing of its *.MSG files and the scans over it,
// the counts, and the last-read file.
#include <algorithm>
#include <limits>
#include <vector>

#include "msgbase/fido/fido_msg_base.h"
#include "msgbase/fido/fido_records.h"
#include "msgbase/header_helpers.h"
#include "msgbase/shared_file.h"
#include "platform/dos_dir.h"
#include "platform/dos_file.h"

namespace tv::msgbase {
namespace {

using namespace fido;

// BindArea cuts the area text to this length before it calls AddBackslash, so the stored path can
// be longer by the backslash.
constexpr std::size_t kAreaPathChars = 110;

// Makes a full directory pass on each call and caches nothing, so HighestNumber and MessageCount
// see the area as it is now. A name for which MessageNumberOfName gives no number is left out of
// scans and counts alike.
FidoListing ListArea(const std::string& areaPath) {
  const platform::IoResultScope checked;
  FidoListing listing;
  platform::ForEachFileName(areaPath + std::string(kMsgPattern), platform::kAttrReadOnly, [&](std::string_view name) {
    if (const std::optional<std::int32_t> number = MessageNumberOfName(name)) listing.Add(name, *number);
  });
  return listing;
}

// An empty operand means that store has no candidate, so the other one is taken; the result is
// empty only when both are.
std::optional<std::int32_t> Smallest(std::optional<std::int32_t> a, std::optional<std::int32_t> b) {
  return !a ? b : !b ? a : std::min(*a, *b);
}

std::optional<std::int32_t> Largest(std::optional<std::int32_t> a, std::optional<std::int32_t> b) {
  return !a ? b : !b ? a : std::max(*a, *b);
}

}  // namespace

// A number set may take only names that NamesOf can rebuild exactly. For number 7 these are
// "7.msg" and "7.MSG"; "007.msg" or "7.Msg" must keep its own spelling in otherNames_.
void FidoListing::Add(std::string_view name, std::int32_t number) {
  const std::string plain = NumberText(number);
  if (name == plain + ".msg") {
    lowerCased_.Add(number);
  } else if (name == plain + ".MSG") {
    upperCased_.Add(number);
  } else {
    otherNames_.emplace(number, name);
  }
}

// Counts files, not numbers: 7.MSG and 007.msg count as two, though a scan stands on only one of
// them.
std::size_t FidoListing::Count() const { return upperCased_.Count() + lowerCased_.Count() + otherNames_.size(); }

std::optional<std::int32_t> FidoListing::NumberAtOrAfter(std::int32_t number) const {
  const auto other = otherNames_.lower_bound(number);
  return Smallest(Smallest(upperCased_.AtOrAfter(number), lowerCased_.AtOrAfter(number)),
                  other == otherNames_.end() ? std::nullopt : std::optional<std::int32_t>(other->first));
}

std::optional<std::int32_t> FidoListing::NumberAtOrBefore(std::int32_t number) const {
  // With the keys 3 and 8 and `number` 5 this points at 8, so the entry before it, 3, is the
  // answer; at begin() no key is small enough.
  const auto other = otherNames_.upper_bound(number);
  return Largest(Largest(upperCased_.AtOrBefore(number), lowerCased_.AtOrBefore(number)),
                 other == otherNames_.begin() ? std::nullopt : std::optional<std::int32_t>(std::prev(other)->first));
}

std::vector<std::string> FidoListing::NamesOf(std::int32_t number) const {
  std::vector<std::string> names;
  const std::string plain = NumberText(number);
  // AtOrAfter returns the number itself only when the set holds it, so this is a membership test.
  if (upperCased_.AtOrAfter(number) == number) names.push_back(plain + ".MSG");
  if (lowerCased_.AtOrAfter(number) == number) names.push_back(plain + ".msg");
  const auto [first, last] = otherNames_.equal_range(number);
  for (auto it = first; it != last; ++it) names.push_back(it->second);
  std::sort(names.begin(), names.end());
  return names;
}

// Goes store by store, so the numbers do not come in ascending order, and a number with several
// names is visited once for each.
void FidoListing::ForEachNumber(const std::function<void(std::int32_t)>& visit) const {
  upperCased_.ForEach(visit);
  lowerCased_.ForEach(visit);
  for (const auto& [number, name] : otherNames_) visit(number);
}

FidoMsgBase::FidoMsgBase() : work_(std::make_unique<FidoWork>()) {}

FidoMsgBase::~FidoMsgBase() {
  if (work_->msgOpen) work_->msgFile.Close();
  // A message begun but never saved must not leave its temporary file in the area.
  if (work_->tempOpen) DiscardTempFile();
}

// The scan listing and message number stay as they were, so a scan of the new area has to begin
// with ScanFrom.
void FidoMsgBase::BindArea(std::string_view areaText) {
  work_->areaPath = std::string(areaText.substr(0, kAreaPathChars));
  AddBackslash(work_->areaPath);
}

std::string FidoMsgBase::MessageFileName(std::int32_t number, std::string_view extension) const {
  return work_->areaPath + NumberText(number) + std::string(extension);
}

std::string FidoMsgBase::LastReadFileName() const { return work_->areaPath + std::string(kLastReadName); }

void FidoMsgBase::DiscardTempFile() {
  const platform::IoResultScope checked;
  work_->msgFile.Close();
  platform::EraseFile(work_->tempName);
  work_->tempOpen = false;
}

void FidoMsgBase::CloseMessageFile() {
  // When the close fails, msgOpen stays set and a later call tries again.
  if (work_->msgOpen && work_->msgFile.Close()) work_->msgOpen = false;
}

// ---- Scans ---------------------------------------------------------------

void FidoMsgBase::ScanFrom(std::int32_t number) {
  work_->scanListed = false;
  // ScanNext adds the 1 back, so ScanFrom(5) stores 4 and searches from 5. The unsigned arithmetic
  // lets the smallest number wrap instead of overflowing.
  work_->msgNumber = static_cast<std::int32_t>(static_cast<std::uint32_t>(number) - 1);
  ScanNext();
}

// A scan lists the area once, at ScanFrom, and steps over that listing,
// skipping the files that have gone since. When it runs out it lists once
// more, so that messages saved meanwhile, by this object or another program,
// are still reached.
void FidoMsgBase::ScanNext() {
  const std::int32_t from = static_cast<std::int32_t>(static_cast<std::uint32_t>(work_->msgNumber) + 1);
  if (!work_->scanListed || !StepForward(from)) {
    RelistForScan();
    if (!StepForward(from)) work_->msgNumber = 0;
  }
}

void FidoMsgBase::ScanPrevious() {
  // From message 1 this gives 0, where StepBack finds nothing even after a new listing, and the
  // scan ends with msgNumber 0.
  const std::int32_t from = static_cast<std::int32_t>(static_cast<std::uint32_t>(work_->msgNumber) - 1);
  if (!work_->scanListed || !StepBack(from)) {
    RelistForScan();
    if (!StepBack(from)) work_->msgNumber = 0;
  }
}

void FidoMsgBase::RelistForScan() {
  work_->scanListing = {};  // never two listings at once
  work_->scanListing = ListArea(work_->areaPath);
  work_->scanListed = true;
}

// The first of the number's names that is still there.
bool FidoMsgBase::StandOn(std::int32_t number) {
  for (std::string& name : work_->scanListing.NamesOf(number)) {
    if (!FileExists(work_->areaPath + name)) continue;
    work_->msgNumber = number;
    // The number alone does not tell the spelling, so the directory's own name is kept with it.
    // Both change only on success.
    work_->foundName = std::move(name);
    return true;
  }
  return false;
}

// The smallest listed number from `from` on, the largest number itself never
// taken.
bool FidoMsgBase::StepForward(std::int32_t from) {
  const FidoListing& listing = work_->scanListing;
  // Stopping at the largest number also keeps `*number + 1` from overflowing.
  for (auto number = listing.NumberAtOrAfter(from); number && *number != std::numeric_limits<std::int32_t>::max();
       number = listing.NumberAtOrAfter(*number + 1))
    if (StandOn(*number)) return true;
  return false;
}

// The largest listed number up to `from`, above 0; among names of one
// number the first, as going forward.
bool FidoMsgBase::StepBack(std::int32_t from) {
  const FidoListing& listing = work_->scanListing;
  for (auto number = listing.NumberAtOrBefore(from); number && *number > 0; number = listing.NumberAtOrBefore(*number - 1))
    if (StandOn(*number)) return true;
  return false;
}

bool FidoMsgBase::ScanFound() { return work_->msgNumber != 0; }

void FidoMsgBase::ScanToNameFirst(std::string_view name, std::string_view alias) {
  // The wanted names are upper-cased once here and each recipient in ScanToNameNext, so the match
  // ignores case.
  work_->wantName = UpperText(name.substr(0, kNameChars));
  work_->wantAlias = UpperText(alias.substr(0, kNameChars));
  work_->msgNumber = 0;
  ScanToNameNext();
}

void FidoMsgBase::ScanToNameNext() {
  // Starting with ScanFrom lists the area anew on each call. After a match on 12 the search goes
  // on from 13; after ScanToNameFirst it starts at 1.
  ScanFrom(static_cast<std::int32_t>(static_cast<std::uint32_t>(work_->msgNumber) + 1));
  while (work_->msgNumber != 0) {
    // The recipient and the received flag belong to the loaded message, so this must come before
    // both tests. On a match the header stays loaded for the caller.
    LoadHeader();
    const std::string recipient = UpperText(RecipientName());
    if ((recipient == work_->wantName || recipient == work_->wantAlias) && !HasReceived()) return;
    ScanNext();
    if (!ScanFound()) return;
  }
}

bool FidoMsgBase::ScanToNameFound() { return ScanFound(); }

// Gives 1 for an empty area. Only the low 16 bits of each number are compared, as the last-read
// file stores words: 70000 counts as 4464.
std::int32_t FidoMsgBase::HighestNumber() {
  std::int32_t highest = 1;
  ListArea(work_->areaPath).ForEachNumber(
      [&](std::int32_t number) { highest = std::max<std::int32_t>(highest, static_cast<std::uint16_t>(number)); });
  return highest;
}

std::int32_t FidoMsgBase::MessageCount() { return static_cast<std::int32_t>(ListArea(work_->areaPath).Count()); }

std::int32_t FidoMsgBase::MessageNumber() { return work_->msgNumber; }
std::int32_t FidoMsgBase::CurrentPosition() { return work_->msgNumber; }
std::int32_t FidoMsgBase::DisplayNumber() { return work_->msgNumber; }
// Nothing checks that the message exists; the next ScanNext or ScanPrevious simply goes on from
// this number.
void FidoMsgBase::GoToPosition(std::int32_t position) { work_->msgNumber = position; }

// ---- Last-read pointers ---------------------------------------------------

std::int32_t FidoMsgBase::ReadLastRead(std::int32_t userRecord) {
  if (userRecord < 0) return 0;
  // Each user has one two-byte word: record 3 lies at bytes 6 and 7, so the file needs at least 8
  // bytes, else the result is 0. Doubling in 64 bits avoids overflow for large records.
  const std::int64_t offset = 2 * static_cast<std::int64_t>(userRecord);
  if (offset + 2 > FileSizeOf(LastReadFileName())) return 0;
  std::uint8_t word[2] = {0, 0};
  if (ReadFileAt(LastReadFileName(), word, 2, static_cast<std::uint32_t>(offset)) != 0) return 0;
  // The low byte comes first: 0x34 0x12 reads as 0x1234.
  return word[0] | word[1] << 8;
}

void FidoMsgBase::WriteLastRead(std::int32_t userRecord, std::int32_t value) {
  if (userRecord < 0) return;
  const std::string name = LastReadFileName();
  const auto offset = static_cast<std::uint32_t>(2 * static_cast<std::int64_t>(userRecord));
  // A record past the end first grows the file until its whole word fits.
  if (FileSizeOf(name) < static_cast<std::int64_t>(offset) + 2) ExtendFile(name, offset + 2);
  std::uint8_t word[2];
  // The bytes read are overwritten below; the read only proves that the word is there, and nothing
  // is written when it fails.
  if (ReadFileAt(name, word, 2, offset) != 0) return;
  // Only the low 16 bits are kept, so 70000 reads back as 4464.
  word[0] = static_cast<std::uint8_t>(value & 0xFF);
  word[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
  WriteFileAt(name, word, 2, offset);
}

}  // namespace tv::msgbase
