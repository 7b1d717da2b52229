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

// The check over the area's three files, opened on handles of its own.
class Checker {
 public:
  explicit Checker(AreaReport& report) : report_(report) {}

  // Opens the file of each kind; every one that cannot be opened is reported.
  bool Open(const std::pair<AreaFileKind, std::string>* names, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const auto& [kind, name] = names[i];
      RecordFile& file = files_.Of(kind);
      BindFileName(file, name);
      const auto recordSize = kind == AreaFileKind::Index ? static_cast<std::uint32_t>(kIndexRecordSize) : 1u;
      if (!OpenExisting(file, recordSize, platform::kReadOnlyDenyNone))
        report_.push_back(CannotBeOpened(ShownName(file), LastIoError()));
    }
    return report_.empty();
  }

  void Run() {
    if (!SizesOf(files_.header, files_.text, files_.index, sizes_) || !ReadInfo()) return;
    if (!HasJamSignature(info_.signature)) Fault(AreaFileKind::Header, info_offset::kSignature, "no JAM signature");
    if (sizes_.index % static_cast<std::int64_t>(kIndexRecordSize) != 0)
      Fault(AreaFileKind::Index, static_cast<std::uint64_t>(sizes_.index) / kIndexRecordSize * kIndexRecordSize,
            "the file ends inside an index record");
    WalkIndex();
    for (RecordFile* file : {&files_.header, &files_.text, &files_.index}) CloseFile(*file);
  }

 private:
  void Fault(AreaFileKind kind, std::uint64_t offset, std::string what) {
    report_.push_back({ShownName(files_.Of(kind)), offset, std::move(what)});
  }
  void Note(AreaFileKind kind, std::uint64_t offset, std::string what) {
    report_.push_back({ShownName(files_.Of(kind)), offset, std::move(what), Severity::Note});
  }

  bool ReadInfo() {
    HeaderInfoImage image{};
    std::uint32_t got = 0;
    if (!SeekRecord(files_.header, 0) ||
        !ReadRecords(files_.header, image.data(), static_cast<std::uint32_t>(kHeaderInfoSize), got) ||
        got != kHeaderInfoSize) {
      Fault(AreaFileKind::Header, 0, "no complete header info");
      return false;
    }
    info_ = DecodeHeaderInfo(image);
    return true;
  }

  // Every live index record and the header it names; then the active count.
  void WalkIndex() {
    std::uint64_t active = 0;
    IndexWalk walk(files_.index);
    JamIndexRecord record;
    while (walk.Next(record)) {
      if (record.IsLive() && CheckRecord(record, walk.Record())) ++active;
    }
    NoteOtherChecksums();
    if (walk.Error() != 0)
      Fault(AreaFileKind::Index, static_cast<std::uint64_t>(walk.Record() + 1) * kIndexRecordSize,
            "cannot be read (error " + std::to_string(walk.Error()) + ")");
    if (active != info_.activeMsgs)
      Fault(AreaFileKind::Header, info_offset::kActiveMsgs,
            "active count " + std::to_string(info_.activeMsgs) + " where the index and headers hold " +
                std::to_string(active));
  }

  // True when the record names an active message.
  bool CheckRecord(const JamIndexRecord& record, std::int64_t position) {
    const std::uint64_t recordAt = static_cast<std::uint64_t>(position) * kIndexRecordSize;
    const std::int64_t number = std::int64_t{info_.baseMsgNum} + position;
    const ExaminedRecord examined = ExamineRecord(files_.header, record, number, sizes_);
    if (examined.fault) {
      const bool inIndex = examined.fault->file == AreaFileKind::Index;
      Fault(examined.fault->file, inIndex ? recordAt + index_offset::kHeaderOffset : examined.fault->offset,
            "message " + std::to_string(number) + ": " + examined.fault->what);
      return false;
    }
    const std::string message = "message " + std::to_string(number) + ": ";
    if (examined.Deleted()) {
      Note(AreaFileKind::Index, recordAt,
           message + "deleted in its header, not yet in the index (the next open finishes the deletion)");
      return false;
    }
    const std::optional<std::string> recipient = RecipientOf(examined.subfields);
    if (recipient && JamNameCrc(*recipient) != record.recipientCrc) {
      if (otherChecksums_ == 0) {
        firstOtherChecksum_ = report_.size();
        Note(AreaFileKind::Index, recordAt + index_offset::kRecipientCrc,
             message + "recipient checksum is not that of \"" + *recipient + "\"");
      }
      ++otherChecksums_;
    }
    return true;
  }

  // Other recipient checksums come by the area when a tosser writes them:
  // one note, at the first, counts them all.
  void NoteOtherChecksums() {
    if (otherChecksums_ == 0) return;
    std::string& what = report_[firstOtherChecksum_].what;
    if (otherChecksums_ == 2) what += ", nor is that of 1 more message";
    if (otherChecksums_ > 2) what += ", nor are those of " + std::to_string(otherChecksums_ - 1) + " more messages";
    what += " (only a search by recipient reads them)";
  }

  AreaReport& report_;
  CheckedFiles files_;
  AreaFileSizes sizes_;
  JamHeaderInfo info_;
  std::uint64_t otherChecksums_ = 0;
  std::size_t firstOtherChecksum_ = 0;
};

}  // namespace

AreaReport JamMsgBase::CheckArea() {
  AreaReport report;
  const std::pair<AreaFileKind, std::string> names[] = {{AreaFileKind::Header, FileName(kHeaderExtension)},
                                                        {AreaFileKind::Text, FileName(kTextExtension)},
                                                        {AreaFileKind::Index, FileName(kIndexExtension)}};
  Checker checker(report);
  if (checker.Open(names, std::size(names))) checker.Run();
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
