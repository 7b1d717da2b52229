// Where an area text puts an area on the disk, as each format reads its
// designation, so that tarvelin-msg and a fax run can say in words which
// directory or file is missing or cannot be written:
//
//   H001/srv/bbs/  Hudson: board number 001 to 200 in three characters, then
//                  the directory of the shared base (MSG*.BBS)
//   E   1/srv/ezy/ Ezycom: area number in four characters, then the base
//                  directory; areas 1-100 keep their files in its AREA1
//                  subdirectory, 101-200 in AREA2, and so on
//   F/srv/fido/    Fido: the directory of the numbered *.MSG files
//   S/srv/sq/fax   Squish and JAM: directory and name of the files
//   J/srv/jam/fax  (fax.sqd, fax.sqi; fax.jhr, fax.jdt, ...)
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/msg_base.h"

namespace tv::msgbase {

struct AreaPlace {
  std::vector<std::string> directories;  // DOS paths that must exist, outermost first
  std::string baseName;                  // Squish and JAM: the files' name before the dot
  const std::string& Directory() const { return directories.back(); }  // where the area's own files are
};

// What is wrong with the designation of a known type letter, in words;
// nullopt when it can name an area.
std::optional<std::string> DesignationFault(std::string_view areaText);

// The place of an area text whose type letter is known and designation sound.
AreaPlace PlaceOf(std::string_view areaText);

// The directory of the area's own files; nothing when the area text names
// no area of the five formats.
std::optional<std::string> AreaDirectoryOf(std::string_view areaText);

// The same area (type, number, file name) in another directory.
std::string AreaTextIn(std::string_view areaText, std::string_view directory);

// Which of the places' directories is missing ("" when all exist).
std::string MissingDirectory(const AreaPlace& place);

// The area's files in its directory: those named baseName.* for Squish and
// JAM, every file there for the others. Host paths.
std::vector<std::string> FilesOf(const AreaPlace& place);

// Every file in the place's directories, host paths, sorted.
std::vector<std::string> FilesIn(const AreaPlace& place);

// In words, naming the directory or file: why the area of an area text whose
// type letter is known could not be opened or made (error `code`).
std::string DescribeAreaFault(std::string_view areaText, ErrorCode code);

}  // namespace tv::msgbase
