/*
 * Prepares a run by completing the configured directories in place and by taking a lock that a
 * second run cannot get. The lock belongs to the file held in RunLock, so that object has to
 * outlive the work it protects.
 */
#include "faxrun/run_setup.h"

#include <string>

#include "common/activity_log.h"
#include "common/run_exit.h"
#include "common/text_helpers.h"
#include "config/config_file.h"
#include "platform/dos_path.h"

namespace tv::faxrun {
namespace {

constexpr int kMessageRow = 8;
constexpr std::uint32_t kRunLockByte = 0xFFFFFFFE;

void CompleteDirectory(std::string& dir, const char* what) {
  // An empty value stays empty: a lone separator would turn it into the root directory.
  if (dir.empty() || common::EndsInSeparator(dir)) return;
  if (platform::IsDirectory(dir)) {
    // "C:/fax" gets "/"; "C:\fax", a mixed path or a bare "fax" gets "\".
    const bool slashes = dir.find('/') != std::string::npos && dir.find('\\') == std::string::npos;
    dir += slashes ? '/' : '\\';
    return;
  }
  common::TheLog().AppendLine(std::string("Warning: the ") + what + " \"" + dir +
                              "\" ends in neither \\ nor /; file names are joined to it as they stand");
}

}  // namespace

void CompleteDirectories(config::FaxConfig& cfg) {
  CompleteDirectory(cfg.FaxDir, "fax directory");
  CompleteDirectory(cfg.WorkDir, "work directory");
  CompleteDirectory(cfg.BadMsgDir, "bad-message directory");
}

RunLock::RunLock() {
  const platform::DosError error = file_.Open(config::kConfigFileName, platform::kReadWriteDenyNone);
  platform::TakeIoResult();
  if (error != platform::kOk) common::StopOnIoError(error, config::kConfigFileName);
  // Every lock failure, whatever its cause, is treated as another run.
  if (file_.Lock(kRunLockByte, 1) != platform::kOk)
    common::StopRun(kExitAnotherRun, "Another fax run is working in this directory", kMessageRow,
                    "ERROR 32 - Another fax run is working in this directory");
}

}  // namespace tv::faxrun
