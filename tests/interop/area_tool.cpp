// A small driver of a message base, through the factory and the MsgBase
// interface, for the interoperation tests with other Fido and JAM software:
//
//   area_tool list AREA
//       prints every message of the area: its number, header fields,
//       addresses, attributes and text lines (byte 01 hex shown as "^A")
//   area_tool count AREA
//       prints the count of active messages
//   area_tool write AREA FROM ORIG TO DEST SUBJECT MM-DD-YY HH:MM KIND TEXTFILE
//       writes one message (local, private for netmail) with the lines of
//       TEXTFILE; KIND is local, echo or net; lines of TEXTFILE that begin
//       with "^A" are control lines. Prints the message number.
//   area_tool delete AREA NUMBER
//       deletes one message the way the fax run does
//   area_tool create AREA
//       creates an empty area
//
// AREA is an area identifier as the configuration gives it: the type letter
// and the format's designation, e.g. "Fnetmail" (a *.MSG directory) or
// "Jjam/netmail" (a JAM area's path and base name).
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/factory/make_msg_base.h"
#include "msgbase/header_helpers.h"

namespace {

using tv::msgbase::MailKind;
using tv::msgbase::MsgBase;
using tv::msgbase::NetAddress;

std::string Shown(const std::string& line) {
  std::string shown;
  for (char c : line) shown += c == '\x01' ? std::string("^A") : std::string(1, c);
  return shown;
}

std::string FullAddress(const NetAddress& a) {
  return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node) + "." +
         std::to_string(a.point);
}

std::string Attributes(MsgBase& base) {
  const std::vector<std::pair<const char*, bool>> bits = {
      {"private", base.HasPrivate()},  {"crash", base.HasCrash()},           {"received", base.HasReceived()},
      {"sent", base.HasSent()},        {"fileattach", base.HasFileAttach()}, {"killsent", base.HasKillSent()},
      {"local", base.HasLocal()},      {"filerequest", base.HasFileRequest()},
  };
  std::string text;
  for (const auto& [name, on] : bits) {
    if (!on) continue;
    if (!text.empty()) text += ' ';
    text += name;
  }
  return text;
}

std::unique_ptr<MsgBase> Open(const std::string& area) {
  tv::msgbase::MadeMsgBase made = tv::msgbase::MakeMsgBase(area);
  if (made.status == tv::msgbase::MakeStatus::InvalidType) std::cerr << "no such area type: " << area << "\n";
  if (made.status == tv::msgbase::MakeStatus::OpenFailed)
    std::cerr << "cannot open " << area << ": " << made.openError << "\n";
  return std::move(made.base);
}

int List(const std::string& area) {
  const std::unique_ptr<MsgBase> opened = Open(area);
  if (!opened) return 1;
  MsgBase& base = *opened;
  for (base.ScanFrom(1); base.ScanFound(); base.ScanNext()) {
    base.LoadHeader();
    NetAddress orig, dest;
    base.GetOrigAddress(orig);
    base.GetDestAddress(dest);
    std::cout << "message " << base.MessageNumber() << "\n"
              << "from: " << base.SenderName() << "\n"
              << "to: " << base.RecipientName() << "\n"
              << "subject: " << base.SubjectText() << "\n"
              << "date: " << base.DateText() << "\n"
              << "time: " << base.TimeText() << "\n"
              << "orig: " << FullAddress(orig) << "\n"
              << "dest: " << FullAddress(dest) << "\n"
              << "attributes: " << Attributes(base) << "\n";
    base.BeginTextRead();
    while (true) {
      const std::string line = base.NextTextLine(255);
      if (base.AtTextEnd() && line.empty()) break;
      std::cout << "text: " << Shown(line) << "\n";
      if (base.AtTextEnd()) break;
    }
  }
  return base.CloseArea() == 0 ? 0 : 1;
}

int Count(const std::string& area) {
  const std::unique_ptr<MsgBase> opened = Open(area);
  if (!opened) return 1;
  std::cout << "active: " << opened->MessageCount() << "\n";
  return opened->CloseArea() == 0 ? 0 : 1;
}

bool Address(const std::string& text, NetAddress& address) {
  return tv::msgbase::ParseAddress(text, NetAddress{}, address);
}

int Write(const std::vector<std::string>& args) {
  NetAddress orig, dest;
  if (!Address(args[2], orig) || !Address(args[4], dest)) {
    std::cerr << "bad address\n";
    return 2;
  }
  const std::string& kindText = args[8];
  const MailKind kind = kindText == "net" ? MailKind::Net : kindText == "echo" ? MailKind::Echo : MailKind::Local;
  std::ifstream in(args[9], std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << args[9] << "\n";
    return 2;
  }
  const std::unique_ptr<MsgBase> opened = Open(args[0]);
  if (!opened) return 1;
  MsgBase& base = *opened;
  base.BeginNewMessage();
  base.PutSenderName(args[1]);
  base.PutRecipientName(args[3]);
  base.PutSubject(args[5]);
  base.PutDateText(args[6]);
  base.PutTimeText(args[7]);
  base.FlagLocal(true);
  base.FlagPrivate(kind == MailKind::Net);
  base.PutMailKind(kind);
  base.PutOrigAddress(orig);
  base.PutDestAddress(dest);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("^A", 0) == 0)
      base.AddControlLine("\x01" + line.substr(2));
    else
      base.AddLine(line);
  }
  const auto result = base.SaveMessage();
  if (result != 0) {
    std::cerr << "save failed: " << result << "\n";
    return 1;
  }
  std::cout << base.MessageNumber() << "\n";
  return base.CloseArea() == 0 ? 0 : 1;
}

int Delete(const std::string& area, const std::string& number) {
  const std::unique_ptr<MsgBase> opened = Open(area);
  if (!opened) return 1;
  MsgBase& base = *opened;
  base.ScanFrom(std::stoi(number));
  base.LoadHeader();
  if (!base.ScanFound() || base.MessageNumber() != std::stoi(number)) {
    std::cerr << "no message " << number << "\n";
    return 1;
  }
  const auto result = base.DeleteMessage();
  if (result != 0) {
    std::cerr << "delete failed: " << result << "\n";
    return 1;
  }
  return base.CloseArea() == 0 ? 0 : 1;
}

int Create(const std::string& area) {
  const std::unique_ptr<MsgBase> base = tv::msgbase::NewBoundMsgBase(area);
  if (!base) {
    std::cerr << "no such area type: " << area << "\n";
    return 1;
  }
  const auto result = base->CreateArea(0, 0);
  if (result != 0) std::cerr << "create failed: " << result << "\n";
  return result == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "list") return List(args[1]);
  if (args.size() == 2 && args[0] == "count") return Count(args[1]);
  if (args.size() == 11 && args[0] == "write") return Write(std::vector<std::string>(args.begin() + 1, args.end()));
  if (args.size() == 3 && args[0] == "delete") return Delete(args[1], args[2]);
  if (args.size() == 2 && args[0] == "create") return Create(args[1]);
  std::cerr << "usage: area_tool list AREA\n"
               "       area_tool count AREA\n"
               "       area_tool write AREA FROM ORIG TO DEST SUBJECT MM-DD-YY HH:MM KIND TEXTFILE\n"
               "       area_tool delete AREA NUMBER\n"
               "       area_tool create AREA\n";
  return 2;
}
