// An in-memory message area for the export tests: messages in number order,
// text read through the generic line reader, deletions recorded.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "msgbase/msg_base.h"

namespace tv::faxrun::testing {

struct FakeMessage {
  std::int32_t number = 0;
  std::string date = "12-19-26";
  std::string time = "13:05";
  std::string sender, recipient, subject, text;
  bool deleted = false;
};

class FakeMsgBase : public msgbase::MsgBase {
 public:
  explicit FakeMsgBase(std::vector<FakeMessage> messages) : messages_(std::move(messages)) {}

  std::vector<FakeMessage> messages_;
  std::vector<std::int32_t> deletedNumbers;
  bool closed = false;
  // Called at each deletion, before the message is marked.
  std::function<void(const FakeMessage&)> onDelete;
  // Called at each ScanNext, e.g. to leave an I/O result pending.
  std::function<void()> onScanNext;

  // Scanning, header and text: what the export uses.
  void ScanFrom(std::int32_t number) override {
    current_ = 0;
    while (current_ < messages_.size() && messages_[current_].number < number) ++current_;
  }
  void ScanNext() override {
    ++current_;
    if (onScanNext) onScanNext();
  }
  bool ScanFound() override { return current_ < messages_.size(); }
  void LoadHeader() override { loaded_ = messages_[current_]; }
  std::int32_t MessageNumber() override { return loaded_.number; }
  std::string DateText() override { return loaded_.date; }
  std::string TimeText() override { return loaded_.time; }
  std::string SenderName() override { return loaded_.sender; }
  std::string RecipientName() override { return loaded_.recipient; }
  std::string SubjectText() override { return loaded_.subject; }
  bool HasDeleted() override { return loaded_.deleted; }
  void BeginTextRead() override {
    textPos_ = 0;
    textEnded_ = false;
    wrappedLine = false;
  }
  char NextTextChar() override {
    if (textPos_ >= loaded_.text.size()) {
      textEnded_ = true;
      ++textPos_;
      return 0;
    }
    return loaded_.text[textPos_++];
  }
  bool AtTextEnd() override { return textEnded_; }
  std::int32_t TextPosition() override { return static_cast<std::int32_t>(textPos_); }
  void SetTextPosition(std::int32_t position) override { textPos_ = static_cast<std::size_t>(position); }
  msgbase::ErrorCode DeleteMessage() override {
    if (onDelete) onDelete(messages_[current_]);
    messages_[current_].deleted = true;
    deletedNumbers.push_back(messages_[current_].number);
    return 0;
  }
  msgbase::ErrorCode CloseArea() override {
    closed = true;
    return 0;
  }

  // The rest of the interface is not used by the export.
  void BindArea(std::string_view) override {}
  msgbase::ErrorCode OpenArea() override { return 0; }
  msgbase::ErrorCode CreateArea(std::uint16_t, std::uint16_t) override { return 0; }
  void PutDestAddress(msgbase::NetAddress) override {}
  void PutOrigAddress(msgbase::NetAddress) override {}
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
  msgbase::ErrorCode SaveMessage() override { return 0; }
  std::int32_t ReplyToNumber() override { return 0; }
  std::int32_t NextReplyNumber() override { return 0; }
  void GetOrigAddress(msgbase::NetAddress&) override {}
  void GetDestAddress(msgbase::NetAddress&) override {}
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
  bool HasExportPending() override { return false; }
  std::int32_t CurrentPosition() override { return static_cast<std::int32_t>(current_); }
  void GoToPosition(std::int32_t position) override { current_ = static_cast<std::size_t>(position); }
  void BeginNewMessage() override {}
  void ScanPrevious() override {}
  void ScanToNameFirst(std::string_view, std::string_view) override {}
  void ScanToNameNext() override {}
  bool ScanToNameFound() override { return false; }
  std::int32_t HighestNumber() override { return 0; }
  void PutMailKind(msgbase::MailKind) override {}
  std::uint16_t SubAreaNumber() override { return 0; }
  void RewriteHeader() override {}
  std::int32_t MessageCount() override { return static_cast<std::int32_t>(messages_.size()); }
  std::int32_t ReadLastRead(std::int32_t) override { return 0; }
  void WriteLastRead(std::int32_t, std::int32_t) override {}

 private:
  std::size_t current_ = 0;
  FakeMessage loaded_;
  std::size_t textPos_ = 0;
  bool textEnded_ = false;
};

}  // namespace tv::faxrun::testing
