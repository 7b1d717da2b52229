// Many damaged areas, each a sound byte-built area with a few bytes of its
// header or index file changed: a fax run's reading and deleting of every
// message writes nothing but the header info, the deleted attribute of the
// headers it deleted and their index checksums (and those of headers a
// damage marked deleted, whose deletion the open finishes), and each scan
// ends without visiting a number twice.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "jam_fixture.h"
#include "msgbase/jam/jam_msg_base.h"

namespace tv::msgbase {
namespace {

namespace fx = tv::testing::jam_fixture;
using tv::testing::Bytes;

constexpr int kAreas = 400;
constexpr std::size_t kInfo = 1024;

class JamDamagedAreasTest : public fx::JamTest {
 protected:
  // A header offset worth trying: another header, a little beside one, in
  // the header info, past the end, or negative.
  static std::uint32_t PlausibleOffset(std::mt19937& random, fx::Area& area, Bytes& index) {
    const std::uint32_t some = fx::DwordAt(index, 8 * (random() % 6) + 4);
    switch (random() % 5) {
      case 0: return some;
      case 1: return some + random() % 80 - 40;
      case 2: return random() % kInfo;
      case 3: return static_cast<std::uint32_t>(kInfo + area.headers().size() - random() % 60);
      default: return 0x80000000u | static_cast<std::uint32_t>(random());
    }
  }

  static void Damage(std::mt19937& random, fx::Area& area) {
    for (unsigned i = 1 + random() % 3; i > 0; --i) {
      if (random() % 2 == 0) {
        fx::PutDword(area.index(), 8 * (random() % 6) + 4, PlausibleOffset(random, area, area.index()));
      } else {
        Bytes& headers = area.headers();
        headers[random() % headers.size()] = static_cast<std::uint8_t>(random());
      }
    }
  }
};

// The header file holds, at `at`, a JAM header of message `number`.
bool HoldsHeaderOf(const Bytes& header, std::size_t at, std::uint32_t number) {
  if (at < kInfo || at + 76 > header.size()) return false;
  return header[at] == 'J' && header[at + 1] == 'A' && header[at + 2] == 'M' && header[at + 3] == 0 &&
         fx::DwordAt(header, at + 48) == number;
}

// Bytes of `before` that differ in `after`, which may only have grown.
std::set<std::size_t> Changed(const Bytes& before, const Bytes& after) {
  std::set<std::size_t> changed;
  for (std::size_t i = 0; i < before.size(); ++i)
    if (i >= after.size() || before[i] != after[i]) changed.insert(i);
  return changed;
}

TEST_F(JamDamagedAreasTest, DeletionsWriteOnlyIntoTheRecordsTheyDelete) {
  std::mt19937 random(20261219);
  int refused = 0;
  for (int trial = 0; trial < kAreas; ++trial) {
    fx::Area area;
    for (int i = 1; i <= 6; ++i) area.Add({.to = "Person " + std::to_string(i), .text = "Text\r"});
    Damage(random, area);
    area.Write();
    const Bytes header = area.HeaderFile();
    const Bytes index = area.index();

    std::set<std::size_t> mayChangeHeader, mayChangeIndex;
    // A damage may set the deleted attribute of a header: the open finishes
    // that deletion with the index mark.
    for (std::size_t record = 0; record < 6; ++record) {
      const std::size_t at = fx::DwordAt(index, 8 * record + 4);
      if (HoldsHeaderOf(header, at, static_cast<std::uint32_t>(record + 1)) &&
          (fx::DwordAt(header, at + 52) & 0x80000000u) != 0)
        for (std::size_t i = 0; i < 4; ++i) mayChangeIndex.insert(8 * record + i);
    }
    std::vector<int> visited;
    {
      auto base = Opened();
      base->CheckArea();
      for (base->ScanFrom(1); base->ScanFound() && visited.size() < 100; base->ScanNext()) {
        ASSERT_TRUE(visited.empty() || base->CurrentPosition() > visited.back()) << trial;
        visited.push_back(base->CurrentPosition());
        base->LoadHeader();
        fx::TextLines(*base);
        if (base->DeleteMessage() != 0) {
          ++refused;
          continue;
        }
        const std::size_t record = static_cast<std::size_t>(base->CurrentPosition() - 1);
        const std::size_t at = fx::DwordAt(index, 8 * record + 4);
        ASSERT_TRUE(HoldsHeaderOf(header, at, static_cast<std::uint32_t>(record + 1))) << "trial " << trial;
        const std::size_t attributes = at + 52;
        for (std::size_t i = 0; i < 4; ++i) {
          mayChangeIndex.insert(8 * record + i);
          mayChangeHeader.insert(attributes + i);
        }
      }
    }
    EXPECT_LE(visited.size(), 6u) << trial;
    for (std::size_t i : Changed(header, fx::ReadAreaFile(".JHR")))
      EXPECT_TRUE(i < kInfo || mayChangeHeader.count(i) != 0) << "trial " << trial << " header byte " << i;
    const Bytes indexAfter = fx::ReadAreaFile(".JDX");
    for (std::size_t i : Changed(index, indexAfter)) {
      EXPECT_TRUE(mayChangeIndex.count(i) != 0) << "trial " << trial << " index byte " << i;
      EXPECT_EQ(fx::DwordAt(indexAfter, i / 8 * 8), fx::kNone) << "trial " << trial << " index byte " << i;
    }
    EXPECT_EQ(fx::ReadAreaFile(".JDT"), area.text()) << trial;
    if (HasFailure()) return;
  }
  EXPECT_GT(refused, 0);  // damages that matter were among them
}

}  // namespace
}  // namespace tv::msgbase
