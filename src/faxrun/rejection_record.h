// What a fax run keeps of its rejections for `tarvelin-batch --status`
// (spool/rejection_log.h): a rejected request is recorded when it is
// rejected, while its exported file is still in the work directory and
// before it moves to the bad-message directory, under the id its reply to
// the caller gets; a run starts by dropping the rejections no longer
// listed (older than keep-days).
#pragma once
#include <string>
#include <string_view>

#include "config/fax_config.h"
#include "config/runner_settings.h"
#include "faxrun/recipient_vetting.h"
#include "spool/rejection_log.h"
#include "spool/work_list.h"

namespace tv::faxrun {

// "A" + 16 hex digits, from the work-list line and the exported file: the
// same request gets the same id in every run that vets it.
std::string RejectedRequestId(const config::FaxConfig& cfg, const spool::WorkListEntry& entry);

// Why a request was rejected under the checking method: a refused number
// is barred under DEFAULT, not in the allowed list under LIMITED or PREFIX.
spool::RejectionReason RejectionReasonOf(VetVerdict verdict, std::string_view checkMethod);

// The rejections of one fax run.
class RunRejections {
 public:
  explicit RunRejections(const config::FaxConfig& cfg) : cfg_(cfg), log_(cfg.FaxDir) {}
  // Drops the rejections no longer listed (made more than keep-days ago).
  void Prune(const config::RunnerSettings& settings);
  void Record(VetVerdict verdict, const spool::WorkListEntry& entry);

 private:
  const config::FaxConfig& cfg_;
  spool::RejectionLog log_;
};

}  // namespace tv::faxrun
