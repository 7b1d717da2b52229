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
#include <string_view>

#include "config/fax_config.h"
#include "spool/batch_file.h"

namespace tv::faxrun {

void BuildBatch(const config::FaxConfig& cfg);

void AppendBatchJob(const config::FaxConfig& cfg, std::string_view fileName, std::string_view number);

}  // namespace tv::faxrun
