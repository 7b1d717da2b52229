// The cost floor of a fax run: reads every byte of the area's files once and
// writes what a run writes (one exported file per request, the work list and
// the batch), with nothing else: no parsing, locking, vetting or deletion.
// Its time is what any implementation must at least spend on the same
// machine.
//
//   tv-bench-floor DIR COUNT [--erase] [--syncs FSYNC FDATASYNC SYNCFS]
//                                          (DIR made by tv-bench-build)
//
// --erase also erases every file of the area once read: the least a run
// over a Fido area must do to delete its messages, one file each.
// --syncs also makes as many fsync, fdatasync and syncfs calls as a run
// made (scripts/bench counts them), spread evenly over the requests, each
// after appending a record to a journal file: what a run's durability
// costs on the same disk, whatever the run does besides.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "request_set.h"

namespace {

namespace fs = std::filesystem;

std::uint64_t ReadAllOnce(const fs::path& dir, bool erase) {
  std::vector<char> buffer(1 << 16);
  std::uint64_t sum = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    const int fd = open(entry.path().c_str(), O_RDONLY);
    if (fd < 0) continue;
    ssize_t got = 0;
    while ((got = read(fd, buffer.data(), buffer.size())) > 0) sum += static_cast<unsigned char>(buffer[0]);
    close(fd);
    if (erase && entry.is_regular_file()) unlink(entry.path().c_str());
  }
  return sum;
}

void WriteFile(const fs::path& file, const std::string& bytes, int flags) {
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | flags, 0644);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::exit(1);
  close(fd);
}

// How many calls of each kind of sync, and a journal file to sync.
struct Syncs {
  long fsyncs = 0, fdatasyncs = 0, syncfses = 0;
  int journal = -1;

  long Total() const { return fsyncs + fdatasyncs + syncfses; }

  // The syncs that are due once `done` of `count` requests are written.
  void Make(long done, long count, long& made) {
    const long due = count == 0 ? Total() : Total() * done / count;
    for (; made < due; ++made) {
      const std::string record = "sync " + std::to_string(made) + "\r\n";
      if (write(journal, record.data(), record.size()) != static_cast<ssize_t>(record.size())) std::exit(1);
      if (made < fsyncs)
        fsync(journal);
      else if (made < fsyncs + fdatasyncs)
        fdatasync(journal);
      else
        syncfs(journal);
    }
  }
};

std::string ExportedText(int number, const tv::bench::BenchRequest& request) {
  std::string text = "Message Number: " + std::to_string(number) + "\r\nDate: 12/19/26 09:05\r\nFrom: " +
                     request.from + std::string(45 - request.from.size(), ' ') + "\r\nTo: " + request.to +
                     "\r\nSubj: " + request.subject + "\r\n\r\n" + std::string(72, '-') + "\r\n\r\r\n";
  for (std::size_t i = 1; i < request.lines.size(); ++i) text += request.lines[i] + "\r\n";
  text += "\r\r\n" + std::string(71, '-') + "\r\n \r\n";
  text += std::string(72, ' ') + "\r\n" + std::string(72, ' ') + "\r\n";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DIR COUNT [--erase] [--syncs FSYNC FDATASYNC SYNCFS]\n", argv[0]);
    return 2;
  }
  const fs::path dir = argv[1];
  const int count = std::atoi(argv[2]);
  bool erase = false;
  Syncs syncs;
  for (int i = 3; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--erase") erase = true;
    if (option == "--syncs" && i + 3 < argc) {
      syncs.fsyncs = std::atol(argv[++i]);
      syncs.fdatasyncs = std::atol(argv[++i]);
      syncs.syncfses = std::atol(argv[++i]);
    }
  }
  if (syncs.Total() > 0) {
    syncs.journal = open((dir / "floor" / "journal").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (syncs.journal < 0) return 1;
  }
  long syncsMade = 0;
  const std::uint64_t sum = ReadAllOnce(dir / "base", erase);
  std::string workList, batch;
  for (int i = 0; i < count; ++i) {
    const tv::bench::BenchRequest request = tv::bench::RequestAt(i);
    const std::string name = std::to_string(i + 1) + ".txt";
    WriteFile(dir / "floor" / name, ExportedText(i + 1, request), O_TRUNC);
    workList += request.from + "," + request.subject.substr(0, request.subject.find(" /")) + "," + name + "\r\n";
    batch += "FAXCONV work\\" + name + " work\\" + std::to_string(i + 1) + ".FAX\r\nFAXSEND 555-1212 work\\" +
             std::to_string(i + 1) + ".FAX /Q\r\nIf errorlevel 1 del work\\" + name + "\r\nIf errorlevel 1 del work\\" +
             std::to_string(i + 1) + ".FAX\r\n\r\n";
    if (syncs.Total() > 0) syncs.Make(i + 1, count, syncsMade);
  }
  WriteFile(dir / "floor" / "Rared.tmp", workList, O_TRUNC);
  WriteFile(dir / "floor" / "Rared.bat", batch, O_TRUNC);
  if (syncs.Total() > 0) syncs.Make(count, count, syncsMade);
  return sum == 0xFFFFFFFFFFFFFFFFULL ? 1 : 0;
}
