// What the fax chain's tests need of the shipped tools and of the fax images
// they make: where a program is on PATH, and the images of a little-endian
// TIFF file (efix and tiffcp write "II").
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/le_bytes.h"

namespace tv::e2e {

// The program's path in the first directory of PATH that holds it; empty
// when none does.
inline std::filesystem::path FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  for (std::size_t start = 0, end; start <= dirs.size(); start = end + 1) {
    end = std::min(dirs.find(':', start), dirs.size());
    const std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / program;
    if (std::filesystem::exists(candidate)) return candidate;
  }
  return {};
}

inline bool OnPath(const std::string& program) { return !FindOnPath(program).empty(); }

// The first image of a TIFF file: its width and compression; and how many
// images (fax pages) the file holds.
struct TiffImage {
  std::uint32_t width = 0;
  std::uint32_t compression = 0;
};

inline constexpr std::uint16_t kTagImageWidth = 256, kTagCompression = 259;
inline constexpr std::uint32_t kCompressionGroup3 = 3;
inline constexpr std::size_t kIfdEntry = 12;
inline constexpr int kMostPages = 1000;  // a chain of images that loops is cut here

inline bool IsLittleEndianTiff(const testing::Bytes& tiff) {
  return tiff.size() >= 8 && tiff[0] == 'I' && tiff[1] == 'I' && testing::WordAt(tiff, 2) == 42;
}

inline std::uint32_t EntryValue(const testing::Bytes& tiff, std::size_t entry) {
  const std::uint16_t type = testing::WordAt(tiff, entry + 2);
  return type == 3 ? testing::WordAt(tiff, entry + 8) : testing::DwordAt(tiff, entry + 8);  // SHORT or LONG
}

inline TiffImage FirstImage(const testing::Bytes& tiff) {
  TiffImage image;
  if (!IsLittleEndianTiff(tiff)) return image;
  const std::size_t ifd = testing::DwordAt(tiff, 4);
  if (ifd + 2 > tiff.size()) return image;
  const std::size_t count = testing::WordAt(tiff, ifd);
  for (std::size_t i = 0; i < count && ifd + 2 + (i + 1) * kIfdEntry <= tiff.size(); ++i) {
    const std::size_t entry = ifd + 2 + i * kIfdEntry;
    const std::uint16_t tag = testing::WordAt(tiff, entry);
    if (tag == kTagImageWidth) image.width = EntryValue(tiff, entry);
    if (tag == kTagCompression) image.compression = EntryValue(tiff, entry);
  }
  return image;
}

// Each image directory ends in the offset of the next one, 0 after the last.
inline int PageCount(const testing::Bytes& tiff) {
  if (!IsLittleEndianTiff(tiff)) return 0;
  int pages = 0;
  for (std::size_t ifd = testing::DwordAt(tiff, 4); ifd != 0 && ifd + 2 <= tiff.size() && pages < kMostPages;) {
    ++pages;
    const std::size_t next = ifd + 2 + testing::WordAt(tiff, ifd) * kIfdEntry;
    if (next + 4 > tiff.size()) break;
    ifd = testing::DwordAt(tiff, next);
  }
  return pages;
}

}  // namespace tv::e2e
