// The four list files, and the numbers and senders vetted against them, from
// any bytes: input parts are Secure.lst, numbers.bad, Limited.lst,
// Prefix.lst, a number and a sender name.
#include <cstdint>

#include "common/run_exit.h"
#include "faxrun/recipient_vetting.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return 0;
  tv::fuzz::ScratchDir dir;
  const std::vector<std::string> parts = tv::fuzz::SplitInput(data, size, 6);
  const char* lists[] = {"Secure.lst", "numbers.bad", "Limited.lst", "Prefix.lst"};
  for (int i = 0; i < 4; ++i) tv::fuzz::WriteFile(lists[i], parts[i]);
  tv::config::FaxConfig cfg;
  for (const char* method : {"DEFAULT", "LIMITED", "PREFIX"}) {
    cfg.CheckMethod = method;
    try {
      tv::faxrun::VetRequest(cfg, parts[4], parts[5]);
    } catch (const tv::common::RunExit&) {
    }
  }
  return 0;
}
