/*
 * Posts the waiting replies of the outbox as messages of the reply area and checks beforehand that
 * an area can serve for it. PostReplies takes the posting lock, reads the outbox, opens the area
 * once and goes through the replies in order: Begin is recorded, Save writes the message, Posted
 * records its number. Because Save puts the reply's id in a control line, IsInArea can later tell
 * whether a begun reply reached the area before its run stopped.
 */
#include "replies/reply_poster.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "common/text_helpers.h"
#include "msgbase/error_text.h"
#include "msgbase/factory/area_place.h"
#include "msgbase/factory/make_msg_base.h"
#include "platform/dos_clock.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"

namespace tv::replies {
namespace {

constexpr char kCtrlA = '\x01';
constexpr std::uint16_t kIdLineLength = 255;

// Save writes this line and IsInArea searches for it; building it in one place keeps the two
// identical.
std::string KludgeOf(const std::string& id) { return std::string(1, kCtrlA) + kReplyIdKludge + " " + id; }

// The bytes from 128 up of a reply (a caller's name or subject, the
// operator's texts) are the board's code page 437. A reply that holds any
// says so with the FTS-5003 identifier and level: readers whose default is
// another character set (fidonet-jam's is CP866) then show it right.
constexpr const char* kCodePage437Kludge = "\x01" "CHRS: CP437 2";

bool HoldsHighBytes(std::string_view text) {
  // Where char is signed, byte 0x81 reads as -127 and would fail the comparison; the cast makes it
  // 129.
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The area texts are compared without regard to case, the directories by whether they are the same
// one on disk, so two spellings of one path still match. An area without a directory matches
// nothing.
bool SameArea(const std::string& a, const std::string& b) {
  const std::optional<std::string> dirA = msgbase::AreaDirectoryOf(a), dirB = msgbase::AreaDirectoryOf(b);
  if (!dirA || !dirB) return false;
  return common::UpperCase(msgbase::AreaTextIn(a, "/")) == common::UpperCase(msgbase::AreaTextIn(b, "/")) &&
         platform::NameTheSameFile(*dirA, *dirB);
}

std::string TwoDigits(int value) {
  char text[8];
  // The remainder shortens a year to its last two digits: 2026 gives "26", and a month 7 gives
  // "07".
  std::snprintf(text, sizeof text, "%02d", value % 100);
  return text;
}

// Whether a message of the area carries the reply's id.
bool IsInArea(msgbase::MsgBase& base, const Reply& reply) {
  // On true the base is left standing on the message found, and PostReplies takes its
  // MessageNumber() for the P record; moving the base before returning would record a wrong
  // number.
  const std::string kludge = KludgeOf(reply.id);
  for (base.ScanFrom(1); base.ScanFound(); base.ScanNext()) {
    base.LoadHeader();
    // The header tests spare reading the text of messages to other people. A header that cannot be
    // read is passed over, and the search goes on.
    if (base.LastReadError() != 0 || base.HasDeleted() || base.RecipientName() != reply.to) continue;
    base.BeginTextRead();
    while (!base.AtTextEnd())
      if (common::TrimRight(base.NextTextLine(kIdLineLength)) == kludge) return true;
  }
  platform::TakeIoResult();
  return false;
}

msgbase::ErrorCode Save(msgbase::MsgBase& base, const Reply& reply, const ReplyPlace& place) {
  const platform::LocalDateTime now = platform::Now();
  base.BeginNewMessage();
  base.PutSenderName(place.from);
  base.PutRecipientName(reply.to);
  base.PutSubject(reply.subject);
  // Month, day, year: 31 December 2026 at 23:05 becomes "12-31-26", and "23:05" on the next line.
  base.PutDateText(TwoDigits(now.month) + "-" + TwoDigits(now.day) + "-" + TwoDigits(now.year));
  base.PutTimeText(TwoDigits(now.hour) + ":" + TwoDigits(now.minute));
  base.FlagLocal(true);
  base.FlagPrivate(place.privateFlag);
  base.PutMailKind(msgbase::MailKind::Local);
  base.AddControlLine(KludgeOf(reply.id));
  // Names, subject and text are tested together, as one high byte in any of them calls for the
  // character set line.
  if (HoldsHighBytes(place.from + reply.to + reply.subject + reply.text)) base.AddControlLine(kCodePage437Kludge);
  base.AddText(reply.text);
  return base.SaveMessage();
}

std::string Named(const Reply& reply) { return "the reply to " + common::OnOneLine(reply.to) + " (" + common::OnOneLine(reply.subject) + ")"; }

}  // namespace

// Goes from the type letter to the designation, the fax area and the directory, and returns the
// first fault found.
std::optional<std::string> ReplyAreaPlaceFault(const std::string& replyArea, const std::string& faxArea) {
  const std::string what = "reply-area " + common::OnOneLine(replyArea);
  if (!msgbase::NewBoundMsgBase(replyArea)) return what + " has no known type letter (H, S, F, E or J)";
  if (const std::optional<std::string> fault = msgbase::DesignationFault(replyArea)) return what + ": " + *fault;
  if (SameArea(replyArea, faxArea))
    return what + " is the fax area of Tarvelin.cfg line 5: every message there is taken for a fax request";
  if (const std::string missing = msgbase::MissingDirectory(msgbase::PlaceOf(replyArea)); !missing.empty())
    return what + " cannot be opened: the directory " + missing + " does not exist";
  return std::nullopt;
}

std::optional<std::string> ReplyAreaFault(const std::string& replyArea, const std::string& faxArea) {
  // The checks that need no opening go first, so a reply area that is really the fax area is
  // refused before it is opened.
  if (std::optional<std::string> fault = ReplyAreaPlaceFault(replyArea, faxArea)) return fault;
  const std::string what = "reply-area " + common::OnOneLine(replyArea);
  msgbase::MadeMsgBase made = msgbase::MakeMsgBase(replyArea);
  platform::TakeIoResult();
  if (made.status != msgbase::MakeStatus::Opened)
    return what + " cannot be opened: " + msgbase::DescribeAreaFault(replyArea, made.openError);
  // The area was opened only as a test; PostReplies opens it again for itself.
  made.base->CloseArea();
  platform::TakeIoResult();
  return std::nullopt;
}

int PostReplies(ReplyOutbox& outbox, const ReplyPlace& place, const LogLine& log) {
  platform::DosFile postingLock;
  if (!outbox.TakePosting(postingLock)) {
    log("Another run is posting the replies to callers; what it leaves is posted by the next run");
    return 0;
  }
  // Read only once the posting lock is held, so the P records of a run that has just finished
  // posting are seen and its replies are not posted twice.
  const OutboxContents contents = outbox.Read();
  std::size_t waiting = 0;
  for (const Reply& reply : contents.replies) waiting += !reply.posted;
  // With nothing waiting the area is not opened at all.
  if (waiting == 0) return 0;
  msgbase::MadeMsgBase made = msgbase::MakeMsgBase(place.area);
  platform::TakeIoResult();
  if (made.status != msgbase::MakeStatus::Opened) {
    log(std::to_string(waiting) + (waiting == 1 ? " reply" : " replies") + " to callers not posted: " +
        msgbase::DescribeAreaFault(place.area, made.openError) + "; tried again at the next run");
    return 0;
  }
  msgbase::MsgBase& base = *made.base;
  int posted = 0;
  for (const Reply& reply : contents.replies) {
    if (reply.posted) continue;
    if (reply.begun && IsInArea(base, reply)) {
      outbox.Posted(reply.id, platform::SecondsNow(), base.MessageNumber());
      log("Found " + Named(reply) + " posted by a run that stopped; not posted again");
      continue;
    }
    outbox.Begin(reply.id);
    const msgbase::ErrorCode error = Save(base, reply, place);
    platform::TakeIoResult();
    if (error != 0) {
      log(Named(reply) + " could not be posted in " + place.area + " (" + msgbase::DescribeError(error) + ")" +
          (waiting > 1 ? ", nor the " + std::to_string(waiting - 1) + " after it" : "") +
          "; tried again at the next run");
      break;
    }
    outbox.Posted(reply.id, platform::SecondsNow(), base.MessageNumber());
    ++posted;
    --waiting;
  }
  base.CloseArea();
  platform::TakeIoResult();
  return posted;
}

}  // namespace tv::replies
