// post AREA: composes one message through the message-base interface, saves
// it and reads it back, so that a field or text the area cannot hold in full
// is reported instead of silently cut. Nothing is written to the area before
// every limit is checked: the header fields as composed, the text (whose
// room only a saved message shows) by saving the message first in an empty
// scratch area of the same kind. The saved message is checked once more.
#include <optional>
#include <string>

#include "msgbase/error_text.h"
#include "msgbase/factory/make_msg_base.h"
#include "msgtool/area_access.h"
#include "msgtool/command_line.h"
#include "msgtool/commands.h"
#include "msgtool/help_text.h"
#include "msgtool/message_input.h"
#include "msgtool/post_request.h"
#include "msgtool/scratch_area.h"
#include "msgtool/tool_error.h"

namespace tv::msgtool {
namespace {

using msgbase::kCr;
using msgbase::kLf;
using msgbase::kSoftCr;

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

bool CountsAsText(char c) { return c != 0 && c != kCr && c != kLf && c != kSoftCr; }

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

// What the header (composed or loaded) does not hold of the request; empty
// when it holds everything.
std::string HeaderLossOf(msgbase::MsgBase& base, const PostRequest& request) {
  if (base.SenderName() != request.from) return "the sender would be stored as \"" + base.SenderName() + "\"";
  if (base.RecipientName() != request.to) {
    return "the recipient would be stored as \"" + base.RecipientName() + "\"";
  }
  if (base.SubjectText() != request.subject) {
    return "the subject would be cut to " + std::to_string(base.SubjectText().size()) + " characters";
  }
  return {};
}

[[noreturn]] void FailCannotHold(const std::string& area, const std::string& loss) {
  Fail(kExitFailed, "area " + area + " cannot hold this message as given: " + loss + "; nothing was saved");
}

// What the saved message did not keep of the request; empty when it kept
// everything.
std::string LossOf(msgbase::MsgBase& base, const PostRequest& request) {
  if (std::string loss = HeaderLossOf(base, request); !loss.empty()) return loss;
  const std::size_t wanted = TextCharacters(request.text);
  const std::size_t stored = StoredTextCharacters(base, wanted);
  if (stored < wanted) {
    return "it keeps only " + std::to_string(stored) + " of the " + std::to_string(wanted) + " text characters";
  }
  return {};
}

// What the area would lose of the message, found by saving it in a scratch
// area of the same format; empty when nothing, or when no scratch area can
// be made (the check after the real save still holds).
std::string TrialLoss(const std::string& area, const PostRequest& request) {
  const std::optional<ScratchArea> scratch = ScratchArea::Make(area);
  if (!scratch) return {};
  msgbase::MadeMsgBase made = msgbase::MakeMsgBase(scratch->AreaText());
  if (made.status != msgbase::MakeStatus::Opened) return {};
  AreaSession session(std::move(made.base));
  msgbase::MsgBase& base = session.Base();
  Compose(base, request);
  if (base.SaveMessage() != 0) return {};
  if (!GoToMessage(base, base.MessageNumber())) return {};
  return LossOf(base, request);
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
                          msgbase::DescribeError(removed) + ")");
  }
  FailCannotHold(area, loss);
}

}  // namespace

int RunPost(const Arguments& args, ToolStreams& io) {
  const CommandLine line = ParseCommandLine(kPostCommand, args, PostOptions());
  if (line.WantsHelp()) {
    io.out << CommandHelp(kPostCommand);
    return kExitOk;
  }
  RequireOperands(kPostCommand, line, 1, "AREA");
  const std::string& area = line.Operands()[0];
  PostRequest request = PostRequestFrom(line);
  AreaSession session = OpenNamedArea(area);
  request.text = TextFrom(line, io);

  msgbase::MsgBase& base = session.Base();
  Compose(base, request);
  if (const std::string loss = HeaderLossOf(base, request); !loss.empty()) FailCannotHold(area, loss);
  if (const std::string loss = TrialLoss(area, request); !loss.empty()) FailCannotHold(area, loss);
  const msgbase::ErrorCode result = base.SaveMessage();
  if (result != 0) Fail(kExitFailed, "cannot save the message in area " + area + ": " + msgbase::DescribeError(result));
  const std::int32_t number = base.MessageNumber();
  CheckSaved(base, request, number, area);
  io.out << "Saved message " << number << " in area " << area << "\n";
  return kExitOk;
}

}  // namespace tv::msgtool
