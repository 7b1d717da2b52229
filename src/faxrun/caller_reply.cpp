#include "faxrun/caller_reply.h"

#include <cstdio>

#include "common/activity_log.h"
#include "common/dos_text_file.h"
#include "common/exit_codes.h"
#include "common/run_exit.h"
#include "common/text_helpers.h"
#include "platform/dos_clock.h"

namespace tv::faxrun {

using namespace spool;
namespace {

[[noreturn]] void StopSettings(const std::string& why) {
  common::StopRun(common::kExitRunnerSettingsBad, "ERROR 34 - Tarvelin.ini cannot be used: nothing was done",
                  common::kMessageRow,
                  "ERROR 34 - " + why + "; nothing was done");
}

std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

std::string WholeFile(const std::string& path) {
  common::TextReader reader;
  std::string text;
  if (reader.Open(path) != platform::kOk) return text;
  while (!reader.AtEnd()) text += reader.ReadLine() + "\n";
  reader.Close();
  return text;
}

}  // namespace

replies::Verdict ReplyVerdictOf(VetVerdict verdict, std::string_view checkMethod) {
  switch (verdict) {
    case VetVerdict::BadFormat: return replies::Verdict::kBadNumber;
    case VetVerdict::NotAuthorised: return replies::Verdict::kLongDistance;
    default:
      return common::UpperCase(checkMethod) == "DEFAULT" ? replies::Verdict::kBarred : replies::Verdict::kNotListed;
  }
}

CallerReplies CallerReplies::ForRun(const config::FaxConfig& cfg) {
  std::string error;
  const std::optional<config::RunnerSettings> settings = config::LoadRunnerSettings(error);
  if (!settings) StopSettings(error);
  CallerReplies replies;
  if (settings->replyArea.empty()) return replies;
  if (const std::optional<std::string> fault = replies::ReplyAreaFault(settings->replyArea, cfg.MsgBaseId))
    StopSettings(*fault);
  if (!settings->replyTexts.empty()) {
    const std::optional<replies::ReplyTexts> texts = replies::ReplyTexts::Load(settings->replyTexts, error);
    if (!texts) StopSettings(error);
    replies.texts_ = *texts;
  }
  replies.place_ = {settings->replyArea, settings->replyFrom.empty() ? cfg.BoardName : settings->replyFrom,
                    settings->replyPrivate};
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
  reply.id = "A" + Hex(common::TextFingerprint(WorkListLine(entry) + "\n" + WholeFile(path)));
  reply.decided = platform::SecondsNow();
  reply.to = common::TrimRight(entry.senderName);
  reply.subject = replies::ReplySubject(facts);
  reply.text = texts_.Expand(told, facts);
  replies::ReplyOutbox(cfg.FaxDir).Add(reply);
}

void CallerReplies::Post(const config::FaxConfig& cfg) const {
  if (!Enabled()) return;
  replies::ReplyOutbox outbox(cfg.FaxDir);
  replies::PostReplies(outbox, place_, [](const std::string& line) { common::TheLog().AppendLine(line); });
}

}  // namespace tv::faxrun
