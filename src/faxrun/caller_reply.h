// The replies of a fax run: a rejected request is told to its caller in
// the reply area of Tarvelin.ini. The reply goes into the outbox when the
// request is rejected, before its file moves to the bad-message directory,
// under the id of the rejected request (RejectedRequestId: a request vetted
// again after a stop gets no second reply); the run posts the outbox at its
// end.
#pragma once
#include <optional>
#include <string>

#include "config/fax_config.h"
#include "config/runner_settings.h"
#include "faxrun/recipient_vetting.h"
#include "replies/reply_outbox.h"
#include "replies/reply_poster.h"
#include "replies/reply_text.h"
#include "spool/work_list.h"

namespace tv::faxrun {

// Tarvelin.ini; stops the run with exit code 34, before anything is
// touched, when the file cannot be used.
config::RunnerSettings RunnerSettingsForRun();

class CallerReplies {
 public:
  // Stops the run with exit code 34, before anything is touched, when the
  // reply area or the texts are refused. Without a reply area no reply is
  // made.
  static CallerReplies ForRun(const config::FaxConfig& cfg, const config::RunnerSettings& settings);

  bool Enabled() const { return !place_.area.empty(); }
  // Adds the reply of a rejected request to the outbox; its exported file
  // is still in the work directory.
  void Rejected(const config::FaxConfig& cfg, VetVerdict verdict, const spool::WorkListEntry& entry) const;
  // Posts what the outbox holds.
  void Post(const config::FaxConfig& cfg) const;

 private:
  replies::ReplyPlace place_;
  replies::ReplyTexts texts_;
  mutable std::optional<replies::ReplyOutbox> outbox_;  // the run's, made at its first reply
};

// The verdict a caller is told of a rejection under the checking method.
replies::Verdict ReplyVerdictOf(VetVerdict verdict, std::string_view checkMethod);

}  // namespace tv::faxrun
