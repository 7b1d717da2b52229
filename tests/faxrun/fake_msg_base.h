// An in-memory message area for the export tests: messages in number order,
// text read through the generic line reader, deletions recorded.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/inert_msg_base.h"

namespace tv::faxrun::testing {

struct FakeMessage {
  std::int32_t number = 0;
  std::string date = "12-19-26";
  std::string time = "13:05";
  std::string sender, recipient, subject, text;
  bool deleted = false;
  msgbase::ErrorCode headerError = 0;  // what LastReadError reports after LoadHeader
  msgbase::ErrorCode textError = 0;    // ... once the text has been read to its end
  msgbase::ErrorCode deleteError = 0;  // what DeleteMessage returns (nothing is deleted then)
};

class FakeMsgBase : public tv::testing::InertMsgBase {
 public:
  explicit FakeMsgBase(std::vector<FakeMessage> messages) : messages_(std::move(messages)) {}

  std::vector<FakeMessage> messages_;
  std::vector<std::int32_t> deletedNumbers;
  bool closed = false;
  // Called at each deletion, before the message is marked.
  std::function<void(const FakeMessage&)> onDelete;
  // Called at each ScanNext, e.g. to leave an I/O result pending.
  std::function<void()> onScanNext;
  bool stepsBackFromTheEnd = true;  // false: as a *.MSG directory, whose scan from past its end finds nothing before

  // Scanning, header and text: what the export uses.
  void ScanFrom(std::int32_t number) override {
    current_ = 0;
    while (current_ < messages_.size() && messages_[current_].number < number) ++current_;
  }
  void ScanNext() override {
    ++current_;
    if (onScanNext) onScanNext();
  }
  // From the first message the scan runs out; from beyond the last it
  // returns to it.
  void ScanPrevious() override {
    if (current_ >= messages_.size() && !stepsBackFromTheEnd) return;
    current_ = current_ == 0 ? messages_.size() : std::min(current_, messages_.size()) - 1;
  }
  bool ScanFound() override { return current_ < messages_.size(); }
  void LoadHeader() override {
    loaded_ = messages_[current_];
    readError_ = loaded_.headerError;
  }
  msgbase::ErrorCode LastReadError() override { return readError_; }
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
      if (loaded_.textError != 0) readError_ = loaded_.textError;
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
    if (messages_[current_].deleteError != 0) return messages_[current_].deleteError;
    messages_[current_].deleted = true;
    deletedNumbers.push_back(messages_[current_].number);
    return 0;
  }
  msgbase::ErrorCode CloseArea() override {
    closed = true;
    return 0;
  }
  std::int32_t CurrentPosition() override { return static_cast<std::int32_t>(current_); }
  void GoToPosition(std::int32_t position) override { current_ = static_cast<std::size_t>(position); }
  std::int32_t MessageCount() override { return static_cast<std::int32_t>(messages_.size()); }

 private:
  std::size_t current_ = 0;
  FakeMessage loaded_;
  msgbase::ErrorCode readError_ = 0;
  std::size_t textPos_ = 0;
  bool textEnded_ = false;
};

}  // namespace tv::faxrun::testing
