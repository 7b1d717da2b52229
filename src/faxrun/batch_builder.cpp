#include "faxrun/batch_builder.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/activity_log.h"
#include "common/dos_text_file.h"
#include "common/exit_codes.h"
#include "common/run_exit.h"
#include "common/text_helpers.h"
#include "faxrun/command_template.h"
#include "faxrun/recipient_vetting.h"
#include "spool/run_journal.h"
#include "spool/work_list.h"
#include "ui/screen.h"

namespace tv::faxrun {

using namespace spool;

using common::TextReader;
namespace {

constexpr std::size_t kNamesLogged = 10;
constexpr std::string_view kNoConversion = "NONE";
constexpr std::string_view kLineEnd = "\r\n";

using JobLines = std::vector<std::string>;

std::string DeleteLine(const config::FaxConfig& cfg, std::string_view fileName) {
  return common::ShortText("If errorlevel " + cfg.SentErrorLevel + " del " + cfg.WorkDir + std::string(fileName));
}

JobLines PlainJob(const config::FaxConfig& cfg, std::string_view fileName, std::string_view number) {
  const std::string file = common::ShortText(cfg.WorkDir + std::string(fileName));
  JobLines job{ExpandSendTemplate(common::TrimRight(cfg.SendCommand), file, number, SendJobKind::Plain)};
  if (!cfg.SentErrorLevel.empty()) job.push_back(DeleteLine(cfg, fileName));
  return job;
}

JobLines ConvertingJob(const config::FaxConfig& cfg, std::string_view fileName, std::string_view number) {
  const std::string converted = ConvertedNameOf(fileName, cfg.ConvertedExt);
  JobLines job{ExpandConvertTemplate(cfg.ConvertCommand, fileName, converted),
               ExpandSendTemplate(cfg.SendCommand, converted, number, SendJobKind::Converted)};
  if (!cfg.SentErrorLevel.empty()) {
    job.push_back(DeleteLine(cfg, fileName));
    job.push_back(DeleteLine(cfg, converted));
  }
  return job;
}

// The job's lines, each with its line end, and the empty line that ends it.
std::string JobText(const config::FaxConfig& cfg, std::string_view fileName, std::string_view number) {
  const JobLines job = cfg.ConvertCommand == kNoConversion ? PlainJob(cfg, fileName, number)
                                                           : ConvertingJob(cfg, fileName, number);
  std::string text;
  for (const std::string& line : job) text += line + std::string(kLineEnd);
  return text + std::string(kLineEnd);
}

void AppendOrStop(const config::FaxConfig& cfg, std::string_view text, const BatchAppendHooks& hooks) {
  const std::string path = cfg.FaxDir + kBatchName;
  if (platform::DosError error = AppendToBatch(cfg.FaxDir, text, hooks); error != platform::kOk)
    common::StopOnIoError(error, path);
}

struct Rejection {
  std::size_t entry = 0;
  std::string fileName;
  std::string badName;
};

void Log(const std::string& line) { common::TheLog().AppendLine(line); }

// "2 requests (1.txt 3.txt)", with the first few names.
std::string NamesText(const std::vector<std::string>& names) {
  std::string text = std::to_string(names.size()) + (names.size() == 1 ? " request (" : " requests (");
  for (std::size_t k = 0; k < names.size() && k < kNamesLogged; ++k) text += (k ? " " : "") + names[k];
  return text + (names.size() > kNamesLogged ? " ...)" : ")");
}

// The batch step stays held, and the batch runner away, until a run finds
// the journal and the batch agreeing.
[[noreturn]] void StopDisagreement(RunJournal& journal, const std::string& why) {
  Log(why);
  journal.Hold(why);
  common::StopRun(common::kExitJournalDisagrees, "The run journal and RARED.BAT disagree", common::kMessageRow,
                  "ERROR 33 - The run journal and Rared.bat disagree: nothing more is added to Rared.bat");
}

// An append that an earlier run announced and did not confirm, judged by
// what the batch holds from where it started (an older run's J tells only
// the size): done, redone from the vetting, completed, or, when no stop can
// explain the batch, left for the operator. The entries found done are
// added to the state's handled ones.
class OpenAppend {
 public:
  OpenAppend(const config::FaxConfig& cfg, RunJournal& journal, JournalState& state)
      : cfg_(cfg), journal_(journal), state_(state) {}

  void Settle() {
    if (!state_.openAppendBatch) return;
    if (!state_.openAppendText) return SettleBySize();
    AppendFound found = AppendFound::kUnsound;
    const std::string data = AnnouncedData();
    if (platform::DosError e = SettleAnnouncedAppend(cfg_.FaxDir, *state_.openAppendBatch, *state_.openAppendText,
                                                     data, found);
        e != platform::kOk)
      common::StopOnIoError(e, cfg_.FaxDir + kBatchName);
    if (found == AppendFound::kCompleted)
      Log("The jobs an earlier run was adding to " + std::string(kBatchName) + " when it stopped are completed");
    if (found == AppendFound::kUnsound && !AnnouncedFileLeft()) found = AppendFound::kNothing;
    switch (found) {
      case AppendFound::kWhole:
      case AppendFound::kCompleted:
        return Confirm();
      case AppendFound::kNothing:
        return journal_.AbandonAppend();
      case AppendFound::kUnsound:
        StopUnsound();
    }
  }

 private:
  void SettleBySize() {
    const std::optional<std::int64_t> size = FindBatchSize(cfg_.FaxDir, state_.openAppendBatch->identity);
    if (size && *size > state_.openAppendBatch->size) return Confirm();
    journal_.AbandonAppend();
  }

  void Confirm() {
    journal_.ConfirmAppend();
    state_.handled.insert(state_.openAppend.begin(), state_.openAppend.end());
  }

  // The entries of the append, in list order.
  std::vector<WorkListEntry> AnnouncedEntries() const {
    std::vector<WorkListEntry> entries;
    WorkListReader list;
    if (!list.Open(cfg_.WorkDir)) return entries;
    const std::set<std::size_t> announced(state_.openAppend.begin(), state_.openAppend.end());
    std::size_t i = 0;
    for (WorkListEntry entry; list.Next(entry); ++i)
      if (announced.count(i)) entries.push_back(entry);
    list.Close();
    return entries;
  }

  // The text the append wrote, made again from its entries; empty when that
  // is not the text announced (the configuration changed since).
  std::string AnnouncedData() const {
    std::string jobs;
    for (const WorkListEntry& entry : AnnouncedEntries()) jobs += JobText(cfg_, entry.fileName, entry.faxNumber);
    for (const std::string& data : {jobs, std::string(kLineEnd) + jobs})
      if (AppendedTextOf(data) == *state_.openAppendText) return data;
    return {};
  }

  // With every file of the append gone (sent and deleted, or taken away by
  // the operator) there is nothing left that could be sent twice.
  bool AnnouncedFileLeft() const {
    for (const WorkListEntry& entry : AnnouncedEntries())
      if (IsPlainFileName(entry.fileName) && common::PathExists(cfg_.WorkDir + entry.fileName)) return true;
    return false;
  }

  [[noreturn]] void StopUnsound() const {
    std::vector<std::string> names;
    for (const WorkListEntry& entry : AnnouncedEntries()) names.push_back(entry.fileName);
    StopDisagreement(journal_, "The run journal " + cfg_.WorkDir + kJournalName + " announces the jobs of " +
                                   NamesText(names) + " from byte " + std::to_string(state_.openAppendBatch->size) +
                                   " of " + cfg_.FaxDir + kBatchName + " on (" +
                                   std::to_string(state_.openAppendText->length) +
                                   " bytes), but the batch holds neither those jobs nor its size before them");
  }

  const config::FaxConfig& cfg_;
  RunJournal& journal_;
  JournalState& state_;
};

// One batch step over the work list: what an earlier run left unfinished
// is settled first, then every entry not yet handled is vetted; the jobs of
// the accepted ones go into the batch, and the files of the rejected ones
// into the bad-message directory, a group of entries at a time, each step
// announced in and confirmed by the run journal. The list and the journal
// are erased when every entry is handled. The list is read as it goes, so
// the step holds one group, whatever the length of the list.
class BatchStep {
 public:
  BatchStep(const config::FaxConfig& cfg, const RejectionNotice& notice)
      : cfg_(cfg), notice_(notice), journal_(cfg.WorkDir), state_(journal_.Load(DeletionRecords::kPassedOver)) {}

  void Run() {
    OpenAppend(cfg_, journal_, state_).Settle();
    FinishOpenMoves();
    RefuseJobsAlreadyBatched();
    ReleaseHold();
    WorkListReader list;
    if (!list.Open(cfg_.WorkDir)) return;
    std::size_t i = 0;
    try {
      for (WorkListEntry entry; list.Next(entry); ++i) {
        if (IsWaiting(i, entry)) Vet(i, entry);
        if (IsDamaged(i, entry)) LogDamaged(i, entry);
        if (accepted_.size() + rejected_.size() >= kGroupSize) Complete();
      }
    } catch (const common::RunExit&) {
      Complete();
      LogLeftOver(list, i);
      throw;
    }
    list.Close();
    Complete();
    common::DeleteFileIfPresent(cfg_.WorkDir + kWorkListName);
    journal_.Erase();
  }

 private:
  static constexpr std::size_t kGroupSize = 512;

  // Tarvelin names its files "k.txt"; an entry naming anything but a plain
  // file of the work directory (a damaged list) is never taken.
  bool IsWaiting(std::size_t i, const WorkListEntry& entry) const {
    return !state_.handled.count(i) && IsPlainFileName(entry.fileName) &&
           common::PathExists(cfg_.WorkDir + entry.fileName);
  }

  // A line that names no plain file, and is no empty line either, is
  // damaged.
  bool IsDamaged(std::size_t i, const WorkListEntry& entry) const {
    return !state_.handled.count(i) && !IsPlainFileName(entry.fileName) && entry != WorkListEntry{};
  }

  static void LogDamaged(std::size_t i, const WorkListEntry& entry) {
    common::TheLog().AppendLine(std::string(kWorkListName) + " line " + std::to_string(i + 1) +
                                " skipped, it names no file of the work directory: " +
                                common::OnOneLine(WorkListLine(entry)));
  }

  void ReleaseHold() {
    if (!journal_.Held()) return;
    journal_.Release();
    Log("The run journal and " + std::string(kBatchName) + " agree again: the batch step goes on");
  }

  // Jobs of entries the journal calls waiting are already in the batch: no
  // stop makes that (the journal is forced to disk before each append),
  // only a journal that lost records, so nothing more is appended.
  void RefuseJobsAlreadyBatched() {
    const std::vector<std::uint64_t> batched = JobFingerprintsInBatch(cfg_.FaxDir);
    if (batched.empty()) return;
    WorkListReader list;
    if (!list.Open(cfg_.WorkDir)) return;
    std::vector<std::string> names;
    std::size_t i = 0;
    for (WorkListEntry entry; list.Next(entry); ++i) {
      if (!IsWaiting(i, entry)) continue;
      const std::uint64_t job = common::TextFingerprint(JobText(cfg_, entry.fileName, entry.faxNumber));
      if (std::binary_search(batched.begin(), batched.end(), job)) names.push_back(entry.fileName);
    }
    list.Close();
    if (names.empty()) return;
    StopDisagreement(journal_, std::string(kBatchName) + " already holds the jobs of " + NamesText(names) +
                                   ", which the run journal " + cfg_.WorkDir + kJournalName + " counts as waiting");
  }

  void FinishOpenMoves() {
    if (state_.openMoves.empty()) return;
    WorkListReader list;
    if (!list.Open(cfg_.WorkDir)) return;
    std::vector<std::size_t> moved;
    std::size_t i = 0;
    for (WorkListEntry entry; list.Next(entry); ++i) {
      const auto move = state_.openMoves.find(i);
      if (move == state_.openMoves.end() || !IsPlainFileName(entry.fileName) || !IsPlainFileName(move->second))
        continue;
      MoveToBadMessages(cfg_, entry.fileName, move->second);
      moved.push_back(i);
    }
    list.Close();
    ConfirmMoves(moved);
  }

  // A rejection is logged when it is decided, so that a later entry whose
  // vetting stops the run logs its error after it; its file moves with the
  // group.
  void Vet(std::size_t i, const WorkListEntry& entry) {
    const VetVerdict verdict = VetRequest(cfg_, entry.faxNumber, entry.senderName);
    if (verdict == VetVerdict::Accepted) {
      accepted_.push_back(i);
      jobs_ += JobText(cfg_, entry.fileName, entry.faxNumber);
      return;
    }
    if (notice_) notice_(verdict, entry);
    const std::string badName = FreeBadMessageName(cfg_, entry.fileName, chosenBadNames_);
    LogRejection(cfg_, verdict, entry.senderName, entry.faxNumber, entry.fileName, badName);
    rejected_.push_back({i, entry.fileName, badName});
    chosenBadNames_.push_back(badName);
  }

  void Complete() {
    AppendAccepted();
    MoveRejected();
  }

  void AppendAccepted() {
    if (accepted_.empty()) return;
    AppendOrStop(cfg_, jobs_,
                 {[&](const BatchFileState& before, std::string_view data) {
                    journal_.AnnounceAppend(accepted_, before, AppendedTextOf(data));
                  },
                  [&] { journal_.ConfirmAppend(); }});
    accepted_.clear();
    jobs_.clear();
  }

  void MoveRejected() {
    if (rejected_.empty()) return;
    std::vector<std::pair<std::size_t, std::string>> moves;
    for (const Rejection& r : rejected_) moves.emplace_back(r.entry, r.badName);
    journal_.AnnounceMoves(moves);
    std::vector<std::size_t> moved;
    for (const Rejection& r : rejected_) {
      MoveToBadMessages(cfg_, r.fileName, r.badName);
      moved.push_back(r.entry);
    }
    ConfirmMoves(moved);
    rejected_.clear();
    chosenBadNames_.clear();
  }

  void ConfirmMoves(const std::vector<std::size_t>& moved) {
    if (moved.empty()) return;
    // The copies are on disk before the journal says the moves are done.
    platform::CommitFileSystemOf(cfg_.BadMsgDir);
    journal_.ConfirmMoves(moved);
  }

  // The entry at `stopped` and those after it that are still waiting.
  void LogLeftOver(WorkListReader& list, std::size_t stopped) {
    std::size_t left = 0;
    std::size_t i = stopped + 1;
    for (WorkListEntry entry; list.Next(entry); ++i) left += IsWaiting(i, entry);
    list.Close();
    ++left;
    common::TheLog().AppendLine(std::to_string(left) + (left == 1 ? " request" : " requests") +
                                " left for the next run");
  }

  const config::FaxConfig& cfg_;
  const RejectionNotice& notice_;
  RunJournal journal_;
  JournalState state_;
  std::vector<std::size_t> accepted_;
  std::string jobs_;
  std::vector<Rejection> rejected_;
  std::vector<std::string> chosenBadNames_;  // the bad names of rejected_
};

}  // namespace

void AppendBatchJob(const config::FaxConfig& cfg, std::string_view fileName, std::string_view number) {
  AppendOrStop(cfg, JobText(cfg, fileName, number), {});
}

void BuildBatch(const config::FaxConfig& cfg, const RejectionNotice& notice) {
  ui::Screen& screen = ui::TheScreen();
  TextReader workList;
  if (!workList.OpenIfPresent(cfg.WorkDir + kWorkListName, platform::Links::kRefuse)) {
    screen.WriteCentred(common::kMessageRow, "No files to Fax at this time", ui::MessageColour(), 0);
    common::TheLog().AppendLine("No Faxes to send at this time");
    return;
  }
  workList.Close();
  screen.WriteCentred(common::kLowerMessageRow, "Making RARED.BAT. . .", ui::MessageColour(), 0);
  BatchStep(cfg, notice).Run();
}

}  // namespace tv::faxrun
