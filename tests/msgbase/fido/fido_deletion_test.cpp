// Deleting Fido messages when other programs share the area or the files are
// damaged: a deletion reports 0 only when this call erased the message it
// loaded, and never touches a file that is not a sound message.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "msgbase/fido/fido_msg_base.h"
#include "msgbase/fido/msg_fixture.h"
#include "platform/dos_error.h"
#include "platform/fault_injection.h"
#include "support/temp_dir.h"

namespace tv::msgbase {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::Bytes;
using testing::FilesIn;
using testing::ReadBytes;
using testing::WriteBytes;
using testing::fido::MsgBytes;
using testing::fido::MsgFixture;
using testing::fido::WriteMsg;

MsgFixture Letter(std::string from) {
  MsgFixture m;
  m.from = std::move(from);
  m.text = "Please fax this.\r\0"s;
  return m;
}

class FidoDeletionTest : public testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    fs::create_directory("area");
    WriteMsg("area/5.msg", Letter("Five"));
    WriteMsg("area/6.msg", Letter("Six"));
  }
  void TearDown() override {
    platform::SetFaultHook(nullptr);
    TempDirTest::TearDown();
  }

  // A second run on the same area.
  static void Load(FidoMsgBase& base, std::int32_t number) {
    base.BindArea("area");
    base.ScanFrom(number);
    ASSERT_EQ(base.MessageNumber(), number);
    base.LoadHeader();
  }
};

TEST_F(FidoDeletionTest, OfTwoRunsDeletingOneMessageExactlyOneSucceeds) {
  FidoMsgBase first, second;
  Load(first, 5);
  Load(second, 5);
  EXPECT_EQ(first.DeleteMessage(), 0);
  EXPECT_EQ(second.DeleteMessage(), platform::kFileNotFound);
  EXPECT_EQ(FilesIn("area"), (std::vector<std::string>{"6.msg"}));
}

// Another run deleted 5 and a poster saved a new 5 meanwhile (an area that
// empties reuses its numbers): the new message was never exported and stays.
TEST_F(FidoDeletionTest, AMessageSavedAgainUnderTheNumberIsNotDeleted) {
  FidoMsgBase first, second;
  Load(first, 5);
  Load(second, 5);
  ASSERT_EQ(second.DeleteMessage(), 0);
  const Bytes newer = MsgBytes(Letter("Newer Five"));
  WriteBytes("area/5.msg", newer);
  EXPECT_EQ(first.DeleteMessage(), platform::kFileNotFound);
  EXPECT_EQ(ReadBytes("area/5.msg"), newer);
}

// Another run erases the message between the scan and the opening of its
// file: it reads as missing, and no empty file takes its place.
TEST_F(FidoDeletionTest, AMessageErasedWhileItIsLoadedReadsAsMissing) {
  FidoMsgBase base;
  base.BindArea("area");
  base.ScanFrom(5);
  platform::SetFaultHook([](platform::FileOp op) -> std::optional<platform::DosError> {
    if (op == platform::FileOp::Open) fs::remove("area/5.msg");
    return std::nullopt;
  });
  base.LoadHeader();
  platform::SetFaultHook(nullptr);
  EXPECT_EQ(base.LastReadError(), platform::kFileNotFound);
  EXPECT_EQ(base.DeleteMessage(), platform::kFileNotFound);
  EXPECT_EQ(FilesIn("area"), (std::vector<std::string>{"6.msg"}));
}

TEST_F(FidoDeletionTest, AnEraseThatFailsIsReportedAndTheMessageStays) {
  FidoMsgBase base;
  Load(base, 5);
  platform::SetFaultHook([](platform::FileOp op) -> std::optional<platform::DosError> {
    if (op == platform::FileOp::Erase) return platform::kAccessDenied;
    return std::nullopt;
  });
  EXPECT_EQ(base.DeleteMessage(), platform::kAccessDenied);
  platform::SetFaultHook(nullptr);
  EXPECT_EQ(platform::TakeIoResult(), 0);
  EXPECT_EQ(FilesIn("area"), (std::vector<std::string>{"5.msg", "6.msg"}));
  EXPECT_FALSE(base.HasDeleted());
}

// The area directory was moved away and a file took its name: nothing can be
// erased, and the deletion says so.
TEST_F(FidoDeletionTest, ADeletionInADirectoryReplacedByAFileFails) {
  FidoMsgBase base;
  Load(base, 5);
  fs::rename("area", "moved");
  WriteBytes("area", Bytes{'x'});
  EXPECT_NE(base.DeleteMessage(), 0);
  EXPECT_EQ(FilesIn("moved"), (std::vector<std::string>{"5.msg", "6.msg"}));
}

// An unsound file is left as it lies: not deleted, not written into, whether
// the deletion follows LoadHeader or stands alone.
TEST_F(FidoDeletionTest, AnUnsoundMessageIsNeitherDeletedNorWritten) {
  Bytes cut = MsgBytes(Letter("Cut"));
  cut.resize(120);
  Bytes cutInTheSubject = MsgBytes(Letter("Cut"));
  cutInTheSubject.resize(100);
  for (const Bytes& damaged : {cut, cutInTheSubject}) {
    WriteBytes("area/5.msg", damaged);
    FidoMsgBase base;
    Load(base, 5);
    base.FlagReceived(true);
    base.PutSubject("overwritten");
    EXPECT_NE(base.DeleteMessage(), 0);
    EXPECT_EQ(base.DeleteMessage(), base.LastReadError());
    base.GoToPosition(5);
    EXPECT_NE(base.DeleteMessage(), 0);
    EXPECT_EQ(ReadBytes("area/5.msg"), damaged);
  }
}

// Header fields that fill their bytes without a NUL (a 36-byte sender, a
// 72-byte subject) are no damage: the message is deleted like any other.
TEST_F(FidoDeletionTest, AMessageWhoseFieldsFillTheirBytesIsDeleted) {
  MsgFixture full = Letter(std::string(36, 'F'));
  full.subject = "555-1212/" + std::string(63, 'S');
  WriteMsg("area/5.msg", full);
  FidoMsgBase base;
  Load(base, 5);
  EXPECT_EQ(base.LastReadError(), 0);
  EXPECT_EQ(base.DeleteMessage(), 0);
  EXPECT_EQ(FilesIn("area"), (std::vector<std::string>{"6.msg"}));
}

TEST_F(FidoDeletionTest, ADeletionWithoutLoadHeaderChecksTheMessageFirst) {
  FidoMsgBase base;
  base.BindArea("area");
  base.GoToPosition(6);
  EXPECT_EQ(base.DeleteMessage(), 0);
  base.GoToPosition(6);
  EXPECT_EQ(base.DeleteMessage(), platform::kFileNotFound);
  EXPECT_EQ(FilesIn("area"), (std::vector<std::string>{"5.msg"}));
}

}  // namespace
}  // namespace tv::msgbase
