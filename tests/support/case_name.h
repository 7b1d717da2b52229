// Readable names for parameterised test cases. gtest prints a case type it
// knows nothing of as its raw bytes, which change from build to build; so
// every case type has a PrintTo that shows what the case is about (its name
// where it has one), and the test is named after that.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tv::testing {

// The letters and digits of `text`, every other run of characters as one
// '_', at most 40 characters: a valid test name.
std::string IdentifierOf(std::string_view text);

// Names a case after its `name` member.
struct NamedCase {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return IdentifierOf(info.param.name);
  }
};

// Names a case after its number and what PrintTo shows of it.
struct PrintedCase {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return std::to_string(info.index) + "_" + IdentifierOf(::testing::PrintToString(info.param));
  }
};

}  // namespace tv::testing
