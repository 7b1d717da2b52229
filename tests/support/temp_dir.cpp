/*
 * Gives each test its own current directory and holds the file helpers the other support code
 * uses. SetUp remembers the old directory before it enters the new one, and TearDown goes back
 * there before it deletes. The read and write helpers work in binary mode and report no errors: a
 * file that can't be opened reads as empty.
 */
#include "support/temp_dir.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <stdlib.h>

namespace tv::testing {

void TempDirTest::SetUp() {
  previous_ = std::filesystem::current_path();
  std::string pattern = (std::filesystem::temp_directory_path() / "tarvelin-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  std::filesystem::current_path(dir_);
}

// A test skipped before its SetUp reached here has nothing to undo.
void TempDirTest::TearDown() {
  if (dir_.empty()) return;
  std::filesystem::current_path(previous_);
  // With an error code, remove_all reports a failed cleanup there and does not throw out of
  // TearDown.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

Bytes ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::vector<std::string> FilesIn(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  // A directory iterator gives entries in no set order, so tests can compare the list only once it
  // is sorted.
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

std::string UpperCased(std::string_view text) {
  std::string upper(text);
  // toupper is undefined for negative values, which a plain char above 127 can have.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

}  // namespace

std::filesystem::path FileInAnyCase(const std::filesystem::path& dir, std::string_view name) {
  const std::string wanted = UpperCased(name);
  // If several names differ only in case, the first one the iterator meets is returned.
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (UpperCased(entry.path().filename().string()) == wanted) return entry.path();
  return {};
}

}  // namespace tv::testing
