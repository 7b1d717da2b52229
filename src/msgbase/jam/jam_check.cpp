// The area check of a JAM area, and the half-done changes finished at open.
//
// The check opens the three files read-only (deny none) on its own handles,
// writes nothing and reports, with file and byte offset: the header info's
// signature; an index file that ends inside a record; for every live index
// record, what is not sound about the header it names (jam_soundness.h);
// and an active count that differs from the messages the index and headers
// hold. Notes, which leave the area sound: a live record whose header
// carries the deleted attribute (a deletion the next open finishes), and a
// recipient checksum that is not that of the header's recipient (only the
// search by recipient reads it, and tossers write other values: CrashMail
// II on 64-bit machines writes a value of no name at all).
#include <filesystem>

#include "msgbase/jam/jam_msg_base.h"
#include "platform/dos_error.h"

namespace tv::msgbase {

using namespace jam;

namespace {

struct CheckedFiles {
  RecordFile header, text, index;

  RecordFile& Of(AreaFileKind kind) {
    switch (kind) {
      case AreaFileKind::Text: return text;
      case AreaFileKind::Index: return index;
      case AreaFileKind::Header: break;
    }
    return header;
  }
};

std::string ShownName(const RecordFile& file) {
  return file.handle.IsOpen() ? std::filesystem::path(file.handle.HostName()).filename().string() : file.name;
}

// The recipient subfield's data, when the header has one.
std::optional<std::string> RecipientOf(const SubfieldWalk& subfields) {
  for (const JamSubfield& sub : subfields.kept)
    if (sub.identifier == kSubRecipient) return sub.data;
  return std::nullopt;
}

}  // namespace

AreaReport JamMsgBase::CheckArea() {
  AreaReport report;
  CheckedFiles files;
  const auto problem = [&](AreaFileKind kind, std::uint64_t offset, std::string what) {
    report.push_back({ShownName(files.Of(kind)), offset, std::move(what)});
  };
  const auto note = [&](AreaFileKind kind, std::uint64_t offset, std::string what) {
    report.push_back({ShownName(files.Of(kind)), offset, std::move(what), Severity::Note});
  };
  const std::pair<AreaFileKind, std::string_view> parts[] = {
      {AreaFileKind::Header, kHeaderExtension}, {AreaFileKind::Text, kTextExtension}, {AreaFileKind::Index, kIndexExtension}};
  for (const auto& [kind, extension] : parts) {
    RecordFile& file = files.Of(kind);
    BindFileName(file, FileName(extension));
    const auto recordSize = kind == AreaFileKind::Index ? static_cast<std::uint32_t>(kIndexRecordSize) : 1u;
    if (!OpenExisting(file, recordSize, platform::kReadOnlyDenyNone))
      problem(kind, 0, "cannot be opened (error " + std::to_string(LastIoError()) + ")");
  }
  AreaFileSizes sizes;
  if (!report.empty() || !SizesOf(files.header, files.text, files.index, sizes)) return report;

  HeaderInfoImage image{};
  std::uint32_t got = 0;
  if (!SeekRecord(files.header, 0) || !ReadRecords(files.header, image.data(), static_cast<std::uint32_t>(kHeaderInfoSize), got) ||
      got != kHeaderInfoSize) {
    problem(AreaFileKind::Header, 0, "no complete header info");
    return report;
  }
  const JamHeaderInfo info = DecodeHeaderInfo(image);
  if (!HasJamSignature(info.signature)) problem(AreaFileKind::Header, info_offset::kSignature, "no JAM signature");
  if (sizes.index % static_cast<std::int64_t>(kIndexRecordSize) != 0)
    problem(AreaFileKind::Index, static_cast<std::uint64_t>(sizes.index) / kIndexRecordSize * kIndexRecordSize,
            "the file ends inside an index record");

  std::uint64_t active = 0;
  // Other recipient checksums come by the area when a tosser writes them:
  // one note, at the first, counts them all.
  std::uint64_t otherChecksums = 0;
  std::size_t firstOtherChecksum = 0;
  IndexWalk walk(files.index);
  JamIndexRecord record;
  while (walk.Next(record)) {
    if (!record.IsLive()) continue;
    const std::uint64_t recordAt = static_cast<std::uint64_t>(walk.Record()) * kIndexRecordSize;
    const std::int64_t number = std::int64_t{info.baseMsgNum} + walk.Record();
    const ExaminedRecord examined = ExamineRecord(files.header, record, number, sizes);
    if (examined.fault) {
      const bool inIndex = examined.fault->file == AreaFileKind::Index;
      problem(examined.fault->file, inIndex ? recordAt + index_offset::kHeaderOffset : examined.fault->offset,
              "message " + std::to_string(number) + ": " + examined.fault->what);
      continue;
    }
    const std::string message = "message " + std::to_string(number) + ": ";
    if (examined.Deleted()) {
      note(AreaFileKind::Index, recordAt,
           message + "deleted in its header, not yet in the index (the next open finishes the deletion)");
      continue;
    }
    ++active;
    const std::optional<std::string> recipient = RecipientOf(examined.subfields);
    if (recipient && JamNameCrc(*recipient) != record.recipientCrc) {
      if (otherChecksums == 0) {
        firstOtherChecksum = report.size();
        note(AreaFileKind::Index, recordAt + index_offset::kRecipientCrc,
             message + "recipient checksum is not that of \"" + *recipient + "\"");
      }
      ++otherChecksums;
    }
  }
  if (otherChecksums > 0) {
    std::string& what = report[firstOtherChecksum].what;
    if (otherChecksums == 2) what += ", nor is that of 1 more message";
    if (otherChecksums > 2) what += ", nor are those of " + std::to_string(otherChecksums - 1) + " more messages";
    what += " (only a search by recipient reads them)";
  }
  if (walk.Error() != 0)
    problem(AreaFileKind::Index, static_cast<std::uint64_t>(walk.Record() + 1) * kIndexRecordSize,
            "cannot be read (error " + std::to_string(walk.Error()) + ")");
  if (active != info.activeMsgs)
    problem(AreaFileKind::Header, info_offset::kActiveMsgs,
            "active count " + std::to_string(info.activeMsgs) + " where the index and headers hold " +
                std::to_string(active));
  for (RecordFile* file : {&files.header, &files.text, &files.index}) CloseFile(*file);
  return report;
}

// The messages the index and the headers hold, and the live records whose
// header carries the deleted attribute; nothing when a record is not sound
// or cannot be read, since then neither can be known.
std::optional<JamMsgBase::AreaTally> JamMsgBase::TallyArea() {
  AreaFileSizes sizes;
  if (!Sizes(sizes)) return std::nullopt;
  AreaTally tally;
  IndexWalk walk(work_.indexFile);
  JamIndexRecord record;
  while (walk.Next(record)) {
    if (!record.IsLive()) continue;
    const ExaminedRecord examined = ExamineRecord(work_.headerFile, record, BaseNumber() + walk.Record(), sizes);
    if (!examined.Sound()) return std::nullopt;
    if (examined.Deleted())
      tally.deletedInHeaderOnly.push_back({walk.Record(), record});
    else
      ++tally.active;
  }
  if (walk.Error() != 0) return std::nullopt;
  return tally;
}

// A deletion cut short after the deleted attribute (a crash, a full disk)
// leaves the index record live and the active count one off; a save cut
// short after its index record leaves the count one off. When a sound area
// holds either, it is tallied again under the lock (a writer may be
// between its steps), the deletion mark goes into each such index record
// and the count into the header info. The lock is only tried: when another
// process holds it, the repair waits for a later open.
void JamMsgBase::FinishHalfDoneChanges() {
  const auto needsRepair = [this](const AreaTally& tally) {
    return tally.active != work_.info.activeMsgs || !tally.deletedInHeaderOnly.empty();
  };
  const std::optional<AreaTally> unlocked = TallyArea();
  if (!unlocked || !needsRepair(*unlocked) || !HasJamSignature(work_.info.signature)) return;
  if (TryLockRange(work_.headerFile, kLockOffset, kLockLength) != 0) return;
  if (ReadHeaderInfo() && HasJamSignature(work_.info.signature)) {
    const std::optional<AreaTally> tally = TallyArea();
    if (tally && needsRepair(*tally)) {
      if (FinishDeletions(tally->deletedInHeaderOnly)) ++work_.info.modCounter;
      work_.info.activeMsgs = tally->active;
      if (!WriteHeaderInfo()) lastError_ = LastIoError();
    }
  }
  UnlockRange(work_.headerFile, kLockOffset, kLockLength);
}

// The deletion mark in each record; true when one was written.
bool JamMsgBase::FinishDeletions(const std::vector<IndexedRecord>& records) {
  bool written = false;
  for (const auto& [number, record] : records) {
    const IndexImage image = EncodeIndexRecord(JamIndexRecord{kNoCrc, record.headerOffset});
    if (!SeekRecord(work_.indexFile, static_cast<std::uint32_t>(number)) ||
        !WriteRecords(work_.indexFile, image.data(), 1)) {
      lastError_ = LastIoError();
      break;
    }
    written = true;
  }
  return written;
}

}  // namespace tv::msgbase
