/*
 * Checks a table of file names against MessageNumberOfName, which gives a signed 32-bit number or
 * nullopt when the name holds none.
 */
#include "msgbase/fido/fido_records.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tv::msgbase::fido {
namespace {

TEST(FidoRecordsTest, MessageNumbersOfFileNames) {
  // Hex digits after "$" fill 32 bits, so $FFFFFFFF is -1, while decimal 2147483648 overflows to
  // nullopt. Leading zeros never overflow, blanks may only precede the number, and "1.2.MSG" is
  // read up to its first dot.
  const std::vector<std::pair<std::string, std::optional<std::int32_t>>> cases = {
      {"5.MSG", 5},
      {"12.msg", 12},
      {"0007.MSG", 7},
      {"000000000012.MSG", 12},
      {"$000000000FF.MSG", 255},
      {"00000000000.MSG", 0},
      {"+8.MSG", 8},
      {"-2.MSG", -2},
      {"  4.MSG", 4},
      {"$1F.MSG", 31},
      {"$ff.msg", 255},
      {"$FFFFFFFF.MSG", -1},
      {"2147483647.MSG", 2147483647},
      {"-2147483648.MSG", -2147483647 - 1},
      {"2147483648.MSG", std::nullopt},
      {"$100000000.MSG", std::nullopt},
      {"NOTES.MSG", std::nullopt},
      {"3x.MSG", std::nullopt},
      {"4 .MSG", std::nullopt},
      {".MSG", std::nullopt},
      {"-.MSG", std::nullopt},
      {"$.MSG", std::nullopt},
      {"$1G.MSG", std::nullopt},
      {"-$1F.MSG", std::nullopt},
      {"1.2.MSG", 1},
  };
  for (const auto& [name, number] : cases) EXPECT_EQ(MessageNumberOfName(name), number) << name;
}

}  // namespace
}  // namespace tv::msgbase::fido
