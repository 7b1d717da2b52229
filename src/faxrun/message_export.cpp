#include "faxrun/message_export.h"

#include <array>
#include <limits>

#include "common/activity_log.h"
#include "common/run_exit.h"
#include "common/text_helpers.h"
#include "common/dos_text_file.h"
#include "faxrun/fax_subject.h"
#include "faxrun/work_list.h"
#include "msgbase/factory/make_msg_base.h"
#include "msgbase/header_helpers.h"
#include "platform/dos_error.h"
#include "ui/screen.h"

namespace tv::faxrun {

using common::TextReader;
using common::TextWriter;
namespace {

constexpr int kExitInvalidType = 23;
constexpr int kExitOpenFailed = 4;
constexpr int kExitCannotCreate = 25;
constexpr int kExitPendingError = 26;
constexpr int kMessageRow = 8;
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
constexpr const char* kSingleCr = "\r";

// Text lines holding any of these (exact letter case) are left out.
constexpr std::array<std::string_view, 4> kDroppedMarks = {"MSGID:", "INTL", "REPLY:", "PID"};

std::string ExportName(std::int32_t k) { return common::LongToText(k) + kExportExtension; }

struct RequestHeader {
  std::int32_t number = 0;
  std::string date, time, sender, recipient, subject;
};

RequestHeader ReadHeader(msgbase::MsgBase& base) {
  RequestHeader header;
  header.number = base.MessageNumber();
  header.date = base.DateText();
  header.time = base.TimeText();
  header.sender = base.SenderName();
  header.recipient = base.RecipientName();
  header.subject = base.SubjectText();
  return header;
}

void Log(std::string_view line) { common::TheLog().AppendLine(line); }

// The text from its second line on; the first line never reaches the file.
void WriteMessageText(msgbase::MsgBase& base, TextWriter& out) {
  base.BeginTextRead();
  base.NextTextLine(kTextWidth);
  while (!base.AtTextEnd()) {
    const std::string line = base.NextTextLine(kTextWidth);
    if (!IsDroppedTextLine(line)) out.WriteLine(line);
  }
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

TextWriter CreateExportFile(const std::string& path) {
  TextWriter out;
  if (out.TryCreate(path) != platform::kOk)
    common::StopRun(kExitCannotCreate, "Unable to create output file", kMessageRow, "Unable to Create Fax Message");
  return out;
}

void ExportCurrentMessage(const config::FaxConfig& cfg, msgbase::MsgBase& base, TextWriter& workList) {
  const RequestHeader header = ReadHeader(base);
  const std::optional<std::string> fileName = FreeExportName(cfg.WorkDir, header.number);
  if (!fileName)
    common::StopRun(kExitCannotCreate, "Unable to create output file", kMessageRow, "Unable to Create Fax Message");
  TextWriter out = CreateExportFile(cfg.WorkDir + *fileName);

  const std::string numberLine = "Message Number: " + common::LongToText(header.number);
  out.WriteLine(numberLine);
  Log(numberLine);
  ui::TheScreen().WriteAt(kNumberColumn, kMessageRow, common::LongToText(header.number), ui::MessageColour(), 0);

  const std::string fromLine = "From: " + msgbase::PadRight(header.sender, ' ', kSenderWidth);
  const std::string toLine = common::ShortText("To: " + header.recipient);
  out.WriteLine(common::ShortText("Date: " + msgbase::DateTextByMask(header.date, kExportedDateMask) + " " + header.time));
  out.WriteLine(fromLine);
  out.WriteLine(toLine);
  Log(fromLine);
  Log(toLine);

  const std::string faxNumber = FaxNumberOf(header.subject);
  workList.WriteLine(WorkListLine({header.sender, faxNumber, *fileName}));
  out.WriteLine(common::ShortText("Subj: " + FaxSubjectOf(header.subject)));
  out.WriteLine("");
  Log(faxNumber);
  Log(kSingleCr);
  out.WriteLine(std::string(kHeadRuleWidth, '-'));
  out.WriteLine(kSingleCr);

  WriteMessageText(base, out);
  WriteClosingBanner(cfg, out);
  out.Close();

  // Deleted only once its file is complete; a failure leaves the message for
  // the next run, so neither the result nor the pending I/O result matters.
  base.DeleteMessage();
  platform::TakeIoResult();
}

}  // namespace

bool IsDroppedTextLine(std::string_view line) {
  for (std::string_view mark : kDroppedMarks)
    if (line.find(mark) != std::string_view::npos) return true;
  return false;
}

std::optional<std::string> FreeExportName(std::string_view workDir, std::int32_t messageNumber) {
  const std::string dir(workDir);
  std::int32_t k = messageNumber;
  while (common::PathExists(dir + ExportName(k))) {
    if (k == std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    ++k;
  }
  return ExportName(k);
}

void ExportMessages(const config::FaxConfig& cfg, msgbase::MsgBase& base) {
  // A result left pending by an earlier step is not the scan's.
  platform::TakeIoResult();
  TextWriter workList;
  workList.Create(cfg.WorkDir + kWorkListName);
  base.ScanFrom(1);
  while (base.ScanFound()) {
    base.LoadHeader();
    // A format that only marks deleted messages still finds them; they were
    // exported when they were deleted.
    if (!base.HasDeleted()) ExportCurrentMessage(cfg, base, workList);
    base.ScanNext();
  }
  if (platform::TakeIoResult() != platform::kOk) common::StopRun(kExitPendingError, "Error in output file", kMessageRow, "");
  base.CloseArea();
  workList.Close();
}

void ExportMessages(const config::FaxConfig& cfg) {
  msgbase::MadeMsgBase made = msgbase::MakeMsgBase(cfg.MsgBaseId);
  ui::Screen& screen = ui::TheScreen();
  switch (made.status) {
    case msgbase::MakeStatus::InvalidType:
      common::StopRun(kExitInvalidType, "Invalid message base type in configuration file", kMessageRow,
                      "ERROR 3 - Invalid message base type");
    case msgbase::MakeStatus::OpenFailed:
      screen.WriteCentred(kMessageRow, "Error opening message base", ui::MessageColour(), 0);
      screen.MoveCursor(kCursorColumnAfterOpenFailure, kCursorRowAfterOpenFailure);
      common::StopRun(kExitOpenFailed, "", kMessageRow, "ERROR 4 - Cannot Open message base");
    case msgbase::MakeStatus::Opened:
      break;
  }
  ExportMessages(cfg, *made.base);
}

}  // namespace tv::faxrun
