#include "faxrun/batch_builder.h"

#include <string>

#include "common/activity_log.h"
#include "common/run_exit.h"
#include "common/text_helpers.h"
#include "faxrun/batch_file.h"
#include "faxrun/command_template.h"
#include "common/dos_text_file.h"
#include "faxrun/recipient_vetting.h"
#include "faxrun/work_list.h"
#include "ui/screen.h"

namespace tv::faxrun {

using common::TextReader;
namespace {

constexpr int kNoWorkListRow = 8;
constexpr int kProgressRow = 10;
constexpr std::string_view kNoConversion = "NONE";

// One line of a job, with the CR LF that ends every line of the batch.
void AddLine(std::string& job, std::string_view line) { job.append(line).append("\r\n"); }

void WriteDeleteLine(std::string& batch, const config::FaxConfig& cfg, std::string_view fileName) {
  AddLine(batch, common::ShortText("If errorlevel " + cfg.SentErrorLevel + " del " + cfg.WorkDir +
                                    std::string(fileName)));
}

void WritePlainJob(std::string& batch, const config::FaxConfig& cfg, std::string_view fileName,
                   std::string_view number) {
  const std::string file = common::ShortText(cfg.WorkDir + std::string(fileName));
  AddLine(batch, ExpandSendTemplate(common::TrimRight(cfg.SendCommand), file, number, SendJobKind::Plain));
  if (!cfg.SentErrorLevel.empty()) WriteDeleteLine(batch, cfg, fileName);
}

void WriteConvertingJob(std::string& batch, const config::FaxConfig& cfg, std::string_view fileName,
                        std::string_view number) {
  const std::string converted = ConvertedNameOf(fileName, cfg.ConvertedExt);
  AddLine(batch, ExpandConvertTemplate(cfg.ConvertCommand, fileName, converted));
  AddLine(batch, ExpandSendTemplate(cfg.SendCommand, converted, number, SendJobKind::Converted));
  if (!cfg.SentErrorLevel.empty()) {
    WriteDeleteLine(batch, cfg, fileName);
    WriteDeleteLine(batch, cfg, converted);
  }
}

}  // namespace

void AppendBatchJob(const config::FaxConfig& cfg, std::string_view fileName, std::string_view number) {
  std::string job;
  if (cfg.ConvertCommand == kNoConversion)
    WritePlainJob(job, cfg, fileName, number);
  else
    WriteConvertingJob(job, cfg, fileName, number);
  AddLine(job, "");
  if (const platform::DosError error = AppendToBatch(cfg.FaxDir, job); error != platform::kOk)
    common::StopOnIoError(error, cfg.FaxDir + kBatchName);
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
