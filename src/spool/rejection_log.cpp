/*
 * Lists refused requests in a record file and keeps each id from being listed twice.
 * RejectionRecord and ParseRejection are each other's reverse and must agree on the field order.
 * Add and Prune work under the lock and settle an interrupted rewrite before they read. They share
 * known_, the sorted fingerprints of the ids read, which lets Add skip a request already on file
 * without reading the file again.
 */
#include "spool/rejection_log.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "common/journal_records.h"
#include "common/record_file.h"
#include "common/record_text.h"
#include "common/text_helpers.h"
#include "platform/dos_path.h"

namespace tv::spool {
namespace {

// A byte of its own, apart from the fax queue's 1, lets both files be written at the same time.
constexpr std::uint32_t kRejectionsLockOffset = 4;
// The letter, the id, two times, the reason, four texts and the end mark: 1 + 1 + 2 + 1 + 4 + 1.
constexpr std::size_t kRecordFields = 10;

struct ReasonWord {
  RejectionReason reason;
  std::string_view word;
};

// These words are what stands in the file. If one is changed, ParseRejection no longer accepts the
// records that carry the old word; a new reason needs its row here, or WordOf gives an empty word.
constexpr std::array<ReasonWord, 4> kReasonWords{{{RejectionReason::kBadFormat, "bad-format"},
                                                  {RejectionReason::kBarred, "barred"},
                                                  {RejectionReason::kLongDistance, "long-distance"},
                                                  {RejectionReason::kNotListed, "not-listed"}}};

std::string_view WordOf(RejectionReason reason) {
  for (const ReasonWord& r : kReasonWords)
    if (r.reason == reason) return r.word;
  return "";
}

std::optional<RejectionReason> ReasonOfWord(std::string_view word) {
  for (const ReasonWord& r : kReasonWords)
    if (r.word == word) return r.reason;
  return std::nullopt;
}

// The ids of the records, as fingerprints, sorted: what tells a record
// already there without keeping its texts.
std::vector<std::uint64_t> IdsOf(const std::vector<RejectedRequest>& requests) {
  std::vector<std::uint64_t> ids;
  ids.reserve(requests.size());
  for (const RejectedRequest& request : requests) ids.push_back(common::TextFingerprint(request.id));
  // Add looks the ids up by binary search, which needs this order.
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The first record of an id wins, and lines that do not parse are left out.
std::vector<RejectedRequest> Parse(const std::string& text) {
  std::vector<RejectedRequest> requests;
  std::unordered_set<std::string> seen;
  for (const std::string_view line : common::RecordLines(text)) {
    std::optional<RejectedRequest> request = ParseRejection(line);
    if (request && seen.insert(request->id).second) requests.push_back(std::move(*request));
  }
  return requests;
}

}  // namespace

// The id is written unencoded and must be one word, as a blank in it would change the field count.
std::string RejectionRecord(const RejectedRequest& request) {
  std::string record = "V " + request.id + " " + std::to_string(request.exported) + " " +
                       std::to_string(request.rejected) + " " + std::string(WordOf(request.reason));
  for (const std::string* text : {&request.file, &request.number, &request.sender, &request.subject})
    record += " " + common::EncodeRecordText(*text);
  return record + " .\r\n";
}

std::optional<RejectedRequest> ParseRejection(std::string_view record) {
  const std::vector<std::string_view> f = common::RecordFields(record);
  if (f.size() != kRecordFields || f[0] != "V" || f.back() != common::kRecordEnd) return std::nullopt;
  const auto exported = common::RecordNumber<std::int64_t>(f[2]), rejected = common::RecordNumber<std::int64_t>(f[3]);
  const std::optional<RejectionReason> reason = ReasonOfWord(f[4]);
  const auto file = common::DecodeRecordText(f[5]), number = common::DecodeRecordText(f[6]),
             sender = common::DecodeRecordText(f[7]), subject = common::DecodeRecordText(f[8]);
  if (!exported || !rejected || !reason || !file || !number || !sender || !subject) return std::nullopt;
  return RejectedRequest{std::string(f[1]), *exported, *rejected, *reason, *file, *number, *sender, *subject};
}

RejectionLog::RejectionLog(const std::string& faxDir)
    : path_(faxDir + kRejectionsName), newPath_(faxDir + kNewRejectionsName), lockPath_(faxDir + "rared.lck") {}

std::vector<RejectedRequest> RejectionLog::Read() const {
  return Parse(common::ReadRewrittenRecordFile(path_, newPath_));
}

void RejectionLog::Add(const RejectedRequest& request) {
  const common::RecordFileLock lock(lockPath_, kRejectionsLockOffset);
  common::SettleRewrite(path_, newPath_);
  // Read under the lock and after the settling, so that the ids come from the finished file.
  if (!known_) known_ = IdsOf(Read());
  // known_ is not extended by the new id. A second Add of it through the same log writes another
  // record, which Parse then drops.
  if (!std::binary_search(known_->begin(), known_->end(), common::TextFingerprint(request.id)))
    common::AppendRecord(path_, RejectionRecord(request));
}

int RejectionLog::Prune(std::int64_t since) {
  // An interrupted rewrite can leave the file under its new name alone, so both names must be
  // missing before there is nothing to do.
  if (!platform::NameIsTaken(path_) && !platform::NameIsTaken(newPath_)) return 0;
  const common::RecordFileLock lock(lockPath_, kRejectionsLockOffset);
  common::SettleRewrite(path_, newPath_);
  std::vector<RejectedRequest> listed = Parse(common::ReadRecordFile(path_));
  const std::size_t before = listed.size();
  // A rejection made exactly at `since` stays: with 1000, one of 999 goes and one of 1000 is kept.
  std::erase_if(listed, [&](const RejectedRequest& request) { return request.rejected < since; });
  const int dropped = static_cast<int>(before - listed.size());
  if (dropped > 0) {
    std::string kept;
    // Builds the records anew from the parsed list, so repeated ids and torn lines vanish as well,
    // but only when something was dropped.
    for (const RejectedRequest& request : listed) kept += RejectionRecord(request);
    common::RewriteRecordFile(path_, newPath_, kept);
  }
  // Without the dropped ids, so a request whose old rejection was pruned can be recorded again.
  known_ = IdsOf(listed);
  return dropped;
}

}  // namespace tv::spool
