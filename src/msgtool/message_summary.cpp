/*
 * Copies the header that a message base has loaded into a plain struct, which list and read then
 * format without going back to the base. Attribute flags become names by walking a table of
 * member-function pointers. Nothing here loads or moves to a message, so the result describes
 * whichever one the caller loaded last.
 */
#include "msgtool/message_summary.h"

namespace tv::msgtool {
namespace {

// isSet points to a non-const member function, so the summary needs a base it may modify.
struct Attribute {
  const char* name;
  bool (msgbase::MsgBase::*isSet)();
};

// In the order the tool lists them.
constexpr Attribute kAttributes[] = {
    {"local", &msgbase::MsgBase::HasLocal},
    {"private", &msgbase::MsgBase::HasPrivate},
    {"received", &msgbase::MsgBase::HasReceived},
    {"sent", &msgbase::MsgBase::HasSent},
    {"crash", &msgbase::MsgBase::HasCrash},
    {"kill-sent", &msgbase::MsgBase::HasKillSent},
    {"file-attach", &msgbase::MsgBase::HasFileAttach},
    {"file-request", &msgbase::MsgBase::HasFileRequest},
    {"receipt-request", &msgbase::MsgBase::HasReceiptRequest},
    {"is-receipt", &msgbase::MsgBase::HasIsReceipt},
    {"audit-request", &msgbase::MsgBase::HasAuditRequest},
    {"deleted", &msgbase::MsgBase::HasDeleted},
};

}  // namespace

MessageSummary SummaryOfLoaded(msgbase::MsgBase& base) {
  MessageSummary summary;
  summary.number = base.MessageNumber();
  summary.date = base.DateText();
  summary.time = base.TimeText();
  summary.from = base.SenderName();
  summary.to = base.RecipientName();
  summary.subject = base.SubjectText();
  for (const Attribute& attribute : kAttributes) {
    // A message with the private and sent flags gives {"private", "sent"}; with no flag set the
    // list stays empty, which the header block prints as "none".
    if ((base.*attribute.isSet)()) summary.attributes.emplace_back(attribute.name);
  }
  // Addresses come back through the argument; one equal to a default NetAddress is later left out
  // of the header block.
  base.GetOrigAddress(summary.orig);
  base.GetDestAddress(summary.dest);
  summary.replyTo = base.ReplyToNumber();
  summary.nextReply = base.NextReplyNumber();
  return summary;
}

}  // namespace tv::msgtool
