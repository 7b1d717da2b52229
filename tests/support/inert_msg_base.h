// A message base that answers every operation with nothing: an empty area
// that stores nothing. Test doubles derive from it and override only what
// the code under test uses.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "msgbase/msg_base.h"

namespace tv::testing {

// Holds no state, so no call has an effect on a later one. The override on each method makes the
// compiler check it against MsgBase, and a signature changed there fails to build here. A double
// that needs memory has to bring its own fields and override both the writing and the reading
// side.
class InertMsgBase : public msgbase::MsgBase {
 public:
  using ErrorCode = msgbase::ErrorCode;
  using NetAddress = msgbase::NetAddress;

  void BindArea(std::string_view) override {}
  // A test of a failure path has to override the call in question, since the result codes here are
  // fixed at 0.
  ErrorCode OpenArea() override { return 0; }
  ErrorCode CloseArea() override { return 0; }
  ErrorCode CreateArea(std::uint16_t, std::uint16_t) override { return 0; }
  void PutDestAddress(NetAddress) override {}
  void PutOrigAddress(NetAddress) override {}
  // The text is dropped: SenderName still answers with an empty string afterwards.
  void PutSenderName(std::string_view) override {}
  void PutRecipientName(std::string_view) override {}
  void PutSubject(std::string_view) override {}
  void PutReplyTo(std::int32_t) override {}
  void PutNextReply(std::int32_t) override {}
  void PutDateText(std::string_view) override {}
  void PutTimeText(std::string_view) override {}
  void FlagLocal(bool) override {}
  void FlagReceived(bool) override {}
  void FlagPrivate(bool) override {}
  void FlagCrash(bool) override {}
  void FlagKillSent(bool) override {}
  void FlagSent(bool) override {}
  void FlagFileAttach(bool) override {}
  void FlagReceiptRequest(bool) override {}
  void FlagAuditRequest(bool) override {}
  void FlagIsReceipt(bool) override {}
  void FlagFileRequest(bool) override {}
  void AddChar(char) override {}
  ErrorCode SaveMessage() override { return 0; }
  char NextTextChar() override { return 0; }
  // True from the start, so a loop that asks this before reading takes no character. A double with
  // text overrides this together with NextTextChar; otherwise its text is not read or the loop
  // finds no end.
  bool AtTextEnd() override { return true; }
  std::string SenderName() override { return {}; }
  std::string RecipientName() override { return {}; }
  std::string SubjectText() override { return {}; }
  std::string DateText() override { return {}; }
  std::string TimeText() override { return {}; }
  std::int32_t ReplyToNumber() override { return 0; }
  std::int32_t NextReplyNumber() override { return 0; }
  std::int32_t MessageNumber() override { return 0; }
  // Leaves the caller's address as it was, so code under test sees whatever it put there before.
  void GetOrigAddress(NetAddress&) override {}
  void GetDestAddress(NetAddress&) override {}
  bool HasLocal() override { return false; }
  bool HasCrash() override { return false; }
  bool HasKillSent() override { return false; }
  bool HasSent() override { return false; }
  bool HasFileAttach() override { return false; }
  bool HasReceiptRequest() override { return false; }
  bool HasAuditRequest() override { return false; }
  bool HasIsReceipt() override { return false; }
  bool HasFileRequest() override { return false; }
  bool HasReceived() override { return false; }
  bool HasPrivate() override { return false; }
  bool HasDeleted() override { return false; }
  bool HasExportPending() override { return false; }
  // Stays 0 even after GoToPosition.
  std::int32_t CurrentPosition() override { return 0; }
  void GoToPosition(std::int32_t) override {}
  void LoadHeader() override {}
  void BeginTextRead() override {}
  void BeginNewMessage() override {}
  void ScanFrom(std::int32_t) override {}
  void ScanNext() override {}
  void ScanPrevious() override {}
  // A loop that runs while this is true ends before its first message. A double with messages
  // overrides it along with ScanFrom and ScanNext, so that the scan both starts and ends.
  bool ScanFound() override { return false; }
  void ScanToNameFirst(std::string_view, std::string_view) override {}
  void ScanToNameNext() override {}
  bool ScanToNameFound() override { return false; }
  std::int32_t HighestNumber() override { return 0; }
  void PutMailKind(msgbase::MailKind) override {}
  std::uint16_t SubAreaNumber() override { return 0; }
  void RewriteHeader() override {}
  ErrorCode DeleteMessage() override { return 0; }
  std::int32_t MessageCount() override { return 0; }
  // Does not give back what WriteLastRead was told.
  std::int32_t ReadLastRead(std::int32_t) override { return 0; }
  void WriteLastRead(std::int32_t, std::int32_t) override {}
  std::int32_t TextPosition() override { return 0; }
  void SetTextPosition(std::int32_t) override {}
};

}  // namespace tv::testing
