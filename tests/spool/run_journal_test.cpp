#include "spool/run_journal.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "faxrun/fax_run_fixture.h"

namespace tv::spool {
namespace {

using faxrun::testing::FaxRunTest;
using tv::testing::WriteText;

// Everything a loaded journal says, in one comparable line.
std::string Describe(const JournalState& s) {
  std::string text = "handled";
  for (std::size_t i : s.handled) text += " " + std::to_string(i);
  text += "; open append";
  for (std::size_t i : s.openAppend) text += " " + std::to_string(i);
  if (s.openAppendBatch)
    text += " into " + std::to_string(s.openAppendBatch->identity.device) + "/" +
            std::to_string(s.openAppendBatch->identity.inode) + " at " + std::to_string(s.openAppendBatch->size);
  text += "; moves";
  for (const auto& [i, name] : s.openMoves) text += " " + std::to_string(i) + "=" + name;
  text += "; recorded from " + (s.recordedFrom ? std::to_string(*s.recordedFrom) : std::string("none"));
  text += "; deletions";
  for (const auto& [i, d] : s.deletions) text += " " + std::to_string(i) + "=" + std::to_string(d.fingerprint) + "@" + d.boot;
  text += "; deleting";
  for (std::size_t i : s.deleting) text += " " + std::to_string(i);
  return text;
}

class RunJournalTest : public FaxRunTest {
 protected:
  std::string Loaded(const std::string& journal) {
    WriteText("work/rared.jnl", journal);
    return Describe(RunJournal(cfg.WorkDir).Load());
  }
};

// A record of each kind, what comes before it so that it takes effect, and
// what a later run may have written after it.
struct RecordCase {
  const char* kind;
  std::string before, record, after;
};

void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.kind; }

class CutRecordTest : public RunJournalTest, public ::testing::WithParamInterface<RecordCase> {};

// A power failure leaves the last record of a write cut at any byte; the
// next run starts its records on a line of their own.
TEST_P(CutRecordTest, ARecordCutAtAnyByteTakesNoEffect) {
  const RecordCase& c = GetParam();
  const std::string without = Loaded(c.before + c.after);
  ASSERT_NE(Loaded(c.before + c.record + "\r\n" + c.after), without) << "the whole record must take effect";
  for (std::size_t cut = 0; cut < c.record.size(); ++cut)
    EXPECT_EQ(Loaded(c.before + c.record.substr(0, cut) + (cut > 0 ? "\r\n" : "") + c.after), without)
        << "\"" << c.record.substr(0, cut) << "\"";
}

const std::string kMarked = "V 0 .\r\n";
const std::string kOpenAppend = kMarked + "A 2 .\r\nJ 1 2 3 .\r\n";

INSTANTIATE_TEST_SUITE_P(EveryKind, CutRecordTest,
                         ::testing::Values(RecordCase{"V", "", "V 12 .", ""},
                                           RecordCase{"X", kMarked, "X 12 4099 boot-1 .", ""},
                                           RecordCase{"E", kMarked, "E 12 .", ""},
                                           RecordCase{"A", kMarked, "A 12 .", "J 1 2 3 .\r\n"},
                                           RecordCase{"J", kMarked + "A 2 .\r\n", "J 1 2 30 .", ""},
                                           RecordCase{"JWithText", kMarked + "A 2 .\r\n", "J 1 2 30 9 99 .", ""},
                                           RecordCase{"B", kOpenAppend, "B .", ""},
                                           RecordCase{"N", kOpenAppend, "N .", ""},
                                           RecordCase{"R", kMarked, "R 12 15.txt .", ""},
                                           RecordCase{"D", kMarked + "R 12 15.txt .\r\nR 1 2.txt .\r\n", "D 12 .", ""}),
                         [](const auto& info) { return std::string(info.param.kind); });

// Journals of the version that marked only J and R are read as it read them.
TEST_F(RunJournalTest, RecordsBeforeTheFirstVAreReadWithoutTheirMark) {
  EXPECT_EQ(Loaded("A 0\r\nA 1\r\nJ 1 2 11 .\r\nB\r\nR 2 2.txt .\r\nD 2\r\nA 3\r\nJ 1 2 50 .\r\nN\r\n"),
            "handled 0 1 2; open append; moves; recorded from none; deletions; deleting");
  EXPECT_EQ(Loaded("R 2 2.txt .\r\nD 2\r\nV 3 .\r\nR 1 1.txt .\r\nD 1\r\n"),
            "handled 2; open append; moves 1=1.txt; recorded from 3; deletions; deleting");
}

TEST_F(RunJournalTest, WrittenRecordsReadBack) {
  RunJournal journal(cfg.WorkDir);
  journal.BeginRecordedEntries(1);
  journal.AnnounceDeletions({{1, 18446744073709551615ull}, {2, 7}});
  journal.StartDeletion(1);
  journal.AnnounceAppend({1, 2}, {{5, 6}, 70}, {9, 99});
  journal.ConfirmAppend();
  journal.AnnounceMoves({{0, "1.txt"}});
  journal.ConfirmMoves({0});
  const std::string boot = ThisBoot();
  EXPECT_EQ(Describe(journal.Load()), "handled 0 1 2; open append; moves; recorded from 1; deletions 1=18446744073709551615@" +
                                          boot + " 2=7@" + boot + "; deleting 1");
  EXPECT_EQ(tv::testing::ReadText("work/rared.jnl"),
            "V 1 .\r\nX 1 18446744073709551615 " + boot + " .\r\nX 2 7 " + boot + " .\r\nE 1 .\r\nA 1 .\r\nA 2 .\r\n"
            "J 5 6 70 9 99 .\r\nB .\r\nR 0 1.txt .\r\nD 0 .\r\n");
}

// In the boot that wrote them, a kill loses no record: an entry is deleted
// only once its E is written. After a restart, the committed X decides.
TEST_F(RunJournalTest, AMessageMayBeThisDirectorysDeletionOnlyWithItsRecords) {
  WriteText("work/rared.jnl", "V 2 .\r\nX 3 77 boot-1 .\r\nX 4 78 boot-1 .\r\nE 3 .\r\n");
  const JournalState state = RunJournal(cfg.WorkDir).Load();
  EXPECT_TRUE(state.MayHaveDeleted(1, 5, "boot-1"));  // exported by the earlier version
  EXPECT_TRUE(state.MayHaveDeleted(3, 77, "boot-1"));
  EXPECT_FALSE(state.MayHaveDeleted(3, 78, "boot-1"));  // another message under entry 3
  EXPECT_FALSE(state.MayHaveDeleted(4, 78, "boot-1"));  // announced, never started
  EXPECT_TRUE(state.MayHaveDeleted(4, 78, "boot-2"));   // its E may have been lost with the power
  EXPECT_FALSE(state.MayHaveDeleted(2, 5, "boot-2"));
  WriteText("work/rared.jnl", "V 0 .\r\nX 0 9 unknown .\r\n");
  EXPECT_TRUE(RunJournal(cfg.WorkDir).Load().MayHaveDeleted(0, 9, "unknown"));
  WriteText("work/rared.jnl", "R 0 1.txt .\r\n");
  EXPECT_TRUE(RunJournal(cfg.WorkDir).Load().MayHaveDeleted(4, 5, "boot-1"));  // no V: a list of the earlier version
}

}  // namespace
}  // namespace tv::spool
