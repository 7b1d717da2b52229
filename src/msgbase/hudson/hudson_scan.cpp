// Scans of a Hudson board: MSGIDX.BBS in file order, read in chunks of 250
// entries, taking the entries of the board whose numbers lie beyond the
// threshold (the number of the message the scan stands on). A deletion
// rewrites the index file, not the chunk in memory, and the threshold already
// holds the deleted number, so deleting in the middle of a scan is safe.
//
// The scan by addressee walks MSGTOIDX.BBS over every board, 100 entries at
// a time.
#include <algorithm>
#include <vector>

#include "msgbase/header_helpers.h"
#include "msgbase/hudson/hudson_msg_base.h"

namespace tv::msgbase {

using namespace hudson;

std::int32_t HudsonMsgBase::CurrentPosition() { return static_cast<std::int32_t>(currentRecord); }

void HudsonMsgBase::GoToPosition(std::int32_t position) { currentRecord = static_cast<std::uint32_t>(position); }

// An unreadable chunk is an empty one: the scan ends there.
void HudsonMsgBase::ReadIndexChunk(std::uint32_t base, std::size_t count) {
  chunk.clear();
  std::vector<std::uint8_t> bytes(count * kIndexEntrySize);
  std::uint32_t got = 0;
  SeekRecord(indexFile, base);
  if (!ReadRecords(indexFile, bytes.data(), static_cast<std::uint32_t>(count), got)) {
    lastError = kHudsonChunkUnreadable;
    return;
  }
  got = std::min<std::uint32_t>(got, static_cast<std::uint32_t>(count));
  for (std::uint32_t i = 0; i < got; ++i)
    chunk.push_back(DecodeIndexEntryAt(bytes, i));
}

bool HudsonMsgBase::TakesForward(const HudsonIndexEntry& entry) const {
  return entry.number > lastNumber && entry.number != kDeletedNumber && entry.board == boardNumber;
}

bool HudsonMsgBase::TakesBackward(const HudsonIndexEntry& entry) const {
  return entry.number < lastNumber && entry.number != kDeletedNumber && entry.board == boardNumber;
}

// The first message of the board numbered at least `number`; 0 gives the
// threshold 65535, above which nothing lies.
void HudsonMsgBase::ScanFrom(std::int32_t number) {
  chunkBase = 0;
  chunkPos = 0;
  scanEnded = false;
  ReadIndexChunk(chunkBase, kIndexChunk);
  lastNumber = static_cast<std::uint16_t>((number - 1) & 0xFFFF);
  ScanNext();
}

void HudsonMsgBase::ScanNext() {
  bool taken = false;
  while (!taken) {
    ++chunkPos;
    if (chunkPos > static_cast<std::int32_t>(chunk.size())) {
      chunkBase += static_cast<std::uint32_t>(chunk.size());
      ReadIndexChunk(chunkBase, kIndexChunk);
      chunkPos = 1;
    }
    if (chunk.empty()) break;
    const HudsonIndexEntry& entry = chunk[chunkPos - 1];
    if (TakesForward(entry)) {
      lastNumber = entry.number;
      taken = true;
    }
  }
  scanEnded = !taken;
  currentRecord = chunkBase + static_cast<std::uint32_t>(std::max(chunkPos, 1)) - 1;
}

void HudsonMsgBase::ScanPrevious() {
  bool taken = false;
  while (!taken) {
    --chunkPos;
    if (chunkPos < 1) {
      if (chunkBase == 0) break;
      const std::uint32_t previousBase = chunkBase > kIndexChunk ? chunkBase - kIndexChunk : 0;
      ReadIndexChunk(previousBase, chunkBase - previousBase);
      chunkBase = previousBase;
      chunkPos = static_cast<std::int32_t>(chunk.size());
      if (chunk.empty()) break;
    }
    const HudsonIndexEntry& entry = chunk[chunkPos - 1];
    if (TakesBackward(entry)) {
      lastNumber = entry.number;
      taken = true;
    }
  }
  if (!taken) chunkPos = 0;
  scanEnded = !taken;
  currentRecord = chunkBase + static_cast<std::uint32_t>(std::max(chunkPos, 1)) - 1;
}

bool HudsonMsgBase::ScanFound() { return !scanEnded; }

void HudsonMsgBase::ScanToNameFirst(std::string_view name, std::string_view alias) {
  const auto wanted = [](std::string_view text) { return UpperText(StripBoth(text, ' ')).substr(0, kMaxName); };
  toChunk.clear();
  toBase = 0;
  toPos = 1;
  toFound = false;
  wantedName = wanted(name);
  wantedAlias = wanted(alias);
  ScanToNameNext();
}

void HudsonMsgBase::ReadToChunk() {
  toChunk.clear();
  std::vector<std::uint8_t> bytes(kToChunk * kToEntrySize);
  std::uint32_t got = 0;
  SeekRecord(toIndexFile, toBase);
  if (!ReadRecords(toIndexFile, bytes.data(), static_cast<std::uint32_t>(kToChunk), got)) {
    lastError = kHudsonChunkUnreadable;
    return;
  }
  got = std::min<std::uint32_t>(got, static_cast<std::uint32_t>(kToChunk));
  for (std::uint32_t i = 0; i < got; ++i)
    toChunk.push_back(DecodeToEntryAt(bytes, i));
}

// An empty wanted text (no alias given) matches nothing.
bool HudsonMsgBase::MatchesWanted(const std::string& entry) const {
  const std::string upper = UpperText(entry);
  return (!wantedName.empty() && upper == wantedName) || (!wantedAlias.empty() && upper == wantedAlias);
}

// Received messages are passed over; deleted ones never match, their entry
// reading "* Deleted *".
void HudsonMsgBase::ScanToNameNext() {
  ++toPos;
  toFound = false;
  for (;;) {
    if (toPos > static_cast<std::int32_t>(toChunk.size())) {
      toBase += static_cast<std::uint32_t>(toChunk.size());
      toPos = 1;
      ReadToChunk();
    }
    if (toChunk.empty()) return;
    if (MatchesWanted(toChunk[toPos - 1])) {
      currentRecord = toBase + static_cast<std::uint32_t>(toPos) - 1;
      LoadHeader();
      if (lastError == 0 && (header.msgFlags & kMsgReceived) == 0) {
        toFound = true;
        return;
      }
    }
    ++toPos;
  }
}

bool HudsonMsgBase::ScanToNameFound() { return toFound; }

}  // namespace tv::msgbase
