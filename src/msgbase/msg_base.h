// The abstract message base: one fixed, ordered list of operations that every
// format (Hudson, Fido, Ezycom, Squish, JAM) implements over its own files.
//
// Text conventions shared by all formats: text is bytes in the board's own
// character set; CR (13) ends a line; LF (10) and the soft return 141 are
// skipped by every line reader; a control line starts with byte 1 (^A). Dates
// are "MM-DD-YY", times "HH:MM". Operations that can fail return a 16-bit
// code, 0 for success: a DOS error number or a code of the format.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "msgbase/area_check.h"
#include "msgbase/net_address.h"
#include "platform/text_bytes.h"

namespace tv::msgbase {

using platform::kCr;
using platform::kCtrlA;
using platform::kLf;
using platform::kSoftCr;
inline constexpr std::size_t kDateChars = 8;  // "MM-DD-YY"
inline constexpr std::size_t kTimeChars = 5;  // "HH:MM"

using ErrorCode = std::uint16_t;

// Message text bytes as characters, cut before the first NUL: where the text
// ends in the formats that end it so.
inline std::string_view TextBeforeNul(std::span<const std::uint8_t> bytes) {
  const std::string_view chars(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return chars.substr(0, chars.find('\0'));
}

class MsgBase {
 public:
  // Destroy: frees the format's working storage.
  virtual ~MsgBase() = default;

  virtual void BindArea(std::string_view areaText) = 0;
  virtual ErrorCode OpenArea() = 0;
  virtual ErrorCode CloseArea() = 0;
  virtual ErrorCode CreateArea(std::uint16_t maxMessages, std::uint16_t daysToKeep) = 0;
  virtual bool AreaExists() { return false; }
  virtual bool LockArea() { return false; }
  virtual bool UnlockArea() { return false; }
  virtual void PutDestAddress(NetAddress address) = 0;
  virtual void PutOrigAddress(NetAddress address) = 0;
  virtual void PutSenderName(std::string_view name) = 0;
  virtual void PutRecipientName(std::string_view name) = 0;
  virtual void PutSubject(std::string_view subject) = 0;
  virtual void PutCost(std::uint16_t) {}
  virtual void PutReplyTo(std::int32_t number) = 0;
  virtual void PutNextReply(std::int32_t number) = 0;
  virtual void PutDateText(std::string_view date) = 0;
  virtual void PutTimeText(std::string_view time) = 0;
  virtual void FlagLocal(bool on) = 0;
  virtual void FlagReceived(bool on) = 0;
  virtual void FlagPrivate(bool on) = 0;
  virtual void FlagCrash(bool on) = 0;
  virtual void FlagKillSent(bool on) = 0;
  virtual void FlagSent(bool on) = 0;
  virtual void FlagFileAttach(bool on) = 0;
  virtual void FlagReceiptRequest(bool on) = 0;
  virtual void FlagAuditRequest(bool on) = 0;
  virtual void FlagIsReceipt(bool on) = 0;
  virtual void FlagFileRequest(bool on) = 0;
  virtual void AddText(std::string_view text);  // one AddChar per character
  virtual void AddChar(char c) = 0;
  virtual void AddLine(std::string_view text);  // AddText, then AddChar(13)
  virtual void AddControlLine(std::string_view text) { AddLine(text); }
  virtual ErrorCode SaveMessage() = 0;
  virtual char NextTextChar() = 0;
  virtual bool AtTextEnd() = 0;
  virtual std::string NextTextLine(std::uint16_t maxLength);  // generic reader
  virtual bool LastLineWrapped() { return wrappedLine; }
  virtual std::string SenderName() = 0;
  virtual std::string RecipientName() = 0;
  virtual std::string SubjectText() = 0;
  virtual std::uint16_t CostValue() { return 0; }
  virtual std::string DateText() = 0;
  virtual std::string TimeText() = 0;
  virtual std::int32_t ReplyToNumber() = 0;
  virtual std::int32_t NextReplyNumber() = 0;
  virtual std::int32_t SeeAlsoNumber() { return 0; }
  virtual void PutSeeAlso(std::int32_t) {}
  virtual std::int32_t MessageNumber() = 0;
  virtual void GetOrigAddress(NetAddress& address) = 0;
  virtual void GetDestAddress(NetAddress& address) = 0;
  virtual bool HasLocal() = 0;
  virtual bool HasCrash() = 0;
  virtual bool HasKillSent() = 0;
  virtual bool HasSent() = 0;
  virtual bool HasFileAttach() = 0;
  virtual bool HasReceiptRequest() = 0;
  virtual bool HasAuditRequest() = 0;
  virtual bool HasIsReceipt() = 0;
  virtual bool HasFileRequest() = 0;
  virtual bool HasReceived() = 0;
  virtual bool HasPrivate() = 0;
  virtual bool HasDeleted() = 0;
  virtual bool HasExportPending() = 0;
  virtual std::int32_t CurrentPosition() = 0;
  virtual void GoToPosition(std::int32_t position) = 0;
  virtual void LoadHeader() = 0;
  virtual void BeginTextRead() = 0;
  virtual void BeginNewMessage() = 0;
  virtual void ScanFrom(std::int32_t number) = 0;
  virtual void ScanNext() = 0;
  virtual void ScanPrevious() = 0;
  virtual bool ScanFound() = 0;
  virtual void ScanToNameFirst(std::string_view name, std::string_view alias) = 0;
  virtual void ScanToNameNext() = 0;
  virtual bool ScanToNameFound() = 0;
  virtual std::int32_t HighestNumber() = 0;
  virtual void PutMailKind(MailKind kind) = 0;
  virtual std::uint16_t SubAreaNumber() = 0;
  virtual void RewriteHeader() = 0;
  virtual ErrorCode DeleteMessage() = 0;
  virtual void FlagExportPending(bool) {}
  virtual std::int32_t MessageCount() = 0;
  virtual std::int32_t ReadLastRead(std::int32_t userRecord) = 0;
  virtual void WriteLastRead(std::int32_t userRecord, std::int32_t value) = 0;
  virtual std::int32_t DisplayNumber() { return MessageNumber(); }
  virtual std::int32_t TextPosition() = 0;
  virtual void SetTextPosition(std::int32_t position) = 0;

  // Beyond the original interface.
  //
  // The error of the last LoadHeader, or of reading the loaded message's
  // text since BeginTextRead (a record or text block that could not be read,
  // a text range outside the files); 0 when everything read so far was
  // read whole. LoadHeader starts it afresh.
  virtual ErrorCode LastReadError() { return 0; }
  // The characters from the text position on that are in memory already,
  // as NextTextChar would deliver them one at a time, and none past the end
  // of the text; empty when the next one needs a read. The line readers take
  // them in one piece and then SkipText past the `count` they used.
  virtual std::string_view TextAtHand() { return {}; }
  virtual void SkipText(std::size_t count) {
    while (count-- > 0) NextTextChar();
  }
  // Checks the bound area's files without opening it for use and without
  // writing; see area_check.h.
  virtual AreaReport CheckArea();

 protected:
  // True when the last line NextTextLine delivered did not end at a CR.
  bool wrappedLine = false;
};

}  // namespace tv::msgbase
