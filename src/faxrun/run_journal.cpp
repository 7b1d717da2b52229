/*
 * Keeps a journal in the work directory, from which Load can tell which work-list entries are
 * handled and which step was cut short. Steps come in pairs: an announcement opens an append or a
 * move, and a confirmation closes it. Load replays the lines in order through Apply, so their
 * order in the file carries meaning. A separate hold file marks a work directory as held, and
 * BatchAppendInterrupted looks at both the hold and the journal.
 */
#include "faxrun/run_journal.h"

#include <string_view>

#include "common/dos_text_file.h"
#include "common/journal_records.h"
#include "common/run_exit.h"
#include "common/text_helpers.h"
#include "faxrun/run_setup.h"
#include "faxrun/work_list.h"
#include "platform/dos_file.h"

namespace tv::faxrun {
namespace {

using common::kRecordEnd;

// The fields of a record after its letter.
std::vector<std::string_view> FieldsOf(std::string_view record) { return common::RecordFields(record.substr(1)); }

// Applies one record; a torn or unknown record (the last line after a power
// failure) changes nothing.
void Apply(std::string_view record, JournalState& state, std::vector<std::size_t>& announced) {
  if (record.empty()) return;
  const std::vector<std::string_view> f = FieldsOf(record);
  switch (record[0]) {
    case 'A':
      // An A only collects an entry number; it has no effect until a J follows.
      if (f.size() == 1)
        if (auto i = common::RecordNumber<std::size_t>(f[0])) announced.push_back(*i);
      return;
    case 'J': {
      // Four fields are device, inode, size and the end mark; six add the length and checksum of
      // the appended text. The end mark must come last, so a line torn inside a number, 50 left of
      // 500, is not taken for a whole one.
      if ((f.size() != 4 && f.size() != 6) || f.back() != kRecordEnd) return;
      const auto device = common::RecordNumber<std::uint64_t>(f[0]), inode = common::RecordNumber<std::uint64_t>(f[1]);
      const auto size = common::RecordNumber<std::int64_t>(f[2]);
      if (!device || !inode || !size) return;
      std::optional<AppendedText> text;
      if (f.size() == 6) {
        const auto length = common::RecordNumber<std::int64_t>(f[3]);
        const auto checksum = common::RecordNumber<std::uint64_t>(f[4]);
        if (!length || !checksum) return;
        text = AppendedText{*length, *checksum};
      }
      state.openAppend = std::move(announced);
      // A moved-from vector has no guaranteed contents, so it is cleared before the next group
      // collects into it.
      announced.clear();
      state.openAppendBatch = BatchFileState{{*device, *inode}, *size};
      state.openAppendText = text;
      return;
    }
    case 'B':
      // After A 3, A 4 and J, a B puts 3 and 4 into handled and falls through to close the append.
      // An N closes it without adding either.
      state.handled.insert(state.openAppend.begin(), state.openAppend.end());
      [[fallthrough]];
    case 'N':
      state.openAppend.clear();
      state.openAppendBatch.reset();
      state.openAppendText.reset();
      return;
    case 'R':
      if (f.size() == 3 && f[2] == kRecordEnd)
        if (auto i = common::RecordNumber<std::size_t>(f[0])) state.openMoves[*i] = std::string(f[1]);
      return;
    case 'D':
      if (f.size() == 1)
        if (auto i = common::RecordNumber<std::size_t>(f[0])) {
          // The entry counts as handled even when no R for it was read.
          state.openMoves.erase(*i);
          state.handled.insert(*i);
        }
      return;
    default:
      return;
  }
}

}  // namespace

AppendedText AppendedTextOf(std::string_view data) {
  return {static_cast<std::int64_t>(data.size()), common::TextFingerprint(data)};
}

RunJournal::RunJournal(const std::string& workDir)
    : path_(workDir + kJournalName), holdPath_(workDir + kHoldName), workListPath_(workDir + kWorkListName) {}

bool RunJournal::Exists() const { return common::PathExists(path_); }

JournalState RunJournal::Load() const {
  JournalState state;
  common::TextReader reader;
  if (!reader.OpenIfPresent(path_, platform::Links::kRefuse)) return state;
  std::vector<std::size_t> announced;
  while (!reader.AtEnd()) Apply(reader.ReadLine(), state, announced);
  reader.Close();
  return state;
}

// One write for the whole group, then a commit: a group cut short by a kill
// is never half applied, since only its last record (J, B, D) takes effect.
void RunJournal::AppendRecords(const std::vector<std::string>& records) {
  // Without this test an empty group would still write a blank line.
  if (records.empty()) return;
  std::string text;
  for (const std::string& record : records) {
    if (!text.empty()) text += "\r\n";
    text += record;
  }
  common::TextWriter journal;
  journal.Append(path_, platform::Links::kRefuse);
  // A last line torn by a power failure may lack its line end; ending it first keeps the new
  // record from being glued to it.
  if (!journal.EndsAtLineStart()) journal.WriteLine("");
  journal.WriteLine(text);
  journal.Commit();
  journal.Close();
}

void RunJournal::AnnounceAppend(const std::vector<std::size_t>& entries, const BatchFileState& before,
                                const AppendedText& text) {
  std::vector<std::string> records;
  for (std::size_t i : entries) records.push_back("A " + std::to_string(i));
  // J goes after the A lines because Apply gives it the numbers collected so far.
  records.push_back("J " + std::to_string(before.identity.device) + " " + std::to_string(before.identity.inode) +
                    " " + std::to_string(before.size) + " " + std::to_string(text.length) + " " +
                    std::to_string(text.checksum) + " " + std::string(kRecordEnd));
  AppendRecords(records);
}

void RunJournal::ConfirmAppend() { AppendRecords({"B"}); }

void RunJournal::AbandonAppend() { AppendRecords({"N"}); }

void RunJournal::AnnounceMoves(const std::vector<std::pair<std::size_t, std::string>>& moves) {
  std::vector<std::string> records;
  for (const auto& [i, name] : moves) records.push_back("R " + std::to_string(i) + " " + name + " " + std::string(kRecordEnd));
  AppendRecords(records);
}

void RunJournal::ConfirmMoves(const std::vector<std::size_t>& entries) {
  std::vector<std::string> records;
  for (std::size_t i : entries) records.push_back("D " + std::to_string(i));
  AppendRecords(records);
}

void RunJournal::Erase() {
  // The journal goes first, so a kill between the two deletions leaves the hold standing.
  common::DeleteFileIfPresent(path_);
  Release();
}

void RunJournal::Hold(const std::string& why) {
  common::TextWriter hold;
  hold.Create(holdPath_);
  hold.WriteLine(why);
  hold.Commit();
  hold.Close();
}

// A hold file left behind without a work list reads as not held.
bool RunJournal::Held() const { return common::PathExists(holdPath_) && common::PathExists(workListPath_); }

void RunJournal::Release() { common::DeleteFileIfPresent(holdPath_); }

bool BatchAppendInterrupted(const config::FaxConfig& cfg) {
  std::vector<std::string> dirs = RecordedWorkDirs();
  dirs.push_back(cfg.WorkDir);
  for (const std::string& dir : dirs) {
    const RunJournal journal(dir);
    // A J with no B or N after it leaves openAppendBatch set; that or a hold in a single directory
    // is enough.
    if (journal.Held() || journal.Load().openAppendBatch) return true;
  }
  return false;
}

}  // namespace tv::faxrun
