#include "faxrun/caller_reply.h"

#include "common/activity_log.h"
#include "common/dos_text_file.h"
#include "common/exit_codes.h"
#include "common/run_exit.h"
#include "common/text_helpers.h"
#include "faxrun/rejection_record.h"
#include "platform/dos_clock.h"

namespace tv::faxrun {

using namespace spool;
namespace {

[[noreturn]] void StopSettings(const std::string& why) {
  common::StopRun(common::kExitRunnerSettingsBad, "ERROR 34 - Tarvelin.ini cannot be used: nothing was done",
                  common::kMessageRow,
                  "ERROR 34 - " + why + "; nothing was done");
}

}  // namespace

replies::Verdict ReplyVerdictOf(VetVerdict verdict, std::string_view checkMethod) {
  switch (RejectionReasonOf(verdict, checkMethod)) {
    case RejectionReason::kBadFormat: return replies::Verdict::kBadNumber;
    case RejectionReason::kLongDistance: return replies::Verdict::kLongDistance;
    case RejectionReason::kBarred: return replies::Verdict::kBarred;
    case RejectionReason::kNotListed: break;
  }
  return replies::Verdict::kNotListed;
}

config::RunnerSettings RunnerSettingsForRun() {
  std::string error;
  const std::optional<config::RunnerSettings> settings = config::LoadRunnerSettings(error);
  if (!settings) StopSettings(error);
  return *settings;
}

CallerReplies CallerReplies::ForRun(const config::FaxConfig& cfg, const config::RunnerSettings& settings) {
  CallerReplies replies;
  if (settings.replyArea.empty()) return replies;
  if (const std::optional<std::string> fault = replies::ReplyAreaFault(settings.replyArea, cfg.MsgBaseId))
    StopSettings(*fault);
  if (!settings.replyTexts.empty()) {
    std::string error;
    const std::optional<replies::ReplyTexts> texts = replies::ReplyTexts::Load(settings.replyTexts, error);
    if (!texts) StopSettings(error);
    replies.texts_ = *texts;
  }
  replies.place_ = {settings.replyArea, settings.replyFrom.empty() ? cfg.BoardName : settings.replyFrom,
                    settings.replyPrivate};
  return replies;
}

void CallerReplies::Rejected(const config::FaxConfig& cfg, VetVerdict verdict, const WorkListEntry& entry) const {
  if (!Enabled()) return;
  const std::string path = cfg.WorkDir + entry.fileName;
  replies::RequestFacts facts;
  facts.sender = entry.senderName;
  facts.number = entry.faxNumber;
  replies::ReadRequestFacts(path, facts);
  const replies::Verdict told = ReplyVerdictOf(verdict, cfg.CheckMethod);
  replies::Reply reply;
  reply.id = RejectedRequestId(cfg, entry);
  reply.decided = platform::SecondsNow();
  reply.to = common::TrimRight(entry.senderName);
  reply.subject = replies::ReplySubject(facts);
  reply.text = texts_.Expand(told, facts);
  if (!outbox_) outbox_.emplace(cfg.FaxDir);
  outbox_->Add(reply);
}

void CallerReplies::Post(const config::FaxConfig& cfg) const {
  if (!Enabled()) return;
  if (!outbox_) outbox_.emplace(cfg.FaxDir);
  replies::PostReplies(*outbox_, place_, [](const std::string& line) { common::TheLog().AppendLine(line); });
}

}  // namespace tv::faxrun
