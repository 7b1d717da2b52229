// Makes a benchmark board in a directory: Tarvelin.cfg, the list files, the
// fax, work and bad-message directories and an area of one format holding
// the given number of requests, written through the message-base writers.
//
//   tv-bench-build DIR FORMAT COUNT [LIST_LINES]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "msgbase/factory/make_msg_base.h"
#include "msgbase/fido/fido_records.h"
#include "request_set.h"

namespace {

namespace fs = std::filesystem;
using tv::bench::BenchRequest;

void WriteDosLines(const fs::path& file, const std::vector<std::string>& lines) {
  std::ofstream out(file, std::ios::binary);
  for (const std::string& line : lines) out << line << "\r\n";
}

void WriteBoardFiles(const fs::path& dir, const std::string& areaId, int listLines) {
  // An Ezycom area's header and text files live in a directory of their own.
  for (const char* sub : {"base", "base/area1", "fax", "work", "bad"}) fs::create_directories(dir / sub);
  WriteDosLines(dir / "Tarvelin.cfg", {"Bench Operator", "Tarvelin Bench BBS", "555-0100", "1 Bench Road, Springfield",
                                       areaId, "fax\\", "work\\", "bad\\", "FAXCONV ^F ^O", "FAX",
                                       "FAXSEND ^P ^F /Q", "1", "DEFAULT"});
  WriteDosLines(dir / "Secure.lst", tv::bench::SecureListLines(listLines));
  WriteDosLines(dir / "numbers.bad", tv::bench::BarredListLines(listLines));
}

bool SaveRequest(tv::msgbase::MsgBase& base, const BenchRequest& request) {
  base.BeginNewMessage();
  base.PutSenderName(request.from);
  base.PutRecipientName(request.to);
  base.PutSubject(request.subject);
  base.PutDateText("12-19-26");
  base.PutTimeText("09:05");
  base.FlagLocal(true);
  for (const std::string& line : request.lines) base.AddLine(line);
  return base.SaveMessage() == 0;
}

// Fido areas are written file by file from the record layout: saving through
// the writer lists the whole area for every new number.
void PutText(std::string& bytes, std::int32_t offset, std::string_view text) {
  bytes.replace(static_cast<std::size_t>(offset), text.size(), text);
}

bool WriteFidoArea(const fs::path& dir, int count) {
  namespace fido = tv::msgbase::fido;
  for (int i = 0; i < count; ++i) {
    const BenchRequest request = tv::bench::RequestAt(i);
    std::string bytes(fido::kHeaderSize, '\0');
    PutText(bytes, fido::kFromUserName, request.from);
    PutText(bytes, fido::kToUserName, request.to);
    PutText(bytes, fido::kSubject, request.subject);
    PutText(bytes, fido::kDateTime, "19 Dec 26  09:05:00");
    for (const std::string& line : request.lines) bytes += line + "\r";
    bytes += '\0';
    std::ofstream out(dir / "base" / (std::to_string(i + 1) + ".msg"), std::ios::binary);
    if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s DIR FORMAT COUNT [LIST_LINES]\n", argv[0]);
    return 2;
  }
  const fs::path dir = argv[1];
  const std::string areaId = tv::bench::AreaIdFor(argv[2]);
  const int count = std::atoi(argv[3]);
  const int listLines = argc > 4 ? std::atoi(argv[4]) : 1000;
  if (areaId.empty() || count < 0) {
    std::fprintf(stderr, "unknown format %s\n", argv[2]);
    return 2;
  }
  WriteBoardFiles(dir, areaId, listLines);
  if (std::string_view(argv[2]) == "fido") return WriteFidoArea(dir, count) ? 0 : 1;
  fs::current_path(dir);
  std::unique_ptr<tv::msgbase::MsgBase> base = tv::msgbase::NewBoundMsgBase(areaId);
  if (!base || base->CreateArea(0, 0) != 0 || base->OpenArea() != 0) {
    std::fprintf(stderr, "cannot create area %s\n", areaId.c_str());
    return 1;
  }
  for (int i = 0; i < count; ++i) {
    if (!SaveRequest(*base, tv::bench::RequestAt(i))) {
      std::fprintf(stderr, "area %s took only %d messages\n", areaId.c_str(), i);
      base->CloseArea();
      return 3;
    }
  }
  base->CloseArea();
  return 0;
}
