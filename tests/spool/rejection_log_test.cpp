// The fax run's rejections, rared.rej: its records as bytes, one entry per
// request however often it is added, records cut short passed over, and
// the pruning that rewrites the file through rared.rjn.
#include "spool/rejection_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tv::spool {
namespace {

using testing::FilesIn;
using testing::ReadText;
using testing::WriteText;

// A request of Joe Caller's, rejected at `rejected`.
RejectedRequest Request(const std::string& id, std::int64_t rejected) {
  return {id, rejected - 5, rejected, RejectionReason::kBarred, "17.txt", "555-9999", "Joe Caller", "50% off"};
}

const char kRecord[] = "V A0123 95 100 barred '17.txt '555-9999 'Joe%20Caller '50%25%20off .\r\n";

class RejectionLogTest : public testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    std::filesystem::create_directory("fax");
  }
  RejectionLog log_{"fax/"};
};

TEST(RejectionRecordTest, ARecordIsItsFieldsInOrder) {
  EXPECT_EQ(RejectionRecord(Request("A0123", 100)), kRecord);
  const std::optional<RejectedRequest> read = ParseRejection("V A1 7 9 not-listed '3.txt 'call%20me ' 'Hi .");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->id, "A1");
  EXPECT_EQ(read->exported, 7);
  EXPECT_EQ(read->rejected, 9);
  EXPECT_EQ(read->reason, RejectionReason::kNotListed);
  EXPECT_EQ(read->file, "3.txt");
  EXPECT_EQ(read->number, "call me");
  EXPECT_EQ(read->sender, "");
  EXPECT_EQ(read->subject, "Hi");
  for (const RejectionReason reason : {RejectionReason::kBadFormat, RejectionReason::kBarred,
                                       RejectionReason::kLongDistance, RejectionReason::kNotListed}) {
    RejectedRequest request = Request("A2", 100);
    request.reason = reason;
    const std::string record = RejectionRecord(request);
    const std::optional<RejectedRequest> back = ParseRejection(record.substr(0, record.size() - 2));
    ASSERT_TRUE(back) << record;
    EXPECT_EQ(back->reason, reason) << record;
  }
}

TEST(RejectionRecordTest, ALineThatIsNoWholeRecordIsNone) {
  for (const char* line : {
           "V A0123 95 100 barred '17.txt '555-9999 'Joe%20Caller '50%25%20off",    // cut before its end
           "V A0123 95 100 barred '17.txt '555-9999 'Joe%20Caller .",               // a field short
           "V A0123 95 100 refused '17.txt '555-9999 'Joe%20Caller '50%25%20off .",  // no reason of ours
           "V A0123 95 1x0 barred '17.txt '555-9999 'Joe%20Caller '50%25%20off .",   // no time
           "V A0123 95 100 barred 17.txt '555-9999 'Joe%20Caller '50%25%20off .",    // no text
           "W A0123 95 100 barred '17.txt '555-9999 'Joe%20Caller '50%25%20off .",
       })
    EXPECT_FALSE(ParseRejection(line)) << line;
}

TEST_F(RejectionLogTest, ARequestAddedAgainIsListedOnce) {
  log_.Add(Request("A1", 100));
  log_.Add(Request("A2", 200));
  log_.Add(Request("A1", 300));
  const std::vector<RejectedRequest> read = log_.Read();
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].id, "A1");
  EXPECT_EQ(read[0].rejected, 100);
  EXPECT_EQ(read[1].id, "A2");
}

// A fax run killed in the middle of a record: the reader passes it over,
// and the next record starts on a line of its own.
TEST_F(RejectionLogTest, ARecordCutShortIsPassedOverAndTheNextOneIsWhole) {
  const std::string record = kRecord;
  WriteText("fax/rared.rej", record + record.substr(0, 40));
  ASSERT_EQ(log_.Read().size(), 1u);
  log_.Add(Request("A9", 300));
  const std::vector<RejectedRequest> read = log_.Read();
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[1].id, "A9");
  EXPECT_EQ(ReadText("fax/rared.rej"), record + record.substr(0, 40) + "\r\n" + RejectionRecord(Request("A9", 300)));
}

TEST_F(RejectionLogTest, PruningDropsTheRejectionsMadeBeforeATimeAndKeepsTheRestAsTheyWere) {
  const std::string kept = "V A2 195 200 long-distance '2.txt '1-312-555-0000 ' ' .\r\n";
  WriteText("fax/rared.rej", std::string(kRecord) + kept + "V A3 29");
  EXPECT_EQ(log_.Prune(200), 1);
  EXPECT_EQ(ReadText("fax/rared.rej"), kept);
  EXPECT_EQ(FilesIn("fax"), (std::vector<std::string>{"rared.lck", "rared.rej"}));
  EXPECT_EQ(log_.Prune(200), 0);
  EXPECT_EQ(ReadText("fax/rared.rej"), kept);
}

TEST_F(RejectionLogTest, WithoutRejectionsPruningTouchesNothing) {
  EXPECT_EQ(log_.Prune(200), 0);
  EXPECT_EQ(FilesIn("fax"), std::vector<std::string>{});
}

// A pruning stopped after writing rared.rjn: beside rared.rej it is
// dropped; alone it is the file (the old one was erased already).
TEST_F(RejectionLogTest, APruningCutShortIsFinishedOrDropped) {
  WriteText("fax/rared.rej", kRecord);
  WriteText("fax/rared.rjn", "");
  log_.Add(Request("A5", 300));
  EXPECT_EQ(log_.Read().size(), 2u);
  EXPECT_EQ(FilesIn("fax"), (std::vector<std::string>{"rared.lck", "rared.rej"}));

  std::filesystem::rename("fax/rared.rej", "fax/rared.rjn");
  EXPECT_EQ(log_.Read().size(), 2u);
  log_.Add(Request("A6", 400));
  EXPECT_EQ(log_.Read().size(), 3u);
  EXPECT_EQ(FilesIn("fax"), (std::vector<std::string>{"rared.lck", "rared.rej"}));
}

}  // namespace
}  // namespace tv::spool
