// The reply outbox "rared.rpl" in the fax directory: every reply a run has
// decided to post to a caller, and how far its post went. One record per
// line (CR LF), each appended and committed on its own under the outbox
// lock (byte 2 of rared.lck, beside the fax queue's), texts as in the fax
// queue (common/record_text.h), times in seconds since 1970 UTC:
//   Q <id> 'date 'recipient .            a request a later verdict is told
//                                        of: when it was left, and for whom
//   R <id> <time> 'to 'subject 'text .   a reply to post
//   I <id> .                             its post has begun
//   P <id> <time> <number> .             posted as that message
// A reply's id names its request and verdict; a second R of an id changes
// nothing, so a verdict reached again after a crash adds no second reply.
// A reply with I and without P may be in the area already: the poster
// looks for its id there before posting it again. One run at a time posts:
// it holds byte 3 of rared.lck while it does. An outbox object keeps what it
// last read and appended, and reads the file again only when another
// program changed it since (its size, times or file are not what this
// object left), so a run's records cost no reading of the whole outbox each.
// DropPostedBefore() forgets the replies posted before a time, with every
// record of their ids (a job's Q goes with its reply, so no verdict is told
// again): the kept records are written to "rared.rpn", committed, and put in
// the outbox's place, as the fax queue is compacted.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_file.h"

namespace tv::replies {

inline constexpr const char* kOutboxName = "rared.rpl";
inline constexpr const char* kOutboxRewriteName = "rared.rpn";

struct Reply {
  std::string id;
  std::int64_t decided = 0;
  std::string to, subject, text;  // CP437; the text's lines end in CR
  bool begun = false;
  bool posted = false;
  std::int64_t postedAt = 0;
  std::int32_t number = 0;
};

struct NotedRequest {
  std::string id, dateLeft, recipient;
};

struct OutboxContents {
  std::vector<NotedRequest> requests;
  std::vector<Reply> replies;  // in the order they were decided
  const NotedRequest* FindRequest(std::string_view id) const;
  const Reply* Find(std::string_view id) const;
  // When the reply of the id was posted (seconds); 0 when not (yet).
  std::int64_t PostedAt(std::string_view id) const;
  void Apply(std::string_view record);
};

class ReplyOutbox {
 public:
  // `faxDir` as Tarvelin joins names to it.
  explicit ReplyOutbox(const std::string& faxDir);
  OutboxContents Read() const;
  // Each under the lock, committed before it returns.
  void Note(const NotedRequest& request);  // nothing when the id is there already
  void Add(const Reply& reply);            // nothing when the id is there already
  void Begin(const std::string& id);
  void Posted(const std::string& id, std::int64_t at, std::int32_t number);
  // Takes the posting lock into `holder` (held until it is closed); false
  // when another run holds it.
  bool TakePosting(platform::DosFile& holder) const;
  // The number of replies dropped.
  int DropPostedBefore(std::int64_t since);

 private:
  // Appends the record when the id is known (`known`) or not known.
  void AppendIf(bool known, const std::string& id, const std::string& record);
  // Under the lock: the outbox as the file holds it now.
  const OutboxContents& Current();
  std::string path_, newPath_, lockPath_;
  std::optional<OutboxContents> current_;
  std::optional<platform::FileVersion> currentVersion_;  // of the file current_ is
};

}  // namespace tv::replies
