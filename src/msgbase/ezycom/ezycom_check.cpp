// The structural check of an Ezycom area: its header records against the
// text file, and the area's entries in the count table, the export map and
// the name index. Every file is opened read-only, deny none; nothing is
// written.
#include <algorithm>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "msgbase/ezycom/ezycom_msg_base.h"
#include "platform/dos_error.h"

namespace tv::msgbase {

using namespace ezycom;

namespace {

constexpr std::uint32_t kRecordsPerRead = 256;
constexpr auto kRecordBytes = static_cast<std::int64_t>(kHeaderSize);

// One file of the area, opened for the check.
class CheckedFile {
 public:
  explicit CheckedFile(const std::string& dosName) : dosName_(dosName) {
    const platform::IoResultScope checked;
    error_ = handle_.Open(dosName, platform::kReadOnlyDenyNone);
    if (error_ == 0) error_ = handle_.Size(size_);
  }

  bool Opened() const { return error_ == 0; }
  std::int64_t Size() const { return size_; }

  // The name as found on disk, or as the base names it when it is missing.
  std::string Name() const {
    const std::string& found = handle_.IsOpen() ? handle_.HostName() : dosName_;
    const std::size_t cut = found.find_last_of("\\/");
    return cut == std::string::npos ? found : found.substr(cut + 1);
  }

  // Up to `count` bytes at `offset`; fewer at the end of the file.
  std::vector<std::uint8_t> Read(std::int64_t offset, std::size_t count) {
    const platform::IoResultScope checked;
    std::vector<std::uint8_t> bytes(count);
    std::size_t got = 0;
    if (handle_.Seek(offset) != 0 || handle_.Read(bytes.data(), count, got) != 0) got = 0;
    bytes.resize(got);
    return bytes;
  }

  void Report(AreaReport& report, std::int64_t offset, std::string what) const {
    report.push_back({Name(), static_cast<std::uint64_t>(offset), std::move(what)});
  }

  void ReportUnopened(AreaReport& report) const {
    report.push_back(CannotBeOpened(Name(), error_));
  }

 private:
  std::string dosName_;
  platform::DosFile handle_;
  DosError error_ = 0;
  std::int64_t size_ = 0;
};

std::string MessageText(std::uint32_t record) { return "message " + std::to_string(std::uint64_t{record} + 1); }

// What the header records say that the shared tables must agree with.
struct HeaderSummary {
  std::uint32_t records = 0;
  std::uint32_t firstExportWaiting = 0;  // message number, 0 for none
};

// The check over the area's files, each opened on a handle of its own.
class Checker {
 public:
  explicit Checker(AreaReport& report) : report_(report) {}

  void CheckTextRange(const EzycomMsgHeader& h, std::uint32_t record, std::int64_t textSize,
                      const CheckedFile& headers) {
    const std::int64_t at = std::int64_t{record} * kRecordBytes;
    const std::string sizeText = " the text file of " + std::to_string(textSize) + " bytes";
    if (h.textOffset < 0 || h.textOffset > textSize) {
      headers.Report(report_, at + header_offset::kTextOffset,
                     MessageText(record) + ": text offset " + std::to_string(h.textOffset) + " lies outside" +
                         sizeText);
    } else if (!TextInside(h, textSize)) {
      headers.Report(report_, at + header_offset::kTextLength,
                     MessageText(record) + ": text length " + std::to_string(h.textLength) + " at offset " +
                         std::to_string(h.textOffset) + " runs past the end of" + sizeText);
    }
  }

  HeaderSummary CheckHeaders(CheckedFile& headers, std::int64_t textSize) {
    HeaderSummary summary;
    const std::int64_t whole = headers.Size() / kRecordBytes;
    const std::int64_t part = headers.Size() % kRecordBytes;
    summary.records =
        static_cast<std::uint32_t>(std::min<std::int64_t>(whole, std::numeric_limits<std::int32_t>::max()));
    if (part != 0) {
      headers.Report(report_, whole * kRecordBytes, "ends in a part record of " + std::to_string(part) + " bytes");
    }
    for (std::uint32_t first = 0; first < summary.records; first += kRecordsPerRead) {
      const std::uint32_t count = std::min(kRecordsPerRead, summary.records - first);
      const std::vector<std::uint8_t> bytes = headers.Read(first * kRecordBytes, count * kHeaderSize);
      for (std::uint32_t i = 0; i < count && (i + 1) * kHeaderSize <= bytes.size(); ++i) {
        const std::span<const std::uint8_t, kHeaderSize> record(&bytes[i * kHeaderSize], kHeaderSize);
        const EzycomMsgHeader h = DecodeHeader(record);
        CheckTextRange(h, first + i, textSize, headers);
        const bool waiting = (h.msgAttr & (kMsgNetExport | kMsgEchoExport)) != 0 && (h.msgAttr & kMsgDeleted) == 0;
        if (waiting && summary.firstExportWaiting == 0) summary.firstExportWaiting = first + i + 1;
      }
    }
    return summary;
  }

  // A table of one entry per area has a fixed size; false when it cannot be
  // opened at all.
  bool CheckTableSize(const CheckedFile& table, std::int64_t wanted) {
    if (!table.Opened()) {
      table.ReportUnopened(report_);
      return false;
    }
    if (table.Size() != wanted) {
      table.Report(report_, std::min(table.Size(), wanted),
                   "is " + std::to_string(table.Size()) + " bytes, not " + std::to_string(wanted));
    }
    return true;
  }

  // The count table counts the messages saved in the area; deleted ones keep
  // their record, so the count can never be above the number of records.
  void CheckCountTable(CheckedFile& table, std::uint16_t area, const HeaderSummary& headers) {
    if (!CheckTableSize(table, static_cast<std::int64_t>(kCountTableSize))) return;
    const std::int64_t at = std::int64_t{area - 1} * static_cast<std::int64_t>(kCountEntrySize);
    const std::vector<std::uint8_t> word = table.Read(at, kCountEntrySize);
    if (word.size() != kCountEntrySize) return;
    const std::uint16_t count = GetWord(word, 0);
    if (count > headers.records) {
      table.Report(report_, at,
                   "counts " + std::to_string(count) + " messages for area " + std::to_string(area) +
                       ", whose header file holds " + std::to_string(headers.records));
    }
  }

  // A message waiting for export must have its area's byte set, or the
  // exporter never looks at the area.
  void CheckExportMap(CheckedFile& map, std::uint16_t area, const HeaderSummary& headers) {
    if (!CheckTableSize(map, static_cast<std::int64_t>(kExportMapSize))) return;
    const std::vector<std::uint8_t> byte = map.Read(area - 1, 1);
    if (byte.size() != 1 || byte[0] != 0 || headers.firstExportWaiting == 0) return;
    map.Report(report_, area - 1,
               "area " + std::to_string(area) + " is not marked although " +
                   MessageText(headers.firstExportWaiting - 1) + " waits for export");
  }

  void CheckFastIndex(const CheckedFile& index) {
    if (!index.Opened()) {
      index.ReportUnopened(report_);
      return;
    }
    const std::int64_t part = index.Size() % static_cast<std::int64_t>(kFastIndexEntrySize);
    if (part != 0) {
      index.Report(report_, index.Size() - part,
                   "ends in a part entry of " + std::to_string(part) + " bytes");
    }
  }

 private:
  AreaReport& report_;
};

}  // namespace

AreaReport EzycomMsgBase::CheckArea() {
  const EzycomWork& w = *work_;
  AreaReport report;
  if (w.areaNumber == 0) return {{"", 0, "the area designation holds no area number"}};
  CheckedFile headers(HeaderPath());
  CheckedFile text(TextPath());
  if (!headers.Opened()) headers.ReportUnopened(report);
  if (!text.Opened()) text.ReportUnopened(report);
  if (!headers.Opened() || !text.Opened()) return report;

  Checker checker(report);
  const HeaderSummary summary = checker.CheckHeaders(headers, text.Size());
  if (HasAreaTableEntry()) {
    CheckedFile counts(BasePath(kCountTableName));
    checker.CheckCountTable(counts, w.areaNumber, summary);
    CheckedFile map(BasePath(kExportMapName));
    checker.CheckExportMap(map, w.areaNumber, summary);
  }
  checker.CheckFastIndex(CheckedFile(BasePath(kFastIndexName)));
  return report;
}

}  // namespace tv::msgbase
