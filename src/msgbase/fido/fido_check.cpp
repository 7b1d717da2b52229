// The structural check of a Fido area: every entry of the directory that a
// scan reads or that a save left behind, each message file opened read-only
// (deny none) and read whole in blocks; nothing is written.
#include <array>
#include <cstring>
#include <map>

#include "msgbase/fido/fido_msg_base.h"
#include "msgbase/fido/fido_records.h"
#include "msgbase/shared_file.h"
#include "platform/dos_dir.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"

namespace tv::msgbase {
namespace {

using namespace fido;

constexpr std::uint32_t kCheckBlock = 4096;

class MessageFileCheck {
 public:
  MessageFileCheck(const std::string& areaPath, const std::string& name, AreaReport& report)
      : name_(name), report_(report) {
    BindFileName(file_, areaPath + name);
  }
  ~MessageFileCheck() { CloseFile(file_); }
  MessageFileCheck(const MessageFileCheck&) = delete;
  MessageFileCheck& operator=(const MessageFileCheck&) = delete;

  void Run() {
    std::int64_t size = 0;
    if (!OpenExisting(file_, 1, platform::kReadOnlyDenyNone) || file_.handle.Size(size) != 0) {
      Problem(0, "cannot be read (error " + std::to_string(TakenError()) + ")");
      return;
    }
    std::array<std::uint8_t, kHeaderSize> header{};
    const std::uint32_t got = ReadAt(0, header.data(), kHeaderSize);
    if (got < kHeaderSize) {
      Problem(got, "ends inside the " + std::to_string(kHeaderSize) + "-byte header");
      return;
    }
    CheckHeader(header);
    CheckTextEnd(static_cast<std::uint64_t>(size));
  }

 private:
  void CheckHeader(std::span<const std::uint8_t, kHeaderSize> header) {
    for (const HeaderTextField& field : UnterminatedFields(header))
      Note(static_cast<std::uint64_t>(field.offset),
           "the " + std::string(field.name) + " field fills its " + std::to_string(field.width) +
               " bytes without a NUL (its first " + std::to_string(field.readChars) + " characters are read)");
    const auto* dateField = reinterpret_cast<const char*>(header.data() + kDateTime);
    const std::string stored(dateField, strnlen(dateField, kDateTimeChars));
    if (!IsDateTimeSound(stored)) Problem(kDateTime, "the date-time field \"" + stored + "\" is no date");
  }

  // The text ends at its first NUL or at the end of the file: many programs
  // write no terminator, as the format allows.
  void CheckTextEnd(std::uint64_t size) {
    std::array<std::uint8_t, kCheckBlock> block{};
    for (std::uint64_t offset = kTextStart; offset < size;) {
      const std::uint32_t got = ReadAt(offset, block.data(), kCheckBlock);
      if (got == 0) break;
      for (std::uint32_t i = 0; i < got; ++i) {
        if (block[i] == 0) return;
      }
      offset += got;
    }
    if (!failed_) Note(size, "the text has no terminating NUL (it ends with the file)");
  }

  // Bytes read at the offset; a failed read is reported once and reads as
  // nothing.
  std::uint32_t ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count) {
    std::uint32_t got = 0;
    if (!SeekRecord(file_, static_cast<std::uint32_t>(offset)) || !ReadRecords(file_, buffer, count, got)) {
      if (!failed_) Problem(offset, "read error " + std::to_string(TakenError()));
      failed_ = true;
      return 0;
    }
    return got;
  }

  static DosError TakenError() {
    const platform::IoResultScope checked;
    return LastIoError();
  }

  void Problem(std::uint64_t offset, std::string what) { report_.push_back({name_, offset, std::move(what)}); }
  void Note(std::uint64_t offset, std::string what) {
    report_.push_back({name_, offset, std::move(what), Severity::Note});
  }

  RecordFile file_;
  std::string name_;
  AreaReport& report_;
  bool failed_ = false;
};

// The check over the area directory: each entry, and each message file by
// a MessageFileCheck of its own.
class Checker {
 public:
  Checker(const std::string& areaPath, AreaReport& report) : areaPath_(areaPath), report_(report) {}

  void Run() {
    if (!platform::IsDirectory(areaPath_.empty() ? "." : areaPath_)) {  // "" is the current directory
      report_.push_back({"", 0, "the area directory " + areaPath_ + " does not exist (error " +
                                    std::to_string(platform::kPathNotFound) + ")"});
      return;
    }
    const platform::IoResultScope checked;
    for (const platform::DirEntry& entry : platform::FindFiles(areaPath_ + "*", platform::kAttrReadOnly))
      CheckEntry(entry.name);
  }

 private:
  void CheckEntry(const std::string& name) {
    if (IsTemporaryName(name)) {
      report_.push_back({name, 0, "temporary file of a save that did not finish"});
      return;
    }
    if (!platform::MatchesPattern(name, kMsgPattern)) return;
    const std::optional<std::int32_t> number = MessageNumberOfName(name);
    if (!number) {
      report_.push_back({name, 0, "the name is no message number: no scan reads this file"});
      return;
    }
    if (const auto [first, fresh] = numbered_.emplace(*number, name); !fresh) {
      report_.push_back({name, 0, "has the number of " + first->second + ": a scan reads only one of them"});
    }
    MessageFileCheck(areaPath_, name, report_).Run();
  }

  const std::string& areaPath_;
  AreaReport& report_;
  std::map<std::int32_t, std::string> numbered_;  // the first name of each number
};

}  // namespace

// Reports an area directory that does not exist, message files that are cut
// or damaged, *.MSG names that no scan reads, two files of one number (a
// scan reads one of them), and temporary files of saves that did not finish
// (or are under way at this moment).
AreaReport FidoMsgBase::CheckArea() {
  AreaReport report;
  Checker(work_->areaPath, report).Run();
  return report;
}

}  // namespace tv::msgbase
