#include "faxrun/batch_builder.h"

#include <string>

#include "common/activity_log.h"
#include "common/text_helpers.h"
#include "faxrun/command_template.h"
#include "common/dos_text_file.h"
#include "faxrun/recipient_vetting.h"
#include "faxrun/work_list.h"
#include "ui/screen.h"

namespace tv::faxrun {

using common::TextReader;
using common::TextWriter;
namespace {

constexpr int kNoWorkListRow = 8;
constexpr int kProgressRow = 10;
constexpr std::string_view kNoConversion = "NONE";

void WriteDeleteLine(TextWriter& batch, const config::FaxConfig& cfg, std::string_view fileName) {
  batch.WriteLine(common::ShortText("If errorlevel " + cfg.SentErrorLevel + " del " + cfg.WorkDir +
                                    std::string(fileName)));
}

void WritePlainJob(TextWriter& batch, const config::FaxConfig& cfg, std::string_view fileName,
                   std::string_view number) {
  const std::string file = common::ShortText(cfg.WorkDir + std::string(fileName));
  batch.WriteLine(ExpandSendTemplate(common::TrimRight(cfg.SendCommand), file, number, SendJobKind::Plain));
  if (!cfg.SentErrorLevel.empty()) WriteDeleteLine(batch, cfg, fileName);
}

void WriteConvertingJob(TextWriter& batch, const config::FaxConfig& cfg, std::string_view fileName,
                        std::string_view number) {
  const std::string converted = ConvertedNameOf(fileName, cfg.ConvertedExt);
  batch.WriteLine(ExpandConvertTemplate(cfg.ConvertCommand, fileName, converted));
  batch.WriteLine(ExpandSendTemplate(cfg.SendCommand, converted, number, SendJobKind::Converted));
  if (!cfg.SentErrorLevel.empty()) {
    WriteDeleteLine(batch, cfg, fileName);
    WriteDeleteLine(batch, cfg, converted);
  }
}

}  // namespace

void AppendBatchJob(const config::FaxConfig& cfg, std::string_view fileName, std::string_view number) {
  TextWriter batch;
  batch.Append(cfg.FaxDir + kBatchName);
  if (cfg.ConvertCommand == kNoConversion)
    WritePlainJob(batch, cfg, fileName, number);
  else
    WriteConvertingJob(batch, cfg, fileName, number);
  batch.WriteLine("");
  batch.Close();
}

void BuildBatch(const config::FaxConfig& cfg) {
  ui::Screen& screen = ui::TheScreen();
  TextReader workList;
  if (workList.Open(cfg.WorkDir + kWorkListName) != platform::kOk) {
    screen.WriteCentred(kNoWorkListRow, "No files to Fax at this time", ui::MessageColour(), 0);
    common::TheLog().AppendLine("No Faxes to send at this time");
    return;
  }
  screen.WriteCentred(kProgressRow, "Making RARED.BAT. . .", ui::MessageColour(), 0);
  while (!workList.AtEnd()) {
    const WorkListEntry entry = SplitWorkListLine(workList.ReadLine());
    const VetVerdict verdict = VetRequest(cfg, entry.faxNumber, entry.senderName);
    if (verdict == VetVerdict::Accepted)
      AppendBatchJob(cfg, entry.fileName, entry.faxNumber);
    else
      RejectRequest(cfg, verdict, entry.senderName, entry.faxNumber, entry.fileName);
  }
  workList.Close();
}

}  // namespace tv::faxrun
