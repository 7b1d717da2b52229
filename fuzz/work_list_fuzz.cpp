// The batch step over a work list and a run journal of any bytes: input parts
// are Rared.tmp, rared.jnl and the batch file it appends to. Each work-list
// entry's file exists, so every entry reaches the vetting.
#include <cstdint>
#include <filesystem>

#include "common/activity_log.h"
#include "common/run_exit.h"
#include "faxrun/batch_builder.h"
#include "spool/work_list.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 16384) return 0;
  tv::fuzz::ScratchDir dir;
  const std::vector<std::string> parts = tv::fuzz::SplitInput(data, size, 3);
  for (const char* sub : {"work", "bad", "fax"}) std::filesystem::create_directory(sub);
  tv::fuzz::WriteFile("work/rared.tmp", parts[0]);
  tv::fuzz::WriteFile("work/rared.jnl", parts[1]);
  tv::fuzz::WriteFile("fax/rared.bat", parts[2]);
  tv::fuzz::WriteFile("Secure.lst", "Trusted\r\n");
  tv::fuzz::WriteFile("numbers.bad", "555-9999\r\n");
  tv::spool::WorkListReader list;
  if (!list.Open("work/")) return 0;
  for (tv::spool::WorkListEntry entry; list.Next(entry);) {
    const std::filesystem::path file = std::filesystem::path("work") / entry.fileName;
    // Only plain names inside the work directory: the list names no others.
    if (!entry.fileName.empty() && entry.fileName.find_first_of("/\\:") == std::string::npos &&
        entry.fileName != "." && entry.fileName != "..")
      tv::fuzz::WriteFile(file, "exported");
  }
  list.Close();
  tv::config::FaxConfig cfg;
  cfg.WorkDir = "work/";
  cfg.BadMsgDir = "bad/";
  cfg.FaxDir = "fax/";
  cfg.ConvertCommand = "NONE";
  cfg.SendCommand = "FAXSEND ^P ^F";
  cfg.SentErrorLevel = "1";
  cfg.CheckMethod = "DEFAULT";
  try {
    tv::common::TheLog().Open();
    tv::faxrun::BuildBatch(cfg);
  } catch (const tv::common::RunExit&) {
  }
  try {
    tv::common::TheLog().Close();
  } catch (const tv::common::RunExit&) {
  }
  return 0;
}
