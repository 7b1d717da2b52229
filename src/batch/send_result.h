// The result line a send program writes for the runner. The runner names a
// file for each job in the environment variable TARVELIN_RESULT; a sender
// writes one line to it:
//   WORD [key=value ...]
// WORD is one of
//   sent        the fax went through
//   queued      a fax server took it over (it sends it)
//   busy        the line was busy                     (counts as a dial)
//   no-answer   nobody answered                       (counts as a dial)
//   no-carrier  something answered, no fax machine    (counts as a try)
//   no-device   no modem, tool or outbox              (counts as a try)
//   failed      anything else                         (counts as a try)
// and the fields, where known: pages=N, remote="ID", seconds=N, job=ID,
// reason="TEXT". A value holding blanks is in double quotes (a quote cannot
// be part of it). The last line of the file counts; a file that is missing,
// empty or starts with another word leaves the judging to the error level.
//
// The error level stays the judge of sent or not sent (the batch's
// IF ERRORLEVEL lines follow it); the line tells what kind of result it was.
//
// A sender that can tell later what became of a job it handed to a server
// says so with "queued job=ID follow=yes". The runner keeps that job
// queued and at each later run starts the job's send line again with
// TARVELIN_FOLLOW=ID in the environment: the program then sends nothing
// and writes the server's verdict (sent, queued while the server still
// has the job, any other word when the server gave the job up or lost it;
// no line when it cannot tell). Without follow=yes a queued job is taken
// as handed over for good.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tv::batch {

inline constexpr const char* kResultVariable = "TARVELIN_RESULT";
inline constexpr const char* kResultFileName = "rared.res";
inline constexpr const char* kFollowVariable = "TARVELIN_FOLLOW";

enum class SendWord { kSent, kQueued, kBusy, kNoAnswer, kNoCarrier, kNoDevice, kFailed };

struct SendResult {
  SendWord word = SendWord::kFailed;
  std::map<std::string, std::string> fields;
  std::string Field(const std::string& key) const;
  // Busy and no answer count as dials, not as tries.
  bool IsDial() const { return word == SendWord::kBusy || word == SendWord::kNoAnswer; }
  bool IsSent() const { return word == SendWord::kSent || word == SendWord::kQueued; }
  // Queued with a job id the sender can follow on its server.
  bool IsFollowable() const;
};

std::optional<SendResult> ParseSendResult(std::string_view line);
std::string_view WordText(SendWord word);

// The last result line of the file; nothing when there is none.
std::optional<SendResult> ReadSendResult(const std::string& dosName);

}  // namespace tv::batch
