// CPU time of vetting many requests against long list files: the lists are
// written into DIR (which becomes the current directory), then every
// request of the benchmark set is vetted once under the checking method.
//
//   tv-bench-vetting DIR REQUESTS LIST_LINES [DEFAULT|LIMITED|PREFIX]
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "config/fax_config.h"
#include "faxrun/fax_subject.h"
#include "faxrun/recipient_vetting.h"
#include "request_set.h"

namespace {

namespace fs = std::filesystem;

void WriteDosLines(const fs::path& file, const std::vector<std::string>& lines) {
  std::ofstream out(file, std::ios::binary);
  for (const std::string& line : lines) out << line << "\r\n";
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s DIR REQUESTS LIST_LINES [METHOD]\n", argv[0]);
    return 2;
  }
  const int requests = std::atoi(argv[2]);
  const int listLines = std::atoi(argv[3]);
  tv::config::FaxConfig cfg;
  cfg.CheckMethod = argc > 4 ? argv[4] : "DEFAULT";
  fs::create_directories(argv[1]);
  fs::current_path(argv[1]);
  const std::vector<std::string> barred = tv::bench::BarredListLines(listLines);
  WriteDosLines("Secure.lst", tv::bench::SecureListLines(listLines));
  WriteDosLines("numbers.bad", barred);
  WriteDosLines("Limited.lst", barred);
  WriteDosLines("Prefix.lst", barred);

  const double start = CpuSeconds();
  int accepted = 0;
  for (int i = 0; i < requests; ++i) {
    const tv::bench::BenchRequest request = tv::bench::RequestAt(i);
    const std::string number = tv::faxrun::FaxNumberOf(request.subject);
    accepted += tv::faxrun::VetRequest(cfg, number, request.from) == tv::faxrun::VetVerdict::Accepted;
  }
  std::printf("%s: %d requests, %d-line lists, %d accepted, %.3f s CPU\n", cfg.CheckMethod.c_str(), requests,
              listLines, accepted, CpuSeconds() - start);
  return 0;
}
