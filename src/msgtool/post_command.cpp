// post AREA: composes one message through the message-base interface, saves
// it and reads it back, so that a field or text the area cannot hold in full
// is reported instead of silently cut.
#include <optional>
#include <string>

#include "msgbase/header_helpers.h"
#include "msgtool/area_access.h"
#include "msgtool/command_line.h"
#include "msgtool/commands.h"
#include "msgtool/date_time_text.h"
#include "msgtool/error_text.h"
#include "msgtool/help_text.h"
#include "msgtool/message_input.h"
#include "msgtool/tool_error.h"
#include "platform/dos_clock.h"

namespace tv::msgtool {
namespace {

constexpr std::string_view kCommand = "post";
constexpr OptionSpec kOptions[] = {
    {"from", true},  {"to", true},     {"subject", true}, {"date", true},
    {"time", true},  {"local", false}, {"echo", false},   {"net", false},
    {"file", true},  {"orig", true},   {"dest", true},
};
constexpr std::size_t kMaxName = 35;  // the interface stores at most 35 characters of a name

constexpr char kCr = 13;
constexpr char kLf = 10;
constexpr char kSoftReturn = static_cast<char>(141);

struct PostRequest {
  std::string from, to, subject;
  std::string date, time;
  msgbase::MailKind kind = msgbase::MailKind::Local;
  std::optional<msgbase::NetAddress> orig, dest;
  std::string text;  // lines end in CR
};

[[noreturn]] void UsageError(const std::string& what) {
  Fail(kExitUsage, std::string(kCommand) + ": " + what + " (see 'tarvelin-msg post --help')");
}

std::string RequiredName(const CommandLine& line, std::string_view option) {
  const std::string* value = line.Value(option);
  if (value == nullptr) UsageError("--" + std::string(option) + " is required");
  if (value->size() > kMaxName) {
    UsageError("--" + std::string(option) + " is longer than " + std::to_string(kMaxName) + " characters");
  }
  return *value;
}

msgbase::MailKind MailKindOf(const CommandLine& line) {
  const int kinds = line.Has("local") + line.Has("echo") + line.Has("net");
  if (kinds > 1) UsageError("give only one of --local, --echo and --net");
  if (line.Has("echo")) return msgbase::MailKind::Echo;
  if (line.Has("net")) return msgbase::MailKind::Net;
  return msgbase::MailKind::Local;
}

std::optional<msgbase::NetAddress> AddressOption(const CommandLine& line, std::string_view option) {
  const std::string* text = line.Value(option);
  if (text == nullptr) return std::nullopt;
  msgbase::NetAddress address;
  if (!msgbase::ParseAddress(*text, msgbase::NetAddress{}, address)) {
    UsageError("bad address '" + *text + "' for --" + std::string(option) + " (ZONE:NET/NODE[.POINT])");
  }
  return address;
}

PostRequest RequestFrom(const CommandLine& line) {
  PostRequest request;
  request.from = RequiredName(line, "from");
  request.to = RequiredName(line, "to");
  const std::string* subject = line.Value("subject");
  if (subject == nullptr) UsageError("--subject is required");
  request.subject = *subject;

  const platform::LocalDateTime now = platform::Now();
  request.date = DateTextOf(now);
  request.time = TimeTextOf(now);
  if (const std::string* date = line.Value("date")) {
    const std::optional<std::string> valid = DateTextFrom(*date);
    if (!valid) UsageError("bad date '" + *date + "' (MM-DD-YY)");
    request.date = *valid;
  }
  if (const std::string* time = line.Value("time")) {
    const std::optional<std::string> valid = TimeTextFrom(*time);
    if (!valid) UsageError("bad time '" + *time + "' (HH:MM)");
    request.time = *valid;
  }
  request.kind = MailKindOf(line);
  request.orig = AddressOption(line, "orig");
  request.dest = AddressOption(line, "dest");

  return request;
}

std::string TextFrom(const CommandLine& line, ToolStreams& io) {
  const std::string* file = line.Value("file");
  const std::string path = file != nullptr ? *file : "-";
  if (path == "-" && io.inputIsTerminal) io.err << "Type the message text and end it with Ctrl-D.\n";
  return ReadMessageText(path, io.in);
}

void Compose(msgbase::MsgBase& base, const PostRequest& request) {
  base.BeginNewMessage();
  // Addresses may add control lines to the text, so they come before it.
  if (request.orig) base.PutOrigAddress(*request.orig);
  if (request.dest) base.PutDestAddress(*request.dest);
  base.PutSenderName(request.from);
  base.PutRecipientName(request.to);
  base.PutSubject(request.subject);
  base.PutDateText(request.date);
  base.PutTimeText(request.time);
  base.FlagLocal(true);  // entered on this system
  base.PutMailKind(request.kind);
  base.FlagExportPending(request.kind != msgbase::MailKind::Local);
  base.AddText(request.text);
}

bool CountsAsText(char c) { return c != 0 && c != kCr && c != kLf && c != kSoftReturn; }

std::size_t TextCharacters(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += CountsAsText(c);
  return count;
}

// Counts the stored text characters of the loaded message, stopping once
// `wanted` are found.
std::size_t StoredTextCharacters(msgbase::MsgBase& base, std::size_t wanted) {
  base.BeginTextRead();
  std::size_t count = 0;
  while (count < wanted) {
    const char c = base.NextTextChar();
    if (base.AtTextEnd()) break;
    count += CountsAsText(c);
  }
  return count;
}

// What the area did not keep of the request; empty when it kept everything.
std::string LossOf(msgbase::MsgBase& base, const PostRequest& request) {
  if (base.SenderName() != request.from) return "the sender would be stored as \"" + base.SenderName() + "\"";
  if (base.RecipientName() != request.to) {
    return "the recipient would be stored as \"" + base.RecipientName() + "\"";
  }
  if (base.SubjectText() != request.subject) {
    return "the subject would be cut to " + std::to_string(base.SubjectText().size()) + " characters";
  }
  const std::size_t wanted = TextCharacters(request.text);
  const std::size_t stored = StoredTextCharacters(base, wanted);
  if (stored < wanted) {
    return "it keeps only " + std::to_string(stored) + " of the " + std::to_string(wanted) + " text characters";
  }
  return {};
}

void CheckSaved(msgbase::MsgBase& base, const PostRequest& request, std::int32_t number, const std::string& area) {
  if (!GoToMessage(base, number)) {
    Fail(kExitFailed, "message " + std::to_string(number) + " was saved but cannot be read back from area " + area);
  }
  const std::string loss = LossOf(base, request);
  if (loss.empty()) return;
  const msgbase::ErrorCode removed = base.DeleteMessage();
  if (removed != 0) {
    Fail(kExitFailed, "area " + area + " cannot hold this message as given: " + loss + "; message " +
                          std::to_string(number) + " was saved that way and could not be removed (" +
                          DescribeError(removed) + ")");
  }
  Fail(kExitFailed, "area " + area + " cannot hold this message as given: " + loss + "; nothing was saved");
}

}  // namespace

int RunPost(const Arguments& args, ToolStreams& io) {
  const CommandLine line = ParseCommandLine(kCommand, args, kOptions);
  if (line.WantsHelp()) {
    io.out << CommandHelp(kCommand);
    return kExitOk;
  }
  RequireOperands(kCommand, line, 1, "AREA");
  const std::string& area = line.Operands()[0];
  PostRequest request = RequestFrom(line);
  AreaSession session = OpenNamedArea(area);
  request.text = TextFrom(line, io);

  msgbase::MsgBase& base = session.Base();
  Compose(base, request);
  const msgbase::ErrorCode result = base.SaveMessage();
  if (result != 0) Fail(kExitFailed, "cannot save the message in area " + area + ": " + DescribeError(result));
  const std::int32_t number = base.MessageNumber();
  CheckSaved(base, request, number, area);
  io.out << "Saved message " << number << " in area " << area << "\n";
  return kExitOk;
}

}  // namespace tv::msgtool
