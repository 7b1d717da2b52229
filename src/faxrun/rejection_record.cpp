/*
 * Builds the log record of one rejected fax request and hands it to the rejection log. Record
 * draws on two sources: the work-list entry for number, sender and file name, and the exported
 * file for subject, time and part of the id. The file must therefore still lie at WorkDir +
 * fileName when Record runs. Prune works on the same log.
 */
#include "faxrun/rejection_record.h"

#include <cstdio>

#include "common/dos_text_file.h"
#include "common/text_helpers.h"
#include "platform/dos_clock.h"
#include "platform/dos_file.h"
#include "replies/reply_text.h"

namespace tv::faxrun {
namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

// Leading zeros are kept, so the text has a fixed width: 255 becomes 00000000000000ff.
std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// A file that does not open gives an empty text, and the id then rests on the work-list line
// alone.
std::string WholeFile(const std::string& path) {
  common::TextReader reader;
  std::string text;
  if (reader.Open(path) != platform::kOk) return text;
  while (!reader.AtEnd()) text += reader.ReadLine() + "\n";
  reader.Close();
  return text;
}

// When the export wrote the file; the verdict's time when that is unknown.
std::int64_t ExportedAt(const std::string& path, std::int64_t rejected) {
  const std::optional<platform::FileVersion> version = platform::FileVersionOf(path);
  return version ? version->modifiedNs / kNanosecondsPerSecond : rejected;
}

}  // namespace

std::string RejectedRequestId(const config::FaxConfig& cfg, const spool::WorkListEntry& entry) {
  const std::string path = cfg.WorkDir + entry.fileName;
  return "A" + Hex(common::TextFingerprint(spool::WorkListLine(entry) + "\n" + WholeFile(path)));
}

spool::RejectionReason RejectionReasonOf(VetVerdict verdict, std::string_view checkMethod) {
  switch (verdict) {
    case VetVerdict::BadFormat: return spool::RejectionReason::kBadFormat;
    case VetVerdict::NotAuthorised: return spool::RejectionReason::kLongDistance;
    // Refused arrives here, and Accepted would too, so only rejecting verdicts may be passed in.
    // The method is compared without regard to letter case.
    default:
      return common::UpperCase(checkMethod) == "DEFAULT" ? spool::RejectionReason::kBarred
                                                         : spool::RejectionReason::kNotListed;
  }
}

void RunRejections::Record(VetVerdict verdict, const spool::WorkListEntry& entry) {
  const config::FaxConfig& cfg = cfg_;
  const std::string path = cfg.WorkDir + entry.fileName;
  replies::RequestFacts facts;
  replies::ReadRequestFacts(path, facts);
  spool::RejectedRequest request;
  request.id = RejectedRequestId(cfg, entry);
  request.rejected = platform::SecondsNow();
  request.exported = ExportedAt(path, request.rejected);
  request.reason = RejectionReasonOf(verdict, cfg.CheckMethod);
  request.file = entry.fileName;
  request.number = entry.faxNumber;
  request.sender = common::TrimRight(entry.senderName);
  request.subject = facts.subject;
  log_.Add(request);
}

void RunRejections::Prune(const config::RunnerSettings& settings) {
  log_.Prune(settings.ListedSince(platform::SecondsNow()));
}

}  // namespace tv::faxrun
