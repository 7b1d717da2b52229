// The run journal "rared.jnl" in the work directory: what the export and the
// batch step have done with the entries of the work list, so that a run that
// stops anywhere (killed, power lost, disk full, a list file missing) is
// finished by the next run, and no entry is batched or moved twice.
//
// One record per line (CR LF), entries counted from 0 in work-list order.
// Every record ends in a "." field, so that a record cut short ("D 12 ."
// cut to "D 1") is no record. Every group of records is committed before
// the step it announces starts, or after the step it confirms has been
// committed:
//   V <n> .                 the records after this line end in their mark;
//                           the deletions of entries n and on are recorded
//                           (X, E) before they are made
//   X <i> <fingerprint> <boot> .  the message of entry i, whose header lines
//                           have that fingerprint, is among the next ones
//                           deleted from the area, in the boot of that id
//   E <i> .                 that deletion starts now (written, not committed:
//                           it survives a kill, not always a power failure)
//   A <i> .                 entry i belongs to the append that follows
//   J <dev> <inode> <size> <length> <checksum> .
//                           the jobs of the A entries since the last J go
//                           into the batch file of that identity and size:
//                           <length> bytes from offset <size> on (a line
//                           end first when the batch ended inside a line),
//                           whose TextFingerprint is <checksum>. A J without
//                           the last two (an older run's) says only that the
//                           file grows.
//   B .                     that append is complete: its entries are handled
//   N .                     that append never happened (found by a later run)
//   R <i> <name> .          entry i is rejected; its file moves to the
//                           bad-message directory under that name
//   D <i> .                 entry i's file has been moved: it is handled
// X records are committed a group at a time, before the first deletion of
// the group. Within the boot that wrote them, only an entry with its E may
// have been deleted; after a restart, every entry with its X.
// Lines before the first V were written by an earlier version that marked
// only J and R: there A, B, N and D are read without their mark too. The
// entries below the first V's n (all of them without a V) were exported by
// that version: one whose message is gone counts as deleted by it.
// The journal and the work list are erased together once every entry is
// handled: the work list first, so that a list is never left without the
// journal that says which of its entries are done.
//
// "rared.hld" beside them holds the batch step (and keeps the batch runner
// away from the batch) while the journal and the batch disagree in a way
// no stop explains; it holds the line that says how, for the operator.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/dos_text_file.h"
#include "config/fax_config.h"
#include "platform/dos_file.h"

namespace tv::spool {

inline constexpr const char* kJournalName = "rared.jnl";
inline constexpr const char* kHoldName = "rared.hld";

// The batch file as it was just before an append.
struct BatchFileState {
  platform::FileIdentity identity;
  std::int64_t size = 0;
};

// The text an append writes, as the journal knows it without keeping it.
struct AppendedText {
  std::int64_t length = 0;
  std::uint64_t checksum = 0;
  friend bool operator==(const AppendedText&, const AppendedText&) = default;
};

AppendedText AppendedTextOf(std::string_view data);

struct AnnouncedDeletion {
  std::uint64_t fingerprint = 0;
  std::string boot;
};

struct JournalState {
  std::set<std::size_t> handled;
  // An append that was announced but neither confirmed nor abandoned.
  std::vector<std::size_t> openAppend;
  std::optional<BatchFileState> openAppendBatch;
  std::optional<AppendedText> openAppendText;  // none in an older run's J
  // Moves to the bad-message directory that were announced, not confirmed.
  std::map<std::size_t, std::string> openMoves;
  // The first entry whose deletion is recorded; none before the first V.
  std::optional<std::size_t> recordedFrom;
  // Entries whose message was to be deleted (X), and those whose deletion
  // started (E).
  std::map<std::size_t, AnnouncedDeletion> deletions;
  std::set<std::size_t> deleting;

  // Whether this directory may have deleted the message of entry i, whose
  // exported header lines have that fingerprint, as seen in the boot
  // `thisBoot`: never when its deletion is recorded nowhere, as a message
  // another run took is not.
  bool MayHaveDeleted(std::size_t entry, std::uint64_t fingerprint, std::string_view thisBoot) const;
};

// Whether a reading keeps the deletion records (X, E): one pair per request
// exported, which only the export reads back.
enum class DeletionRecords { kKept, kPassedOver };

class RunJournal {
 public:
  explicit RunJournal(const std::string& workDir);

  bool Exists() const;
  // The state the journal records; empty when there is none.
  JournalState Load(DeletionRecords deletions = DeletionRecords::kKept) const;

  // Starts recording deletions from entry `first` on; the records after it
  // are written in the marked grammar.
  void BeginRecordedEntries(std::size_t first);
  // Entries with the fingerprints of their messages, committed.
  void AnnounceDeletions(const std::vector<std::pair<std::size_t, std::uint64_t>>& deletions);
  void StartDeletion(std::size_t entry);
  void AnnounceAppend(const std::vector<std::size_t>& entries, const BatchFileState& before,
                      const AppendedText& text);
  void ConfirmAppend();
  void AbandonAppend();
  void AnnounceMoves(const std::vector<std::pair<std::size_t, std::string>>& moves);
  void ConfirmMoves(const std::vector<std::size_t>& entries);
  void Erase();

  void Hold(const std::string& why);
  // While the work list lives: a hold left beside no list holds nothing.
  bool Held() const;
  void Release();

 private:
  void AppendRecords(const std::vector<std::string>& records, bool commit = true);

  std::string workDir_;
  std::string path_;
  std::string holdPath_;
  std::string workListPath_;
  common::TextWriter writer_;
};

// The id of the system's current boot ("unknown" when it cannot be read):
// what tells a kill, after which every write is there, from a restart.
std::string ThisBoot();

// True when Tarvelin's last run stopped between announcing an append to the
// batch file and confirming it, or found the journal and the batch
// disagreeing, in the work directory of the configuration or in one that an
// earlier configuration named (Tarvelin.wrk): the batch must not be taken
// away before a run has found out which of those jobs are in it.
bool BatchAppendInterrupted(const config::FaxConfig& cfg);

}  // namespace tv::spool
