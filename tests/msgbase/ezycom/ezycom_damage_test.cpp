// Damaged and contended Ezycom records: LastReadError names a record that
// cannot be trusted between sound ones, such a record is never written, and
// a message is deleted by exactly one of the programs that try.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "msgbase/ezycom/ezycom_fixture.h"
#include "msgbase/ezycom/ezycom_msg_base.h"
#include "platform/dos_error.h"
#include "platform/fault_injection.h"

namespace tv::msgbase {
namespace {

namespace fx = testing::ezycom_fixture;
using platform::FileOp;
using testing::ReadBytes;

constexpr std::size_t kMsgAttr = 30;

fx::Message Named(std::string subject) {
  fx::Message m;
  m.subject = std::move(subject);
  m.text = m.subject + " text\r";
  return m;
}

class EzycomDamageTest : public testing::TempDirTest {
 protected:
  void TearDown() override {
    platform::SetFaultHook(nullptr);
    TempDirTest::TearDown();
  }

  static void Open(EzycomMsgBase& base, const std::string& baseDir) {
    base.BindArea("0017" + baseDir + "\\");
    ASSERT_EQ(base.OpenArea(), 0);
  }

  // An area "base" of one message, "first", which `base` stands on, loaded.
  static fx::Area LoadOnlyMessage(EzycomMsgBase& base) {
    fx::Area area("base", 17);
    area.Add(Named("first"));
    area.Write();
    Open(base, "base");
    base.ScanFrom(1);
    base.LoadHeader();
    return area;
  }

  // From now on every `op` fails with `error`.
  static void FailEvery(FileOp failing, platform::DosError error) {
    platform::SetFaultHook([failing, error](FileOp op) -> std::optional<platform::DosError> {
      if (op == failing) return error;
      return std::nullopt;
    });
  }

  // The text of the loaded message, line by line.
  static std::vector<std::string> Text(EzycomMsgBase& base) {
    std::vector<std::string> lines;
    base.BeginTextRead();
    while (!base.AtTextEnd()) {
      std::string line = base.NextTextLine(78);
      if (!line.empty()) lines.push_back(line);
    }
    return lines;
  }
};

struct Damage {
  const char* name;
  std::optional<std::int32_t> textOffset, textLength;
};

// The text file of the areas below holds 33 bytes.
const std::vector<Damage> kDamages = {
    {"offset past the text file", 5000, std::nullopt},
    {"negative offset", -1, std::nullopt},
    {"negative length", std::nullopt, -5},
    {"length past the end of the file", std::nullopt, 5000},
    {"offset and length overflowing", 10, 0x7FFFFFFF},
};

fx::Area DamagedArea(const std::string& baseDir, const Damage& damage) {
  fx::Area area(baseDir, 17);
  area.Add(Named("first"));
  fx::Message middle = Named("middle");
  middle.textOffset = damage.textOffset;
  middle.textLength = damage.textLength;
  area.Add(middle);
  area.Add(Named("last"));
  area.Write();
  return area;
}

TEST_F(EzycomDamageTest, OnlyTheDamagedRecordBetweenSoundOnesHasAReadError) {
  for (std::size_t i = 0; i < kDamages.size(); ++i) {
    const std::string dir = "base" + std::to_string(i);
    DamagedArea(dir, kDamages[i]);
    EzycomMsgBase base;
    Open(base, dir);
    std::vector<ErrorCode> headerErrors, textErrors;
    std::vector<std::vector<std::string>> texts;
    for (base.ScanFrom(1); base.ScanFound(); base.ScanNext()) {
      base.LoadHeader();
      headerErrors.push_back(base.LastReadError());
      texts.push_back(Text(base));
      textErrors.push_back(base.LastReadError());
    }
    const std::vector<ErrorCode> expected = {0, kEzycomTextOutside, 0};
    EXPECT_EQ(headerErrors, expected) << kDamages[i].name;
    EXPECT_EQ(textErrors, expected) << kDamages[i].name;
    EXPECT_EQ(texts.front(), std::vector<std::string>{"first text"}) << kDamages[i].name;
    EXPECT_EQ(texts.back(), std::vector<std::string>{"last text"}) << kDamages[i].name;
  }
}

TEST_F(EzycomDamageTest, AHeaderThatCannotBeReadHasAReadErrorAndTheNextNone) {
  fx::Area area("base", 17);
  for (const char* subject : {"first", "middle", "last"}) area.Add(Named(subject));
  area.Write();
  EzycomMsgBase base;
  Open(base, "base");
  std::vector<ErrorCode> errors;
  for (base.ScanFrom(1); base.ScanFound(); base.ScanNext()) {
    if (base.MessageNumber() == 2) {
      FailEvery(FileOp::Read, platform::kDiskRead);
    }
    base.LoadHeader();
    platform::SetFaultHook(nullptr);
    errors.push_back(base.LastReadError());
  }
  EXPECT_EQ(errors, (std::vector<ErrorCode>{0, platform::kDiskRead, 0}));
}

// A text read that fails is a read error of that message only.
TEST_F(EzycomDamageTest, ATextThatCannotBeReadHasAReadError) {
  EzycomMsgBase base;
  LoadOnlyMessage(base);
  FailEvery(FileOp::Read, platform::kDiskRead);
  EXPECT_EQ(Text(base), std::vector<std::string>{});
  platform::SetFaultHook(nullptr);
  EXPECT_EQ(base.LastReadError(), platform::kDiskRead);
  base.LoadHeader();
  EXPECT_EQ(base.LastReadError(), 0);
  EXPECT_EQ(Text(base), std::vector<std::string>{"first text"});
  EXPECT_EQ(base.LastReadError(), 0);
}

TEST_F(EzycomDamageTest, ADamagedRecordIsNeitherDeletedNorRewritten) {
  for (std::size_t i = 0; i < kDamages.size(); ++i) {
    const std::string dir = "base" + std::to_string(i);
    fx::Area area = DamagedArea(dir, kDamages[i]);
    EzycomMsgBase base;
    Open(base, dir);
    base.ScanFrom(2);
    base.LoadHeader();
    EXPECT_EQ(base.DeleteMessage(), kEzycomTextOutside) << kDamages[i].name;
    base.RewriteHeader();
    EXPECT_EQ(base.IoStatus(), kEzycomTextOutside) << kDamages[i].name;
    base.GoToPosition(2);  // without a header loaded for it
    EXPECT_EQ(base.DeleteMessage(), kEzycomTextOutside) << kDamages[i].name;
    EXPECT_EQ(ReadBytes(area.HeaderFile()), area.headers()) << kDamages[i].name;

    // A sound header loaded for message 1 is not written over the damaged one.
    base.ScanFrom(1);
    base.LoadHeader();
    base.GoToPosition(2);
    base.RewriteHeader();
    EXPECT_EQ(base.IoStatus(), kEzycomTextOutside) << kDamages[i].name;
    EXPECT_EQ(ReadBytes(area.HeaderFile()), area.headers()) << kDamages[i].name;
  }
}

TEST_F(EzycomDamageTest, OfTwoProgramsDeletingOneMessageOnlyTheFirstSucceeds) {
  fx::Area area("base", 17);
  area.Add(Named("first"));
  area.Add(Named("second"));
  area.Write();
  EzycomMsgBase one, two;
  Open(one, "base");
  Open(two, "base");
  for (EzycomMsgBase* base : {&one, &two}) {
    base->ScanFrom(1);
    base->LoadHeader();
  }
  EXPECT_EQ(one.DeleteMessage(), 0);
  EXPECT_EQ(two.DeleteMessage(), kEzycomAlreadyDeleted);
  EXPECT_EQ(one.DeleteMessage(), kEzycomAlreadyDeleted);

  // Message 2's record now holds another message (the area was packed):
  // the loaded one is gone, and the other one is not deleted in its place.
  two.ScanFrom(2);
  two.LoadHeader();
  testing::Bytes headers = ReadBytes(area.HeaderFile());
  const testing::Bytes other = fx::HeaderBytes(Named("other"), 0, 5);
  std::copy(other.begin(), other.end(), headers.begin() + fx::kHeaderRecord);
  testing::WriteBytes(area.HeaderFile(), headers);
  EXPECT_EQ(two.DeleteMessage(), kEzycomRecordChanged);
  EXPECT_EQ(ReadBytes(area.HeaderFile()), headers);
}

TEST_F(EzycomDamageTest, ADeletionWithoutTheRecordLockWritesNothing) {
  EzycomMsgBase base;
  fx::Area area = LoadOnlyMessage(base);
  FailEvery(FileOp::Lock, platform::kAccessDenied);
  EXPECT_EQ(base.DeleteMessage(), platform::kAccessDenied);
  platform::SetFaultHook(nullptr);
  EXPECT_EQ(ReadBytes(area.HeaderFile()), area.headers());
  EXPECT_EQ(base.DeleteMessage(), 0);
}

// Processes that delete every message of one area at the same time: each
// message is deleted by exactly one of them.
TEST_F(EzycomDamageTest, RacingProcessesDeleteEachMessageOnce) {
  constexpr int kMessages = 120;
  constexpr int kProcesses = 3;
  fx::Area area("base", 17);
  for (int i = 0; i < kMessages; ++i) area.Add(Named("m" + std::to_string(i)));
  area.Write();
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      EzycomMsgBase base;
      base.BindArea("0017base\\");
      if (base.OpenArea() != 0) _exit(255);
      int deleted = 0;
      for (base.ScanFrom(1); base.ScanFound(); base.ScanNext()) {
        base.LoadHeader();
        if (base.DeleteMessage() == 0) ++deleted;
      }
      _exit(deleted);
    }
    children.push_back(pid);
  }
  int total = 0;
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 255);
    total += WEXITSTATUS(status);
  }
  EXPECT_EQ(total, kMessages);
  const testing::Bytes headers = ReadBytes(area.HeaderFile());
  for (int i = 0; i < kMessages; ++i) EXPECT_EQ(headers[i * fx::kHeaderRecord + kMsgAttr] & 1, 1) << i;
}

}  // namespace
}  // namespace tv::msgbase
