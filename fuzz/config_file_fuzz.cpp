// Tarvelin.cfg as a run and the configuration form load it, and as a run
// checks it, from any bytes.
#include <cstdint>

#include "common/run_exit.h"
#include "config/config_check.h"
#include "config/config_file.h"
#include "spool/run_setup.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return 0;
  tv::fuzz::ScratchDir dir;
  tv::fuzz::WriteFile("Tarvelin.cfg", std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    tv::config::FaxConfig cfg;
    const int lines = tv::config::LoadConfigForRun(cfg);
    tv::spool::CompleteDirectories(cfg);
    tv::config::FaxConfig edited;
    tv::config::LoadConfigForEditor(edited);
    tv::config::CheckConfigForRun(cfg, lines);
  } catch (const tv::common::RunExit&) {
  }
  return 0;
}
