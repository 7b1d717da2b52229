/*
 * Splits an area text into type letter and designation, works out the directories and file name it
 * stands for, and puts into words why such an area cannot be used. PlaceOf does not check its
 * input, so DesignationFault has to pass first, as AreaDirectoryOf and DescribeAreaFault arrange.
 * The resulting AreaPlace then feeds the directory check and the file listings, and their findings
 * decide the wording of the fault.
 */
#include "msgbase/factory/area_place.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "msgbase/error_text.h"
#include "msgbase/header_helpers.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"

namespace tv::msgbase {
namespace {

constexpr std::size_t kHudsonBoardChars = 3;
constexpr int kHudsonLastBoard = 200;
constexpr std::size_t kEzycomAreaChars = 4;
constexpr int kEzycomAreasPerDirectory = 100;

char TypeOf(std::string_view areaText) {
  return areaText.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(areaText[0])));
}

// The start is capped at the text's length because substr throws when it lies beyond the end; an
// empty area text gives an empty designation.
std::string_view DesignationOf(std::string_view areaText) { return areaText.substr(std::min<std::size_t>(1, areaText.size())); }

// An empty directory part is the current directory.
std::string DirectoryText(std::string_view text) { return text.empty() ? std::string(".") : std::string(text); }

// An empty text stays empty: a separator added to it would turn the current directory into the
// root.
std::string WithSeparator(std::string text) {
  if (!text.empty() && text.back() != '/' && text.back() != '\\') text += '/';
  return text;
}

std::string LowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::optional<std::string> DesignationFault(std::string_view areaText) {
  const std::string_view designation = DesignationOf(areaText);
  switch (TypeOf(areaText)) {
    case 'H': {
      const std::int32_t board = NumberOf(designation.substr(0, kHudsonBoardChars));
      if (board < 1 || board > kHudsonLastBoard)
        return "a Hudson area starts with its board number, 001 to 200, as in H001/srv/bbs/";
      return std::nullopt;
    }
    case 'E':
      // Area 0 must stop here: in PlaceOf, (0 - 1) / 100 truncates to 0, which would place it in
      // AREA1.
      if (NumberOf(designation.substr(0, kEzycomAreaChars)) < 1)
        return "an Ezycom area starts with its area number in four characters, as in \"E   1/srv/ezy/\"";
      return std::nullopt;
    case 'S': case 'J':
      // A name is required because an empty baseName is how FilesOf and DescribeAreaFault
      // recognise the formats without one.
      if (designation.empty() || designation.back() == '/' || designation.back() == '\\')
        return "a Squish or JAM area ends in the name of its files, as in S/srv/bbs/fax";
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

std::optional<std::string> AreaDirectoryOf(std::string_view areaText) {
  // The letter is tested here because DesignationFault reports no fault for unknown ones. An empty
  // area text has type '\0', which the search does not find.
  if (std::string_view("EFHJS").find(TypeOf(areaText)) == std::string_view::npos || DesignationFault(areaText))
    return std::nullopt;
  return PlaceOf(areaText).Directory();
}

AreaPlace PlaceOf(std::string_view areaText) {
  const std::string_view designation = DesignationOf(areaText);
  AreaPlace place;
  switch (TypeOf(areaText)) {
    case 'H':
      place.directories = {DirectoryText(designation.substr(std::min(kHudsonBoardChars, designation.size())))};
      break;
    case 'E': {
      const std::int32_t area = NumberOf(designation.substr(0, kEzycomAreaChars));
      const std::string base = WithSeparator(std::string(designation.substr(std::min(kEzycomAreaChars, designation.size()))));
      // The base comes first so that MissingDirectory names it before its subdirectory, and
      // Directory() returns the last entry. "E 101/srv/ezy" gives "/srv/ezy/" and, from (101 - 1)
      // / 100 + 1 = 2, "/srv/ezy/AREA2".
      place.directories = {DirectoryText(base),
                           base + "AREA" + std::to_string((area - 1) / kEzycomAreasPerDirectory + 1)};
      break;
    }
    case 'S': case 'J': {
      const std::size_t cut = designation.find_last_of("/\\");
      // The separator stays with the directory, so "S/fax" gives "/" and not an empty text, which
      // would mean the current directory.
      place.directories = {DirectoryText(cut == std::string_view::npos ? "" : designation.substr(0, cut + 1))};
      place.baseName = std::string(cut == std::string_view::npos ? designation : designation.substr(cut + 1));
      break;
    }
    default:
      place.directories = {DirectoryText(designation)};
      break;
  }
  return place;
}

std::string AreaTextIn(std::string_view areaText, std::string_view directory) {
  const std::string_view designation = DesignationOf(areaText);
  const std::string letter(1, TypeOf(areaText));
  const std::string dir = WithSeparator(std::string(directory));
  switch (TypeOf(areaText)) {
    case 'H': return letter + std::string(designation.substr(0, kHudsonBoardChars)) + dir;
    // For Ezycom the directory passed in is the base; PlaceOf adds the AREA part again when it
    // reads the result.
    case 'E': return letter + std::string(designation.substr(0, kEzycomAreaChars)) + dir;
    case 'S': case 'J': return letter + dir + PlaceOf(areaText).baseName;
    default: return letter + dir;
  }
}

std::string MissingDirectory(const AreaPlace& place) {
  for (const std::string& dir : place.directories)
    if (!platform::IsDirectory(dir)) return dir;
  return {};
}

namespace {

// The files directly in a directory whose lower-case name starts with
// `prefix`, added to `files`.
void AddFiles(const std::string& dosDirectory, const std::string& prefix, std::vector<std::string>& files) {
  std::error_code error;
  // With the error code given, a directory that cannot be opened yields an empty range and adds no
  // files.
  for (const auto& entry : std::filesystem::directory_iterator(platform::HostPath(dosDirectory), error)) {
    if (!entry.is_regular_file(error)) continue;
    if (LowerCase(entry.path().filename().string()).rfind(prefix, 0) != 0) continue;
    files.push_back(entry.path().string());
  }
}

}  // namespace

std::vector<std::string> FilesOf(const AreaPlace& place) {
  std::vector<std::string> files;
  // The dot belongs to the prefix: "fax." takes in FAX.JHR but leaves out fax2.jhr, which belongs
  // to another area.
  AddFiles(place.Directory(), place.baseName.empty() ? std::string() : LowerCase(place.baseName + "."), files);
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> FilesIn(const AreaPlace& place) {
  std::vector<std::string> files;
  for (const std::string& dir : place.directories) AddFiles(dir, {}, files);
  std::sort(files.begin(), files.end());
  // unique drops only neighbouring duplicates, so the sort has to come first.
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

namespace {

// The first of the area's files that this process may not open for writing.
std::string ReadOnlyFile(const AreaPlace& place) {
  for (const std::string& file : FilesOf(place)) {
    platform::DosFile probe;
    // Other open errors are passed over, since the caller puts this file name into a message about
    // denied access.
    if (probe.Open(file, platform::kReadWriteDenyNone) == platform::kAccessDenied) return file;
  }
  return {};
}

}  // namespace

std::string DescribeAreaFault(std::string_view areaText, ErrorCode code) {
  if (const std::optional<std::string> fault = DesignationFault(areaText)) return *fault;
  const AreaPlace place = PlaceOf(areaText);
  // Directories are checked before files: in a missing directory FilesOf finds nothing, and the
  // message would blame the files instead.
  if (const std::string missing = MissingDirectory(place); !missing.empty())
    return "the directory " + missing + " does not exist";
  if (code == platform::kAccessDenied) {
    if (const std::string file = ReadOnlyFile(place); !file.empty())
      return file + " cannot be written: " + DescribeError(code);
  }
  if (!place.baseName.empty() && FilesOf(place).empty())
    return "there are no files " + place.baseName + ".* in " + place.Directory();
  return DescribeError(code) + " in " + place.Directory();
}

}  // namespace tv::msgbase
