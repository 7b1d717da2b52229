#include "replies/reply_outbox.h"

#include <set>

#include "common/journal_records.h"
#include "common/record_file.h"
#include "common/record_text.h"
#include "common/run_exit.h"
#include "platform/dos_path.h"

namespace tv::replies {
namespace {

// Each offset is its own byte of the one lock file, so a run that holds byte 3 for posting can
// still append records under byte 2.
constexpr std::uint32_t kOutboxLockOffset = 2;
constexpr std::uint32_t kPostingLockOffset = 3;

std::string Num(std::int64_t value) { return std::to_string(value); }

Reply* FindIn(std::vector<Reply>& replies, std::string_view id) {
  for (Reply& reply : replies)
    if (reply.id == id) return &reply;
  return nullptr;
}

// The first R of an id wins. A record with a field that does not decode is skipped whole, so no
// half-filled reply enters the list.
void ApplyReply(const std::vector<std::string_view>& f, OutboxContents& outbox) {
  if (f.size() != 7 || outbox.Find(f[1]) != nullptr) return;
  const auto decided = common::RecordNumber<std::int64_t>(f[2]);
  const auto to = common::DecodeRecordText(f[3]), subject = common::DecodeRecordText(f[4]),
             text = common::DecodeRecordText(f[5]);
  if (!decided || !to || !subject || !text) return;
  outbox.replies.push_back({std::string(f[1]), *decided, *to, *subject, *text});
}

void ApplyNote(const std::vector<std::string_view>& f, OutboxContents& outbox) {
  if (f.size() != 5 || outbox.FindRequest(f[1]) != nullptr) return;
  const auto date = common::DecodeRecordText(f[2]), recipient = common::DecodeRecordText(f[3]);
  if (date && recipient) outbox.requests.push_back({std::string(f[1]), *date, *recipient});
}

}  // namespace

const NotedRequest* OutboxContents::FindRequest(std::string_view id) const {
  for (const NotedRequest& request : requests)
    if (request.id == id) return &request;
  return nullptr;
}

const Reply* OutboxContents::Find(std::string_view id) const {
  for (const Reply& reply : replies)
    if (reply.id == id) return &reply;
  return nullptr;
}

std::int64_t OutboxContents::PostedAt(std::string_view id) const {
  const Reply* reply = Find(id);
  return reply != nullptr && reply->posted ? reply->postedAt : 0;
}

// A record counts only when its last field is the end mark, so a line cut short while being
// written changes nothing. The size test stands first because f.back() and f[1] need those fields
// to exist.
void OutboxContents::Apply(std::string_view record) {
  const std::vector<std::string_view> f = common::RecordFields(record);
  if (f.size() < 3 || f.back() != common::kRecordEnd || f[0].size() != 1) return;
  if (f[0] == "R") return ApplyReply(f, *this);
  if (f[0] == "Q") return ApplyNote(f, *this);
  Reply* reply = FindIn(replies, f[1]);
  if (reply == nullptr) return;
  if (f[0] == "I" && f.size() == 3) reply->begun = true;
  if (f[0] != "P" || f.size() != 5) return;
  const auto at = common::RecordNumber<std::int64_t>(f[2]);
  const auto number = common::RecordNumber<std::int32_t>(f[3]);
  // Both numbers must decode before posted is set, so a reply is not marked posted without its
  // time and message number.
  if (!at || !number) return;
  reply->posted = true;
  reply->postedAt = *at;
  reply->number = *number;
}

ReplyOutbox::ReplyOutbox(const std::string& faxDir)
    : path_(faxDir + kOutboxName), newPath_(faxDir + kOutboxRewriteName), lockPath_(faxDir + "rared.lck") {}

OutboxContents ReplyOutbox::Read() const {
  OutboxContents outbox;
  const std::string text = common::ReadRewrittenRecordFile(path_, newPath_);
  for (const std::string_view line : common::RecordLines(text)) outbox.Apply(line);
  return outbox;
}

const OutboxContents& ReplyOutbox::Current() {
  // Taken before Read(); the lock the caller holds keeps other outbox writers from changing the
  // file between the two.
  const std::optional<platform::FileVersion> version = platform::FileVersionOf(path_);
  if (!current_ || version != currentVersion_) {
    current_ = Read();
    currentVersion_ = version;
  }
  return *current_;
}

void ReplyOutbox::AppendIf(bool known, const std::string& id, const std::string& record) {
  const common::RecordFileLock lock(lockPath_, kOutboxLockOffset);
  // Has to come before Current(), since settling may put another file in place of the one about to
  // be read.
  common::SettleRewrite(path_, newPath_);
  const OutboxContents& outbox = Current();
  // A Q is looked up among the requests, the other letters among the replies, so a Q and an R can
  // share an id.
  const bool found = record[0] == 'Q' ? outbox.FindRequest(id) != nullptr : outbox.Find(id) != nullptr;
  if (found != known) return;
  common::AppendRecord(path_, record);
  current_->Apply(std::string_view(record).substr(0, record.size() - 2));  // without its CR LF
  // Taken after the append; with the older version the next Current() would take this object's own
  // write for another program's and read the whole file again.
  currentVersion_ = platform::FileVersionOf(path_);
}

void ReplyOutbox::Note(const NotedRequest& request) {
  AppendIf(false, request.id,
           "Q " + request.id + " " + common::EncodeRecordText(request.dateLeft) + " " +
               common::EncodeRecordText(request.recipient) + " .\r\n");
}

void ReplyOutbox::Add(const Reply& reply) {
  AppendIf(false, reply.id,
                    "R " + reply.id + " " + Num(reply.decided) + " " + common::EncodeRecordText(reply.to) + " " +
                        common::EncodeRecordText(reply.subject) + " " + common::EncodeRecordText(reply.text) +
                        " .\r\n");
}

void ReplyOutbox::Begin(const std::string& id) { AppendIf(true, id, "I " + id + " .\r\n"); }

void ReplyOutbox::Posted(const std::string& id, std::int64_t at, std::int32_t number) {
  AppendIf(true, id, "P " + id + " " + Num(at) + " " + Num(number) + " .\r\n");
}

bool ReplyOutbox::TakePosting(platform::DosFile& holder) const {
  // Deny-none sharing lets several runs have the lock file open at once; the byte lock below
  // decides which of them posts.
  platform::DosError error = holder.OpenOrCreate(lockPath_, platform::kReadWriteDenyNone, platform::Links::kRefuse);
  platform::TakeIoResult();
  if (error != platform::kOk) common::StopOnIoError(error, lockPath_);
  error = holder.Lock(kPostingLockOffset, 1);
  if (error == platform::kLockViolation) return false;
  if (error != platform::kOk) common::StopOnIoError(error, lockPath_);
  return true;
}

int ReplyOutbox::DropPostedBefore(std::int64_t since) {
  // Both names are tested because an interrupted rewrite may have left only the new file.
  if (!platform::NameIsTaken(path_) && !platform::NameIsTaken(newPath_)) return 0;
  const common::RecordFileLock lock(lockPath_, kOutboxLockOffset);
  common::SettleRewrite(path_, newPath_);
  const std::string text = common::ReadRecordFile(path_);
  OutboxContents outbox;
  for (const std::string_view line : common::RecordLines(text)) outbox.Apply(line);
  std::set<std::string, std::less<>> dropped;
  // The limit itself is kept: with since = 1000 a reply posted at 999 goes and one posted at 1000
  // stays. Unposted replies stay whatever their age.
  for (const Reply& reply : outbox.replies)
    if (reply.posted && reply.postedAt < since) dropped.insert(reply.id);
  if (dropped.empty()) return 0;
  std::string kept;
  for (const std::string_view line : common::RecordLines(text)) {
    const std::vector<std::string_view> f = common::RecordFields(line);
    if (f.size() >= 2 && dropped.count(f[1]) != 0) continue;
    kept += std::string(line) + "\r\n";
  }
  common::RewriteRecordFile(path_, newPath_, kept);
  // The cache still holds the dropped replies; without it the next Current() reads the rewritten
  // file.
  current_.reset();
  return static_cast<int>(dropped.size());
}

}  // namespace tv::replies
