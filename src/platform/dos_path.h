// DOS path names on a POSIX file system.
//
// A configured path is DOS text: "\" and "/" both separate components and a
// drive prefix ("C:") is dropped. Names are matched without regard to letter
// case: every existing component is looked up in its directory, an exact
// match winning over a case variant, and among several variants the one that
// sorts first by byte value. A name that does not exist yet is given in lower
// case, the way DOS programs on a shared Linux directory create files.
#pragma once
#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_error.h"

namespace tv::platform {

// Host path of an existing file or directory, or of the file that creating
// `dosPath` would make (existing components resolved, the rest lower-cased).
std::string HostPath(std::string_view dosPath);
// HostPath, with what stat() says of the path in `known` when the lookup
// learnt it on the way (a path that exists exactly as spelt and is no
// symbolic link): a caller that needs it then asks nothing more.
std::string HostPath(std::string_view dosPath, std::optional<struct stat>& known);
// stat() of the entry the DOS path names, following a symbolic link;
// nullopt when there is none.
std::optional<struct stat> StatOf(std::string_view dosPath);

// Splits the DOS text into components without touching the disk
// ("C:\BBS\MSGHDR.BBS" -> "/BBS/MSGHDR.BBS" with "/" separators).
std::string NormalisedDosPath(std::string_view dosPath);

// Full DOS-style path of a name (current directory applied), "/" separated.
std::string FullPathOf(std::string_view dosPath);

bool IsDirectory(std::string_view dosPath);
// A directory this process may create and remove files in.
bool IsWritableDirectory(std::string_view dosPath);

// Whether any directory entry holds the name (any letter case): a file, a
// directory, a special file or a symbolic link, even one that leads
// nowhere. A name for a new file must not be taken.
bool NameIsTaken(std::string_view dosPath);

// Whether two names stand for one file: the same existing file (through any
// spelling, link or symbolic link), or the same name when it does not exist.
bool NameTheSameFile(std::string_view a, std::string_view b);
DosError MakeDirectory(std::string_view dosPath);

}  // namespace tv::platform
