/*
 * Connects the fax queue with the reply outbox. ForRun checks the settings once and builds either
 * a working object or one that does nothing. NoteRequest stores what only the exported file knows,
 * and Settle later joins that note with the job's state to make the reply text. The outbox id made
 * from the job key ties the two together and also prevents a second reply.
 */
#include "batch/job_replies.h"

#include "batch/queue_keeper.h"
#include "platform/dos_clock.h"

namespace tv::batch {
namespace {

std::optional<replies::Verdict> VerdictOf(spool::QueueState state) {
  // A job that is running, retrying or followed has no verdict yet, so Settle passes it over and
  // looks again in a later run.
  switch (state) {
    case spool::QueueState::kSent: return replies::Verdict::kSent;
    case spool::QueueState::kQueued:
    case spool::QueueState::kRan: return replies::Verdict::kHandedOver;
    case spool::QueueState::kGivenUp: return replies::Verdict::kGivenUp;
    case spool::QueueState::kRemoved: return replies::Verdict::kRemoved;
    default: return std::nullopt;
  }
}

replies::RequestFacts FactsOf(const spool::QueuedJob& job, const replies::NotedRequest& noted) {
  replies::RequestFacts facts;
  facts.sender = job.sender;
  facts.number = job.number;
  facts.subject = job.subject;
  facts.recipient = noted.recipient;
  facts.dateLeft = noted.dateLeft;
  facts.time = TimeText(job.changed);
  if (job.pages > 0) facts.pages = std::to_string(job.pages);
  facts.station = job.remote;
  facts.reason = job.reason;
  return facts;
}

}  // namespace

std::string ReplyIdOf(const spool::QueuedJob& job) { return "B" + job.key; }

std::int64_t ToldAt(const replies::OutboxContents& outbox, const spool::QueuedJob& job) {
  return outbox.PostedAt(ReplyIdOf(job));
}

std::optional<JobReplies> JobReplies::ForRun(const config::RunnerSettings& settings, const config::FaxConfig& cfg,
                                             std::string& error) {
  JobReplies replies;
  // Only the address is kept, so the configuration must outlive this object.
  replies.cfg_ = &cfg;
  // Returned with an empty area, which is what makes Enabled() false and the other methods return
  // at once.
  if (settings.replyArea.empty()) return replies;
  if (const std::optional<std::string> fault = replies::ReplyAreaFault(settings.replyArea, cfg.MsgBaseId)) {
    error = *fault;
    return std::nullopt;
  }
  if (!settings.replyTexts.empty()) {
    const std::optional<replies::ReplyTexts> texts = replies::ReplyTexts::Load(settings.replyTexts, error);
    if (!texts) return std::nullopt;
    replies.texts_ = *texts;
  }
  replies.place_ = {settings.replyArea, settings.replyFrom.empty() ? cfg.BoardName : settings.replyFrom,
                    settings.replyPrivate};
  return replies;
}

void JobReplies::NoteRequest(const std::string& key, const std::string& hostPath) const {
  if (!Enabled()) return;
  replies::RequestFacts facts;
  replies::ReadRequestFacts(hostPath, facts);
  // The id must be the one ReplyIdOf builds, or Settle would not find the note.
  replies::ReplyOutbox(cfg_->FaxDir).Note({"B" + key, facts.dateLeft, facts.recipient});
}

void JobReplies::Settle(const spool::QueueContents& queue, RunReport& report) const {
  if (!Enabled()) return;
  replies::ReplyOutbox outbox(cfg_->FaxDir);
  const replies::OutboxContents known = outbox.Read();
  for (const spool::QueuedJob& job : queue.jobs) {
    const std::optional<replies::Verdict> verdict = VerdictOf(job.state);
    const replies::NotedRequest* noted = known.FindRequest(ReplyIdOf(job));
    // Three cases get no new reply: a job without a verdict, one whose request was not noted (for
    // example admitted while replies were off), and one whose reply is already in the outbox.
    if (!verdict || noted == nullptr || known.Find(ReplyIdOf(job)) != nullptr) continue;
    const replies::RequestFacts facts = FactsOf(job, *noted);
    outbox.Add({ReplyIdOf(job), platform::SecondsNow(), job.sender, replies::ReplySubject(facts),
                texts_.Expand(*verdict, facts)});
  }
  // Called even when nothing was added above, so replies left over from an earlier run get their
  // turn.
  replies::PostReplies(outbox, place_, [&](const std::string& line) { report.Line(line); });
}

}  // namespace tv::batch
