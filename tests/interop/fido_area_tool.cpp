// A small driver of FidoMsgBase for the interoperation test with other Fido
// software:
//
//   fido_area_tool list DIR
//       prints every message of the area: its number, header fields,
//       addresses, attributes and text lines (byte 01 hex shown as "^A")
//   fido_area_tool write DIR FROM ORIG TO DEST SUBJECT MM-DD-YY HH:MM TEXTFILE
//       writes one message (local, private) with the lines of TEXTFILE and
//       prints its number
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "msgbase/fido/fido_msg_base.h"
#include "msgbase/header_helpers.h"

namespace {

using tv::msgbase::FidoMsgBase;
using tv::msgbase::NetAddress;

// Makes control lines readable and keeps the raw byte out of the output; other characters pass
// unchanged.
std::string Shown(const std::string& line) {
  std::string shown;
  for (char c : line) shown += c == '\x01' ? std::string("^A") : std::string(1, c);
  return shown;
}

// All four parts are printed even when they are zero, so zone 1, net 2, node 3 without a point
// gives "1:2/3.0".
std::string FullAddress(const NetAddress& a) {
  return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node) + "." +
         std::to_string(a.point);
}

// The flags are those of the header at hand, so List calls this after LoadHeader. The order of the
// table is the order of the output: a message with only private and local set gives "private
// local".
std::string Attributes(FidoMsgBase& base) {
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

int List(const std::string& dir) {
  FidoMsgBase base;
  base.BindArea(dir);
  base.OpenArea();
  // The scan starts at number 1 and goes on for as long as a message is found. LoadHeader comes
  // first in each pass because the fields printed below belong to the loaded message.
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
      // The end may be reported together with the last line. An empty line at the end is no text
      // and is not printed; a line with text is printed first, and the check below then leaves the
      // loop.
      if (base.AtTextEnd() && line.empty()) break;
      std::cout << "text: " << Shown(line) << "\n";
      if (base.AtTextEnd()) break;
    }
  }
  base.CloseArea();
  return 0;
}

bool Address(const std::string& text, NetAddress& address) {
  return tv::msgbase::ParseAddress(text, NetAddress{}, address);
}

int Write(const std::vector<std::string>& args) {
  NetAddress orig, dest;
  // The word "write" is already removed, so args[0] is DIR and args[8] is TEXTFILE. Addresses and
  // text file are checked before the area is opened, so bad input creates no message.
  if (!Address(args[2], orig) || !Address(args[4], dest)) {
    std::cerr << "bad address\n";
    return 2;
  }
  std::ifstream in(args[8], std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << args[8] << "\n";
    return 2;
  }
  FidoMsgBase base;
  base.BindArea(args[0]);
  base.OpenArea();
  base.BeginNewMessage();
  base.PutSenderName(args[1]);
  base.PutRecipientName(args[3]);
  base.PutSubject(args[5]);
  base.PutDateText(args[6]);
  base.PutTimeText(args[7]);
  base.FlagLocal(true);
  base.FlagPrivate(true);
  base.PutDestAddress(dest);
  base.PutOrigAddress(orig);
  for (std::string line; std::getline(in, line);) {
    // The file is read in binary mode, so the CR of a CR LF line end is still there and is taken
    // off here; files with either line end give the same message.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    base.AddLine(line);
  }
  const auto result = base.SaveMessage();
  if (result != 0) {
    std::cerr << "save failed: " << result << "\n";
    return 1;
  }
  // Only the number goes to standard output, errors go to standard error, so a calling script can
  // read the number directly.
  std::cout << base.MessageNumber() << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "list") return List(args[1]);
  // Ten arguments are the word "write" and its nine values; the word is dropped before the call. A
  // wrong count falls through to the usage text and exit code 2, which bad input shares, while a
  // failed save gives 1.
  if (args.size() == 10 && args[0] == "write") return Write(std::vector<std::string>(args.begin() + 1, args.end()));
  std::cerr << "usage: fido_area_tool list DIR\n"
               "       fido_area_tool write DIR FROM ORIG TO DEST SUBJECT MM-DD-YY HH:MM TEXTFILE\n";
  return 2;
}
