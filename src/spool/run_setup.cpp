/*
 * Chooses the work directory of a run, keeps the record of directories that may hold unfinished
 * lists, and holds the lock against a second run. The configured directory is used unless a
 * recorded one still holds a work list; the record is then brought in line with the choice.
 * Separators must be completed before that choice, because the list is looked for by plain joining
 * of directory and file name.
 */
#include "spool/run_setup.h"

#include <algorithm>
#include <string>

#include "common/activity_log.h"
#include "common/dos_text_file.h"
#include "common/exit_codes.h"
#include "common/run_exit.h"
#include "common/text_helpers.h"
#include "config/config_file.h"
#include "spool/work_list.h"
#include "platform/dos_path.h"

namespace tv::spool {
namespace {

constexpr std::uint32_t kRunLockByte = 0xFFFFFFFE;

// An empty value stays empty, so names joined to it are relative to the current directory.
void CompleteDirectory(std::string& dir, const char* what) {
  if (dir.empty() || common::EndsInSeparator(dir)) return;
  if (platform::IsDirectory(dir)) {
    // The separator follows the style of the value: "/srv/fax" gets "/", while "C:\FAX", "FAX" and
    // a mix of both get "\".
    const bool slashes = dir.find('/') != std::string::npos && dir.find('\\') == std::string::npos;
    dir += slashes ? '/' : '\\';
    return;
  }
  common::TheLog().AppendLine(std::string("Warning: the ") + what + " \"" + dir +
                              "\" ends in neither \\ nor /; file names are joined to it as they stand");
}

std::vector<std::string> ReadWorkDirRecord(const char* name) {
  std::vector<std::string> dirs;
  common::TextReader file;
  if (file.Open(name) != platform::kOk) return dirs;
  while (!file.AtEnd())
    if (std::string dir = file.ReadLine(); !dir.empty()) dirs.push_back(std::move(dir));
  file.Close();
  return dirs;
}

// The new record is whole on disk before the old one goes, and a reader
// that finds no record takes the new one.
void WriteWorkDirRecord(const std::vector<std::string>& dirs) {
  const platform::IoResultScope checked;
  common::TextWriter file;
  file.Create(kNewWorkDirRecordName);
  for (const std::string& dir : dirs) file.WriteLine(dir);
  file.Commit();
  file.Close();
  // A missing old record is normal on a first run, and after a stop between this erase and the
  // rename below.
  if (platform::DosError e = platform::EraseFile(kWorkDirRecordName); e != platform::kOk && e != platform::kFileNotFound)
    common::StopOnIoError(e, kWorkDirRecordName);
  if (platform::DosError e = platform::RenameFile(kNewWorkDirRecordName, kWorkDirRecordName); e != platform::kOk)
    common::StopOnIoError(e, kWorkDirRecordName);
  if (platform::DosError e = platform::CommitFileSystemOf(""); e != platform::kOk)
    common::StopOnIoError(e, kWorkDirRecordName);
}

bool HoldsWorkList(const std::string& dir) { return common::PathExists(dir + kWorkListName); }

bool SameDirectory(const std::string& a, const std::string& b) { return a == b || platform::NameTheSameFile(a, b); }

void Log(const std::string& line) { common::TheLog().AppendLine(line); }

}  // namespace

std::vector<std::string> RecordedWorkDirs() {
  // While the old record exists it wins, as a new one beside it may have been cut short by a stop
  // during writing.
  if (common::PathExists(kWorkDirRecordName)) return ReadWorkDirRecord(kWorkDirRecordName);
  return ReadWorkDirRecord(kNewWorkDirRecordName);
}

void SettleWorkDir(config::FaxConfig& cfg) {
  const std::vector<std::string> recorded = RecordedWorkDirs();
  const std::string lineSeven = cfg.WorkDir;
  std::vector<std::string> others;
  for (const std::string& dir : recorded) {
    if (SameDirectory(dir, lineSeven)) continue;
    // A reachable directory without a list takes neither branch and so drops out of the record.
    if (HoldsWorkList(dir)) {
      others.push_back(dir);
    } else if (common::EndsInSeparator(dir) && !platform::IsDirectory(dir)) {
      Log("Warning: the work directory \"" + dir + "\" of an earlier run cannot be reached; a work list may be "
          "waiting there (" + kWorkDirRecordName + ")");
      others.push_back(dir);
    }
  }
  // Searched again because others also holds unreachable directories, which cannot be worked in.
  const auto unfinished = std::find_if(others.begin(), others.end(), HoldsWorkList);
  if (unfinished != others.end()) {
    Log("The work list left in \"" + *unfinished + "\" by an earlier run is finished there first; line 7 names \"" +
        lineSeven + "\"");
    cfg.WorkDir = *unfinished;
    others.erase(unfinished);
    if (HoldsWorkList(lineSeven)) others.push_back(lineSeven);
  }
  std::vector<std::string> record{cfg.WorkDir};
  record.insert(record.end(), others.begin(), others.end());
  if (record != recorded) WriteWorkDirRecord(record);
}

void CompleteDirectories(config::FaxConfig& cfg) {
  CompleteDirectory(cfg.FaxDir, "fax directory");
  CompleteDirectory(cfg.WorkDir, "work directory");
  CompleteDirectory(cfg.BadMsgDir, "bad-message directory");
}

RunLock::RunLock() {
  const platform::IoResultScope checked;
  // Deny-none sharing lets a second run open the file too, so that it is turned away at the lock
  // with its own message.
  const platform::DosError error = file_.Open(config::kConfigFileName, platform::kReadWriteDenyNone);
  if (error != platform::kOk) common::StopOnIoError(error, config::kConfigFileName);
  // Any failure to lock counts as another run.
  if (file_.Lock(kRunLockByte, 1) != platform::kOk)
    common::StopRun(common::kExitAnotherRun, "Another fax run is working in this directory", common::kMessageRow,
                    "ERROR 32 - Another fax run is working in this directory");
}

}  // namespace tv::spool
