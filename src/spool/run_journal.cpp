/*
 * Records what a run is about to do to files and what it has done, so that a later start can tell
 * where an earlier one stopped. Work goes in pairs: an announcement is committed before the files
 * are touched, and a confirming record follows once they are. Load replays the lines through Apply
 * into a JournalState, in which announced but unconfirmed appends and moves stay open. Deletions
 * have no confirmation; MayHaveDeleted judges them from their records and the boot they were
 * announced in. A separate hold file marks a work directory as held.
 */
#include "spool/run_journal.h"

#include <string_view>

#include "common/dos_text_file.h"
#include "common/journal_records.h"
#include "common/run_exit.h"
#include "common/text_helpers.h"
#include "spool/run_setup.h"
#include "spool/work_list.h"
#include "platform/boot_id.h"
#include "platform/dos_file.h"

namespace tv::spool {
namespace {

using common::kRecordEnd;
using common::RecordFields;
using common::RecordNumber;

constexpr std::string_view kUnknownBoot = "unknown";

// The fields of a record after its letter.
std::vector<std::string_view> FieldsOf(std::string_view record) { return RecordFields(record.substr(1)); }

// How far the journal has been read.
struct Replay {
  DeletionRecords deletions = DeletionRecords::kKept;
  JournalState state;
  // Entries named by A records, held back until a J takes them up.
  std::vector<std::size_t> announced;
  bool marked = false;  // past the first V line
};

// Whether the record has `count` fields and then its end mark; an unmarked
// record of an earlier version is whole without the mark.
bool IsWhole(const std::vector<std::string_view>& f, std::size_t count, bool marked) {
  // For D the count is 1, so "D 5 ." is whole. A bare "D 5" passes only before the first V: after
  // it, the line may be the start of a torn "D 57 ." and would name the wrong entry.
  if (f.size() == count + 1 && f[count] == kRecordEnd) return true;
  return !marked && f.size() == count;
}

// The three describe one append and are cleared together; openAppendBatch is the one that tells
// whether an append is open.
void EndAppend(JournalState& state) {
  state.openAppend.clear();
  state.openAppendBatch.reset();
  state.openAppendText.reset();
}

// Applies one record; a torn or unknown record (the last line after a power
// failure) changes nothing.
void Apply(std::string_view record, Replay& replay) {
  // FieldsOf cuts off the letter with substr(1), which throws on an empty line.
  if (record.empty()) return;
  JournalState& state = replay.state;
  const std::vector<std::string_view> f = FieldsOf(record);
  switch (record[0]) {
    case 'V':
      // Even cut short: only records of this grammar can follow it.
      replay.marked = true;
      // The first readable V counts; a later one does not move the start.
      if (IsWhole(f, 1, true) && !state.recordedFrom) state.recordedFrom = RecordNumber<std::size_t>(f[0]);
      return;
    case 'X':
      if (replay.deletions == DeletionRecords::kKept && IsWhole(f, 3, true))
        if (auto i = RecordNumber<std::size_t>(f[0]))
          if (auto fingerprint = RecordNumber<std::uint64_t>(f[1]))
            state.deletions[*i] = AnnouncedDeletion{*fingerprint, std::string(f[2])};
      return;
    case 'E':
      if (replay.deletions == DeletionRecords::kKept && IsWhole(f, 1, true))
        if (auto i = RecordNumber<std::size_t>(f[0])) state.deleting.insert(*i);
      return;
    case 'A':
      if (IsWhole(f, 1, replay.marked))
        if (auto i = RecordNumber<std::size_t>(f[0])) replay.announced.push_back(*i);
      return;
    case 'J': {
      // Three numbers and the mark, or five and the mark. The mark is required in either form: a
      // longer record torn after its fourth number also has 4 fields, but ends in a number and is
      // refused.
      if ((f.size() != 4 && f.size() != 6) || f.back() != kRecordEnd) return;
      const auto device = RecordNumber<std::uint64_t>(f[0]), inode = RecordNumber<std::uint64_t>(f[1]);
      const auto size = RecordNumber<std::int64_t>(f[2]);
      if (!device || !inode || !size) return;
      std::optional<AppendedText> text;
      if (f.size() == 6) {
        const auto length = RecordNumber<std::int64_t>(f[3]);
        const auto checksum = RecordNumber<std::uint64_t>(f[4]);
        if (!length || !checksum) return;
        text = AppendedText{*length, *checksum};
      }
      // Takes over the waiting entries. A vector moved from is not sure to be empty, hence the
      // clear, without which old entries could join the next append.
      state.openAppend = std::move(replay.announced);
      replay.announced.clear();
      state.openAppendBatch = BatchFileState{{*device, *inode}, *size};
      state.openAppendText = text;
      return;
    }
    case 'B':
      if (!IsWhole(f, 0, replay.marked)) return;
      // Only now do the entries count as handled. After an N they are forgotten without that.
      state.handled.insert(state.openAppend.begin(), state.openAppend.end());
      EndAppend(state);
      return;
    case 'N':
      if (IsWhole(f, 0, replay.marked)) EndAppend(state);
      return;
    case 'R':
      // The name is written as it is and has to be one word; with a blank in it the record has
      // four fields and is passed over.
      if (f.size() == 3 && f[2] == kRecordEnd)
        if (auto i = RecordNumber<std::size_t>(f[0])) state.openMoves[*i] = std::string(f[1]);
      return;
    case 'D':
      if (IsWhole(f, 1, replay.marked))
        if (auto i = RecordNumber<std::size_t>(f[0])) {
          // Closes the move opened by R and marks the entry as handled in one step.
          state.openMoves.erase(*i);
          state.handled.insert(*i);
        }
      return;
    default:
      return;
  }
}

std::string Record(std::string text) { return text + " " + std::string(kRecordEnd); }

}  // namespace

AppendedText AppendedTextOf(std::string_view data) {
  return {static_cast<std::int64_t>(data.size()), common::TextFingerprint(data)};
}

RunJournal::RunJournal(const std::string& workDir)
    : workDir_(workDir),
      path_(workDir + kJournalName),
      holdPath_(workDir + kHoldName),
      workListPath_(workDir + kWorkListName) {}

bool RunJournal::Exists() const { return common::PathExists(path_); }

// Needs a state loaded with kKept. Say recordedFrom is 10. Entry 7 gives true, as nothing was
// recorded for it. Entry 12 gives false without an X record, or with one of another fingerprint.
// With a matching X from this boot, the E record decides: it outlives a kill, so its absence means
// the deletion was not started. With an X from another boot the answer is true, since a power
// failure may have lost the E.
bool JournalState::MayHaveDeleted(std::size_t entry, std::uint64_t fingerprint, std::string_view thisBoot) const {
  if (!recordedFrom || entry < *recordedFrom) return true;
  const auto found = deletions.find(entry);
  if (found == deletions.end() || found->second.fingerprint != fingerprint) return false;
  // Two unknown boots may be different ones, so they do not count as the same.
  const bool sameBoot = found->second.boot == thisBoot && thisBoot != kUnknownBoot;
  return !sameBoot || deleting.count(entry) > 0;
}

// Without a journal the state is the empty one, the same as for a journal with no records.
JournalState RunJournal::Load(DeletionRecords deletions) const {
  Replay replay;
  replay.deletions = deletions;
  common::TextReader reader;
  if (!reader.OpenIfPresent(path_, platform::Links::kRefuse)) return replay.state;
  while (!reader.AtEnd()) Apply(reader.ReadLine(), replay);
  reader.Close();
  return replay.state;
}

// One write for the whole group, then a commit: a group cut short by a kill
// is never half applied, since only its last record (J, B, D) takes effect.
// A journal just created is committed with its directory entry. After a
// record that is not committed (one per deletion) the file stays open for
// the next.
void RunJournal::AppendRecords(const std::vector<std::string>& records, bool commit) {
  if (records.empty()) return;
  std::string text;
  for (const std::string& record : records) {
    // Line ends go only between the records; WriteLine adds the last one.
    if (!text.empty()) text += "\r\n";
    text += record;
  }
  bool created = false;
  if (!writer_.IsOpen()) {
    created = writer_.Append(path_, platform::Links::kRefuse);
    // Ends a line torn by a power failure. Otherwise the first new record would be glued to it and
    // lost. A writer still open has ended its own last line.
    if (!writer_.EndsAtLineStart()) writer_.WriteLine("");
  }
  writer_.WriteLine(text);
  if (commit) {
    writer_.Commit();
    writer_.Close();
  }
  if (!created) return;
  if (platform::DosError e = platform::CommitFileSystemOf(workDir_); e != platform::kOk)
    common::StopOnIoError(e, workDir_);
}

// Once this is written, an entry from `first` on must not be deleted without its X and E records,
// because MayHaveDeleted takes a missing one as a sign that the file was left alone.
void RunJournal::BeginRecordedEntries(std::size_t first) { AppendRecords({Record("V " + std::to_string(first))}); }

// Has to return before StartDeletion is called for these entries: the X records are committed
// here, the E records are not.
void RunJournal::AnnounceDeletions(const std::vector<std::pair<std::size_t, std::uint64_t>>& deletions) {
  const std::string boot = ThisBoot();
  std::vector<std::string> records;
  for (const auto& [i, fingerprint] : deletions)
    records.push_back(Record("X " + std::to_string(i) + " " + std::to_string(fingerprint) + " " + boot));
  AppendRecords(records);
}

// Not committed: a kill keeps it, and after a power failure the X records
// alone decide.
void RunJournal::StartDeletion(std::size_t entry) { AppendRecords({Record("E " + std::to_string(entry))}, false); }

// A record field: one word, never the end mark.
std::string ThisBoot() {
  const std::string id = platform::SystemBootId();
  // A blank would split the id into two fields and make the X record unreadable, so such an id is
  // replaced by the unknown boot.
  if (id.empty() || id.find_first_of(" .") != std::string::npos) return std::string(kUnknownBoot);
  return id;
}

// To be called before the batch is written, with its state from before. Entries 3 and 4 give "A 3
// .", "A 4 ." and then the J. Until ConfirmAppend or AbandonAppend follows, the append stays open
// and BatchAppendInterrupted reports it.
void RunJournal::AnnounceAppend(const std::vector<std::size_t>& entries, const BatchFileState& before,
                                const AppendedText& text) {
  std::vector<std::string> records;
  for (std::size_t i : entries) records.push_back(Record("A " + std::to_string(i)));
  records.push_back("J " + std::to_string(before.identity.device) + " " + std::to_string(before.identity.inode) +
                    " " + std::to_string(before.size) + " " + std::to_string(text.length) + " " +
                    std::to_string(text.checksum) + " " + std::string(kRecordEnd));
  AppendRecords(records);
}

// Only for jobs already committed to the batch: a later replay counts the entries as handled and
// no longer as open.
void RunJournal::ConfirmAppend() { AppendRecords({Record("B")}); }

void RunJournal::AbandonAppend() { AppendRecords({Record("N")}); }

void RunJournal::AnnounceMoves(const std::vector<std::pair<std::size_t, std::string>>& moves) {
  std::vector<std::string> records;
  for (const auto& [i, name] : moves) records.push_back("R " + std::to_string(i) + " " + name + " " + std::string(kRecordEnd));
  AppendRecords(records);
}

void RunJournal::ConfirmMoves(const std::vector<std::size_t>& entries) {
  std::vector<std::string> records;
  for (std::size_t i : entries) records.push_back(Record("D " + std::to_string(i)));
  AppendRecords(records);
}

// StartDeletion leaves the writer open, so it is closed before its file is deleted. The hold goes
// last: a stop in between leaves a held directory without a journal, not a journal that has lost
// its hold.
void RunJournal::Erase() {
  if (writer_.IsOpen()) writer_.Close();
  common::DeleteFileIfPresent(path_);
  Release();
}

// The text is for a reader only, as Held asks just whether the file exists. The commit makes the
// hold outlast a power failure.
void RunJournal::Hold(const std::string& why) {
  common::TextWriter hold;
  hold.Create(holdPath_);
  hold.WriteLine(why);
  hold.Commit();
  hold.Close();
}

// A hold without a work list beside it does not count.
bool RunJournal::Held() const { return common::PathExists(holdPath_) && common::PathExists(workListPath_); }

void RunJournal::Release() { common::DeleteFileIfPresent(holdPath_); }

// The configured directory is added because it may not be among the recorded ones; if it is, it is
// merely looked at twice. Deletion records are passed over, as only the open append matters here.
bool BatchAppendInterrupted(const config::FaxConfig& cfg) {
  std::vector<std::string> dirs = RecordedWorkDirs();
  dirs.push_back(cfg.WorkDir);
  for (const std::string& dir : dirs) {
    const RunJournal journal(dir);
    if (journal.Held() || journal.Load(DeletionRecords::kPassedOver).openAppendBatch) return true;
  }
  return false;
}

}  // namespace tv::spool
