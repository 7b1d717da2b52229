#include "faxrun/message_export.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include "common/activity_log.h"
#include "common/dos_text_file.h"
#include "common/exit_codes.h"
#include "common/run_exit.h"
#include "common/text_helpers.h"
#include "faxrun/exported_requests.h"
#include "faxrun/fax_subject.h"
#include "spool/run_journal.h"
#include "spool/work_list.h"
#include "msgbase/factory/area_place.h"
#include "msgbase/factory/make_msg_base.h"
#include "msgbase/header_helpers.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "ui/screen.h"

namespace tv::faxrun {

using namespace spool;

using common::TextReader;
using common::TextWriter;
namespace {

constexpr int kNumberColumn = 8;       // the running message number, row 8
constexpr int kCursorColumnAfterOpenFailure = 1;
constexpr int kCursorRowAfterOpenFailure = 23;

constexpr std::uint16_t kTextWidth = 78;
constexpr std::size_t kSenderWidth = 45;
constexpr std::size_t kBannerWidth = 72;
constexpr std::size_t kHeadRuleWidth = 72;
constexpr std::size_t kTailRuleWidth = 71;
constexpr const char* kExportedDateMask = "MM/DD/YY";
constexpr const char* kExportExtension = ".txt";
constexpr const char* kNumberLabel = "Message Number: ";
constexpr const char* kSingleCr = "\r";
constexpr char kControlMark = 1;
// The most deletions announced in the journal with one commit. After a power
// failure the whole group in hand counts as deleted by this run: a message
// of it that another directory took meanwhile, or that a torn index hides,
// may be sent twice.
constexpr std::size_t kLargestDeletionGroup = 64;
static_assert(kLargestDeletionGroup <= ExportedRequests::kLookAhead);

// Control data stored as plain text: echomail routing, and kludges that a
// program wrote without their ^A.
constexpr std::array<std::string_view, 5> kPlainControlStarts = {"SEEN-BY:", "MSGID:", "REPLY:", "PID:", "INTL "};

std::string ExportName(std::int32_t k) { return common::LongToText(k) + kExportExtension; }
// k of a name ExportName made.
std::int32_t ExportNumber(const std::string& name) {
  return common::TextToInt(std::string_view(name).substr(0, name.size() - std::string_view(kExportExtension).size()));
}

void Log(std::string_view line) { common::TheLog().AppendLine(line); }

// The number a "Message Number: " line gives.
std::string NumberOf(std::string_view numberLine) {
  const std::string_view label = kNumberLabel;
  if (numberLine.substr(0, label.size()) == label) numberLine.remove_prefix(label.size());
  return std::string(numberLine);
}

// The header lines of an exported file; caller text is kept on its line.
struct HeaderLines {
  std::string number, date, from, to, subject;
};

struct RequestHeader {
  std::int32_t number = 0;
  std::string faxNumber;
  HeaderLines lines;
};

RequestHeader ReadHeader(msgbase::MsgBase& base) {
  RequestHeader header;
  header.number = base.MessageNumber();
  const std::string subject = base.SubjectText();
  header.faxNumber = FaxNumberOf(subject);
  HeaderLines& lines = header.lines;
  lines.number = kNumberLabel + common::LongToText(header.number);
  lines.date = common::ShortText(
      common::OnOneLine("Date: " + msgbase::DateTextByMask(base.DateText(), kExportedDateMask) + " " + base.TimeText()));
  lines.from = common::OnOneLine("From: " + msgbase::PadRight(base.SenderName(), ' ', kSenderWidth));
  lines.to = common::OnOneLine(common::ShortText("To: " + base.RecipientName()));
  lines.subject = common::OnOneLine(common::ShortText("Subj: " + FaxSubjectOf(subject)));
  return header;
}

// The header lines at the top of an exported file; nothing when the file is
// missing, or was cut short before its closing rule.
std::optional<HeaderLines> HeaderLinesOfFile(const std::string& path) {
  TextReader file;
  if (file.Open(path) != platform::kOk) return std::nullopt;
  HeaderLines lines;
  for (std::string* line : {&lines.number, &lines.date, &lines.from, &lines.to, &lines.subject})
    *line = file.ReadLine();
  bool closed = false;
  while (!file.AtEnd())
    if (file.ReadLine() == std::string(kTailRuleWidth, '-')) closed = true;
  file.Close();
  if (!closed) return std::nullopt;
  return lines;
}

// Whether the line carries on a control line that the line reader wrapped.
class ControlLineFilter {
 public:
  // True when the line just read is left out.
  bool Drops(std::string_view line, bool wrapped) {
    const bool drop = continuingControl_ || IsDroppedTextLine(line);
    continuingControl_ = drop && wrapped;
    return drop;
  }

 private:
  bool continuingControl_ = false;
};

// The text from its second line on; the first line never reaches the file.
// False when the text could not be read whole.
bool WriteMessageText(msgbase::MsgBase& base, TextWriter& out) {
  base.BeginTextRead();
  ControlLineFilter filter;
  const std::string first = base.NextTextLine(kTextWidth);
  filter.Drops(first, base.LastLineWrapped());
  while (!base.AtTextEnd()) {
    const std::string line = base.NextTextLine(kTextWidth);
    if (!filter.Drops(line, base.LastLineWrapped())) out.WriteLine(line);
  }
  return base.LastReadError() == 0;
}

void WriteClosingBanner(const config::FaxConfig& cfg, TextWriter& out) {
  out.WriteLine(kSingleCr);
  out.WriteLine(std::string(kTailRuleWidth, '-'));
  out.WriteLine(" ");
  const std::string services = common::ShortText("***  Sent to you through the services of " + cfg.BoardName + "  ***");
  out.WriteLine(common::CentreText(services, kBannerWidth, ' '));
  const std::string contact = common::ShortText(cfg.BoardPhone + "      " + cfg.BoardAddress);
  out.WriteLine(common::CentreText(contact, kBannerWidth, ' '));
}

[[noreturn]] void StopCannotCreate() {
  common::StopRun(common::kExitCannotCreate, "Unable to create output file", common::kMessageRow, "Unable to Create Fax Message");
}

void WriteHead(const RequestHeader& header, TextWriter& out) {
  out.WriteLine(header.lines.number);
  out.WriteLine(header.lines.date);
  out.WriteLine(header.lines.from);
  out.WriteLine(header.lines.to);
  out.WriteLine(header.lines.subject);
  out.WriteLine("");
  out.WriteLine(std::string(kHeadRuleWidth, '-'));
  out.WriteLine(kSingleCr);
}

void LogRequest(const RequestHeader& header) {
  ui::TheScreen().WriteAt(kNumberColumn, common::kMessageRow, common::LongToText(header.number), ui::MessageColour(), 0);
  common::TheLog().AppendLines(
      {header.lines.number, header.lines.from, header.lines.to, common::OnOneLine(header.faxNumber), kSingleCr});
}

std::string ErrorText(msgbase::ErrorCode error) { return "error " + std::to_string(error); }

// The header lines in 64 bits (FNV-1a), to tell whether a message is still
// the one that was exported without keeping its lines.
std::uint64_t Fingerprint(const HeaderLines& lines) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const std::string* line : {&lines.number, &lines.date, &lines.from, &lines.to, &lines.subject}) {
    for (const char c : *line + '\n') {
      hash ^= static_cast<unsigned char>(c);
      hash *= 1099511628211ull;
    }
  }
  return hash;
}

// An entry of an earlier run's work list that no batch step has handled.
struct UnfinishedEntry {
  std::uint64_t fingerprint = 0;
  std::string fileName;
  bool mayHaveDeleted = false;  // whether the journal says its message may be deleted by this directory
};

// One run's export over an opened area. Nothing is deleted until every
// exported file and its work-list line are on disk: the area is scanned
// once to export, the files are committed, and a second scan deletes what
// was exported, each deletion recorded in the run journal before it is
// made. A request whose message cannot be deleted is taken back (its file
// erased) and left in the area for the next run.
class AreaExport {
 public:
  AreaExport(const config::FaxConfig& cfg, msgbase::MsgBase& base)
      : cfg_(cfg), base_(base), journal_(cfg.WorkDir), requests_(cfg.WorkDir) {}

  void Run() {
    RetireStrayJournal();
    // A last line cut short is ended first, so that the entries are counted
    // as the batch step will count them.
    WorkListWriter list(cfg_.WorkDir);
    FindUnfinishedRequests();
    if (firstNewEntry_ > 0) BeginRecordedEntries();
    ExportArea(list);
    requests_.Flush();
    TakeBackVanished();
    if (platform::TakeIoResult() != platform::kOk)
      common::StopRun(common::kExitPendingIoError, "Error in output file", common::kMessageRow, "");
    list.Commit();
    if (platform::DosError e = platform::CommitFileSystemOf(cfg_.WorkDir); e != platform::kOk)
      common::StopOnIoError(e, cfg_.WorkDir);
    DeleteExported();
    CommitDeletions();
    base_.CloseArea();
    list.Close();
  }

 private:
  // The deletions reach the disk before the batch step counts their requests
  // as handled, so that a power failure never brings back the message of a
  // request that is batched already.
  void CommitDeletions() {
    const std::optional<std::string> areaDir = msgbase::AreaDirectoryOf(cfg_.MsgBaseId);
    if (requests_.Count() == 0 || !areaDir) return;
    if (platform::DosError e = platform::CommitFileSystemOf(*areaDir); e != platform::kOk)
      common::StopOnIoError(e, *areaDir);
  }

  // A work list is erased before its journal; a journal left alone belongs
  // to no list.
  void RetireStrayJournal() {
    if (!common::PathExists(cfg_.WorkDir + kWorkListName) && journal_.Exists()) journal_.Erase();
  }

  // Entries of an earlier run that no batch step has handled: their
  // messages may still be in the area if that run stopped before deleting
  // them. Their names stay taken while the list lives, so that a file
  // erased for one of them is never made again for another request.
  void FindUnfinishedRequests() {
    WorkListReader list;
    if (!list.Open(cfg_.WorkDir)) return;
    const JournalState state = journal_.Load(DeletionRecords::kKept);
    recording_ = state.recordedFrom.has_value();
    std::size_t i = 0;
    for (WorkListEntry entry; list.Next(entry); ++i) {
      if (state.handled.count(i)) continue;
      takenNames_.insert(common::UpperCase(entry.fileName));
      if (state.openMoves.count(i) || !IsPlainFileName(entry.fileName)) continue;
      const std::string path = cfg_.WorkDir + entry.fileName;
      if (!common::PathExists(path)) continue;
      const std::optional<HeaderLines> lines = HeaderLinesOfFile(path);
      if (!lines) {
        // Cut short before its end: that run never got to delete the message.
        common::DeleteFileIfPresent(path);
        continue;
      }
      const std::uint64_t fingerprint = Fingerprint(*lines);
      unfinished_.emplace(lines->number,
                          UnfinishedEntry{fingerprint, entry.fileName, state.MayHaveDeleted(i, fingerprint, ThisBoot())});
    }
    list.Close();
    firstNewEntry_ = i;
  }

  // Deletions are recorded from the first entry this version exports on;
  // the journal says so before that entry can reach the disk.
  void BeginRecordedEntries() {
    if (recording_) return;
    journal_.BeginRecordedEntries(firstNewEntry_);
    recording_ = true;
  }

  // Unfinished entries whose message the scan did not find: batched only
  // when this directory may have deleted the message itself. A message that
  // another program took, or that a torn index hides, is not this run's.
  void TakeBackVanished() {
    for (const auto& [numberLine, entry] : unfinished_) {
      if (entry.mayHaveDeleted) continue;
      common::DeleteFileIfPresent(cfg_.WorkDir + entry.fileName);
      Log("Message " + NumberOf(numberLine) + " not sent this time: another program took it from the area");
    }
    unfinished_.clear();
  }

  void ExportArea(WorkListWriter& list) {
    for (base_.ScanFrom(1); base_.ScanFound(); base_.ScanNext()) {
      base_.LoadHeader();
      if (base_.LastReadError() != 0) {
        platform::TakeIoResult();  // the failure is handled here
        Log("Message " + common::LongToText(base_.MessageNumber()) + " left in the area: its header cannot be read (" +
            ErrorText(base_.LastReadError()) + ")");
        continue;
      }
      // A format that only marks deleted messages still finds them; they
      // were exported when they were deleted.
      if (base_.HasDeleted()) continue;
      const RequestHeader header = ReadHeader(base_);
      if (requests_.Holds(header.number)) continue;  // a damaged base listing it twice
      TakeBackUnfinished(header);
      ExportCurrent(header, list);
    }
  }

  // The message of an unfinished request is still here: it is exported
  // afresh, and the earlier file is erased so it is never batched.
  void TakeBackUnfinished(const RequestHeader& header) {
    const auto [first, last] = unfinished_.equal_range(header.lines.number);
    for (auto it = first; it != last; ++it) {
      if (it->second.fingerprint != Fingerprint(header.lines)) continue;
      common::DeleteFileIfPresent(cfg_.WorkDir + it->second.fileName);
      unfinished_.erase(it);
      return;
    }
  }

  void ExportCurrent(const RequestHeader& header, WorkListWriter& list) {
    TextWriter out;
    const std::optional<std::string> fileName = CreateFreeExportFile(cfg_.WorkDir, header.number, takenNames_, out);
    if (!fileName) StopCannotCreate();
    const std::string path = cfg_.WorkDir + *fileName;
    bool whole = false;
    try {
      WriteHead(header, out);
      whole = WriteMessageText(base_, out);
      WriteClosingBanner(cfg_, out);
      out.Close();
    } catch (const common::RunExit&) {
      common::DeleteFileIfPresent(path);
      throw;
    }
    if (!whole) {
      platform::TakeIoResult();
      Log("Message " + common::LongToText(header.number) + " left in the area: its text cannot be read (" +
          ErrorText(base_.LastReadError()) + ")");
      common::DeleteFileIfPresent(path);
      return;
    }
    LogRequest(header);
    BeginRecordedEntries();
    list.Write({base_.SenderName(), header.faxNumber, *fileName});
    requests_.Add({Fingerprint(header.lines), header.number, static_cast<std::uint32_t>(firstNewEntry_ + requests_.Count()),
                   static_cast<std::uint32_t>(ExportNumber(*fileName))});
  }

  // Downward, from the highest request: a format that keeps its index in
  // message order (Squish) moves the records after a deleted message down,
  // and above the message in hand there are only those that came meanwhile.
  // A scan that cannot step back from past the end of its area, or an index
  // out of order, leaves requests waiting: one pass upward finds them.
  void DeleteExported() {
    requests_.StartReading(true);
    const auto gone = [&](const ExportedRequest& request) { TakeBack(request, "another program took it from the area"); };
    if (requests_.Waiting()) {
      base_.ScanFrom(requests_.FirstNumber());
      if (!base_.ScanFound()) base_.ScanPrevious();
      for (; base_.ScanFound() && requests_.Waiting(); base_.ScanPrevious()) DeleteCurrent(gone, true);
    }
    if (requests_.ContinueUpward())
      for (base_.ScanFrom(1); base_.ScanFound() && requests_.Waiting(); base_.ScanNext()) DeleteCurrent(gone, false);
    requests_.ForEachLeft(gone);
  }

  // Deletes the message the scan stands on when it is a request still waiting.
  template <typename Gone>
  void DeleteCurrent(Gone gone, bool downward) {
    base_.LoadHeader();
    if (base_.LastReadError() != 0 || base_.HasDeleted()) return;
    const std::optional<ExportedRequest> request = requests_.Find(base_.MessageNumber(), gone);
    if (!request) return;
    if (Fingerprint(ReadHeader(base_).lines) != request->fingerprint) {
      TakeBack(*request, "it changed while it was exported");
      return;
    }
    AnnounceDeletionsFromHere(downward);
    journal_.StartDeletion(request->entry);
    const msgbase::ErrorCode result = base_.DeleteMessage();
    platform::TakeIoResult();
    if (result != 0) TakeBack(*request, "it cannot be deleted (" + ErrorText(result) + ")");
  }

  // Going down, the deletions of the request just found and the next ones
  // below it are committed to the journal as a group before the first of
  // them is made. A group is as large as all before it (1, 1, 2, 4 ... up to
  // 64): a short run announces few deletions ahead, a long one commits
  // seldom. The pass upward announces each deletion alone.
  void AnnounceDeletionsFromHere(bool downward) {
    if (requests_.FoundIsAnnounced()) return;
    const std::size_t size =
        downward ? std::clamp<std::size_t>(requests_.AnnouncedCount(), 1, kLargestDeletionGroup) : 1;
    std::vector<std::pair<std::size_t, std::uint64_t>> group;
    for (const ExportedRequest& request : requests_.AnnounceFromFound(size))
      group.emplace_back(request.entry, request.fingerprint);
    journal_.AnnounceDeletions(group);
  }

  void TakeBack(const ExportedRequest& request, const std::string& why) {
    const std::string fileName = ExportName(static_cast<std::int32_t>(request.k));
    common::DeleteFileIfPresent(cfg_.WorkDir + fileName);
    takenNames_.insert(common::UpperCase(fileName));
    Log("Message " + common::LongToText(request.number) + " not sent this time: " + why);
  }

  const config::FaxConfig& cfg_;
  msgbase::MsgBase& base_;
  RunJournal journal_;
  std::set<std::string> takenNames_;
  std::multimap<std::string, UnfinishedEntry> unfinished_;
  std::size_t firstNewEntry_ = 0;  // the entry the first request of this run gets
  bool recording_ = false;         // whether the journal records the deletions of new entries
  ExportedRequests requests_;
};

}  // namespace

bool IsDroppedTextLine(std::string_view line) {
  if (!line.empty() && line[0] == kControlMark) return true;
  for (std::string_view start : kPlainControlStarts)
    if (line.substr(0, start.size()) == start) return true;
  return false;
}

std::optional<std::string> CreateFreeExportFile(std::string_view workDir, std::int32_t messageNumber,
                                                const std::set<std::string>& taken, TextWriter& out) {
  const std::string dir(workDir);
  for (std::int32_t k = messageNumber;; ++k) {
    const std::string name = ExportName(k);
    if (!taken.count(common::UpperCase(name))) {
      const platform::DosError error = out.TryCreateNew(dir + name);
      if (error == platform::kOk) return name;
      if (error != platform::kFileExists) return std::nullopt;
    }
    if (k == std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  }
}

void ExportMessages(const config::FaxConfig& cfg, msgbase::MsgBase& base) {
  // A result left pending by an earlier step is not the scan's.
  platform::TakeIoResult();
  AreaExport(cfg, base).Run();
}

void ExportMessages(const config::FaxConfig& cfg) {
  msgbase::MadeMsgBase made = msgbase::MakeMsgBase(cfg.MsgBaseId);
  ui::Screen& screen = ui::TheScreen();
  switch (made.status) {
    case msgbase::MakeStatus::InvalidType:
      common::StopRun(common::kExitInvalidAreaType, "Invalid message base type in configuration file", common::kMessageRow,
                      "ERROR 3 - Invalid message base type");
    case msgbase::MakeStatus::OpenFailed: {
      // The original message, then which area and why, on a row each.
      const std::string area = "Message base " + cfg.MsgBaseId;
      const std::string cause = msgbase::DescribeAreaFault(cfg.MsgBaseId, made.openError);
      screen.WriteCentred(common::kMessageRow, "Error opening message base", ui::MessageColour(), 0);
      screen.WriteCentred(common::kMessageRow + 1, area, ui::MessageColour(), 0);
      screen.WriteCentred(common::kMessageRow + 2, cause, ui::MessageColour(), 0);
      screen.MoveCursor(kCursorColumnAfterOpenFailure, kCursorRowAfterOpenFailure);
      if (common::TheLog().IsOpen()) Log("ERROR 4 - Cannot Open message base");
      common::StopRun(common::kExitAreaOpenFailed, "", common::kMessageRow, area + ": " + cause);
    }
    case msgbase::MakeStatus::Opened:
      break;
  }
  ExportMessages(cfg, *made.base);
}

}  // namespace tv::faxrun
