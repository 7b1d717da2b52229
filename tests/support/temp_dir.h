// A fresh temporary directory per test, made the current directory for the
// test's duration (the list files and Tarvelin.cfg live in the current
// directory).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tv::testing {

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  const std::filesystem::path& Dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::filesystem::path previous_;
};

using Bytes = std::vector<std::uint8_t>;

Bytes ReadBytes(const std::filesystem::path& path);
std::string ReadText(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const Bytes& bytes);
void WriteText(const std::filesystem::path& path, std::string_view text);

// The names of the entries of a directory, sorted.
std::vector<std::string> FilesIn(const std::filesystem::path& dir);
// The entry of a directory whose name is `name` in any letter case; an empty
// path when there is none.
std::filesystem::path FileInAnyCase(const std::filesystem::path& dir, std::string_view name);

}  // namespace tv::testing
