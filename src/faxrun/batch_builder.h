// The batch step: every entry of the work list is vetted; an accepted one
// becomes a job appended to "Rared.bat" in the fax directory, a rejected one
// is logged and its file moved to the bad-message directory.
//
// A job without conversion (ConvertCommand "NONE"):
//   send line, ^F = work directory + file
//   ["If errorlevel " + level + " del " + work directory + file]
//   ""
// A job with conversion:
//   conversion line
//   send line, ^F = converted name
//   ["If errorlevel " + level + " del " + work directory + file]
//   ["If errorlevel " + level + " del " + work directory + converted name]
//   ""
// The delete lines appear only when SentErrorLevel is not empty. The batch
// is only ever appended to.
#pragma once
#include <functional>
#include <string_view>

#include "config/fax_config.h"
#include "faxrun/recipient_vetting.h"
#include "spool/batch_file.h"
#include "spool/work_list.h"

namespace tv::faxrun {

// Told of each rejected request while its file is still in the work
// directory, before its rejection is logged and its file moved; a stop
// thrown from it leaves the request to be vetted again.
using RejectionNotice = std::function<void(VetVerdict, const spool::WorkListEntry&)>;

void BuildBatch(const config::FaxConfig& cfg, const RejectionNotice& notice = {});

void AppendBatchJob(const config::FaxConfig& cfg, std::string_view fileName, std::string_view number);

}  // namespace tv::faxrun
