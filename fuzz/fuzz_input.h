// What every fuzz target needs: a fresh directory for one input, made the
// current directory while it lives and removed with everything in it
// afterwards; the input cut into the files of an area; files read and
// written whole.
#pragma once
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv::fuzz {

class ScratchDir {
 public:
  ScratchDir() : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvelin-fuzz-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    std::filesystem::current_path(dir_);
  }
  ~ScratchDir() {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

 private:
  std::filesystem::path previous_, dir_;
};

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

inline std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An input that holds files one after the other, each as a little-endian
// 32-bit length and that many bytes; a length past the input takes what is
// left.
class LengthPrefixedFiles {
 public:
  LengthPrefixedFiles(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  // The next file, at most `cap` bytes of it; nothing when fewer than four
  // bytes are left (they are used up).
  std::optional<std::vector<std::uint8_t>> Next(std::size_t cap = std::numeric_limits<std::size_t>::max()) {
    if (size_ - at_ < 4) {
      at_ = size_;
      return std::nullopt;
    }
    const std::size_t length = static_cast<std::size_t>(data_[at_]) | static_cast<std::size_t>(data_[at_ + 1]) << 8 |
                               static_cast<std::size_t>(data_[at_ + 2]) << 16 |
                               static_cast<std::size_t>(data_[at_ + 3]) << 24;
    at_ += 4;
    const std::size_t taken = std::min({length, size_ - at_, cap});
    std::vector<std::uint8_t> file(data_ + at_, data_ + at_ + taken);
    at_ += taken;
    return file;
  }

  // Everything not yet taken.
  std::vector<std::uint8_t> Rest() const { return std::vector<std::uint8_t>(data_ + at_, data_ + size_); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// The input cut into `count` parts at the byte sequence "\xFF\xFE"; missing
// parts are empty.
inline std::vector<std::string> SplitInput(const std::uint8_t* data, std::size_t size, std::size_t count) {
  std::vector<std::string> parts(count);
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t at = 0;
  for (std::size_t i = 0; i < count && at <= input.size(); ++i) {
    const std::size_t end = i + 1 == count ? std::string_view::npos : input.find("\xFF\xFE", at);
    parts[i] = std::string(input.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) break;
    at = end + 2;
  }
  return parts;
}

}  // namespace tv::fuzz
