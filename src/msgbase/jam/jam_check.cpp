// The area check of a JAM area, and the active count put right at open.
//
// The check opens the three files read-only (deny none) on its own handles,
// writes nothing and reports, with file and byte offset: the header info's
// signature; an index file that ends inside a record; for every live index
// record, what is not sound about the header it names (jam_soundness.h) and
// a recipient checksum that is not that of the header's recipient; and an
// active count that differs from the messages the index and headers hold.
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

// A message the count counts: a live record with a sound header that does
// not carry the deleted attribute.
bool Counts(const ExaminedRecord& examined) { return examined.Sound() && !examined.Deleted(); }

}  // namespace

AreaReport JamMsgBase::CheckArea() {
  AreaReport report;
  CheckedFiles files;
  const auto problem = [&](AreaFileKind kind, std::uint64_t offset, std::string what) {
    report.push_back({ShownName(files.Of(kind)), offset, std::move(what)});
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
    const std::optional<std::string> recipient = RecipientOf(examined.subfields);
    if (recipient && JamNameCrc(*recipient) != record.recipientCrc)
      problem(AreaFileKind::Index, recordAt + index_offset::kRecipientCrc,
              "message " + std::to_string(number) + ": recipient checksum is not that of \"" + *recipient + "\"");
    if (Counts(examined)) ++active;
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

// The messages the index and the headers hold; nothing when a record is not
// sound or cannot be read, since then the count cannot be known.
std::optional<std::uint32_t> JamMsgBase::CountActive() {
  AreaFileSizes sizes;
  if (!Sizes(sizes)) return std::nullopt;
  std::uint32_t active = 0;
  IndexWalk walk(work_.indexFile);
  JamIndexRecord record;
  while (walk.Next(record)) {
    if (!record.IsLive()) continue;
    const ExaminedRecord examined = ExamineRecord(work_.headerFile, record, BaseNumber() + walk.Record(), sizes);
    if (!examined.Sound()) return std::nullopt;
    if (!examined.Deleted()) ++active;
  }
  if (walk.Error() != 0) return std::nullopt;
  return active;
}

// A deletion or a save cut short (a crash, a full disk) leaves the active
// count one off. When it differs from what a sound area holds, it is
// counted again under the lock (a writer may be between its index record
// and its header info) and written with the header info. The lock is only
// tried: when another process holds it, the count waits for a later open.
void JamMsgBase::RepairActiveCount() {
  const std::optional<std::uint32_t> unlocked = CountActive();
  if (!unlocked || *unlocked == work_.info.activeMsgs || !HasJamSignature(work_.info.signature)) return;
  if (TryLockRange(work_.headerFile, kLockOffset, kLockLength) != 0) return;
  if (ReadHeaderInfo() && HasJamSignature(work_.info.signature)) {
    const std::optional<std::uint32_t> counted = CountActive();
    if (counted && *counted != work_.info.activeMsgs) {
      work_.info.activeMsgs = *counted;
      if (!WriteHeaderInfo()) lastError_ = LastIoError();
    }
  }
  UnlockRange(work_.headerFile, kLockOffset, kLockLength);
}

}  // namespace tv::msgbase
