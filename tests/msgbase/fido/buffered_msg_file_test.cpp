#include "msgbase/fido/buffered_msg_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>

#include "platform/dos_file.h"
#include "support/temp_dir.h"

namespace tv::msgbase::fido {
namespace {

using testing::Bytes;
using testing::ReadBytes;
using testing::WriteBytes;

constexpr std::uint8_t kMode = platform::kReadWriteDenyNone;

Bytes Counting(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return bytes;
}

class BufferedMsgFileTest : public testing::TempDirTest {};

TEST_F(BufferedMsgFileTest, OpeningAMissingNameCreatesAnEmptyFile) {
  BufferedMsgFile file(4000);
  ASSERT_TRUE(file.Open("new.msg", kMode));
  EXPECT_TRUE(file.IsOpen());
  EXPECT_EQ(file.CurrentSize(), 0);
  EXPECT_TRUE(std::filesystem::exists("new.msg"));
  EXPECT_TRUE(file.Close());
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(std::filesystem::file_size("new.msg"), 0u);
}

// A message file that another run erased must not come back empty: opening
// it as an existing file fails and creates nothing; an existing one opens.
TEST_F(BufferedMsgFileTest, OpeningOnlyAnExistingFileCreatesNothing) {
  BufferedMsgFile file(4000);
  EXPECT_FALSE(file.OpenExisting("gone.msg", kMode));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(std::filesystem::exists("gone.msg"));
  platform::TakeIoResult();

  WriteBytes("there.msg", Counting(10));
  ASSERT_TRUE(file.OpenExisting("there.msg", kMode));
  EXPECT_EQ(file.CurrentSize(), 10);
  EXPECT_TRUE(file.IsNamed("there.msg"));
  EXPECT_FALSE(file.IsNamed("gone.msg"));
}

TEST_F(BufferedMsgFileTest, ReadsAcrossWindowsAndStopsShortAtTheEnd) {
  const Bytes content = Counting(10000);
  WriteBytes("big.msg", content);
  BufferedMsgFile file(4000);
  ASSERT_TRUE(file.Open("big.msg", kMode));

  // 4100 bytes from 3990 cross two window boundaries.
  Bytes got(4100);
  std::uint16_t count = 0;
  ASSERT_TRUE(file.SeekTo(3990));
  ASSERT_TRUE(file.ReadBytes(got.data(), 4100, count));
  EXPECT_EQ(count, 4100);
  EXPECT_EQ(Bytes(got.begin(), got.end()), Bytes(content.begin() + 3990, content.begin() + 8090));
  EXPECT_EQ(file.Position(), 8090);

  // Only 10 bytes are left after 9990: a short read that still succeeds.
  ASSERT_TRUE(file.SeekTo(9990));
  ASSERT_TRUE(file.ReadBytes(got.data(), 50, count));
  EXPECT_EQ(count, 10);
  EXPECT_EQ(Bytes(got.begin(), got.begin() + 10), Bytes(content.begin() + 9990, content.end()));
}

TEST_F(BufferedMsgFileTest, SeekToTheEndGivesAnEmptyWindowAndReadsNothing) {
  WriteBytes("five.msg", Counting(5));
  BufferedMsgFile file(4000);
  ASSERT_TRUE(file.Open("five.msg", kMode));
  ASSERT_TRUE(file.SeekTo(5));
  std::uint8_t byte = 0xEE;
  std::uint16_t got = 99;
  EXPECT_TRUE(file.ReadBytes(&byte, 1, got));
  EXPECT_EQ(got, 0);
  EXPECT_EQ(byte, 0xEE);
}

TEST_F(BufferedMsgFileTest, HeaderWrittenIntoANewFileReachesTheDiskWhenThePositionLeavesIt) {
  BufferedMsgFile file(4000);
  ASSERT_TRUE(file.Open("temp", kMode));
  const Bytes header(190, 0);
  ASSERT_TRUE(file.SeekTo(0));
  ASSERT_TRUE(file.WriteBytes(header.data(), 190));
  // The write moved the position to 190, out of the window: flushed.
  EXPECT_EQ(std::filesystem::file_size("temp"), 190u);
  ASSERT_TRUE(file.SeekTo(190));
  EXPECT_EQ(file.CurrentSize(), 190);
}

TEST_F(BufferedMsgFileTest, OneByteWrittenInsideAFileChangesOnlyThatByte) {
  const Bytes content = Counting(300);
  WriteBytes("m.msg", content);
  BufferedMsgFile file(4000);
  ASSERT_TRUE(file.Open("m.msg", kMode));
  const std::uint8_t byte = 0xAB;
  ASSERT_TRUE(file.SeekTo(170));
  ASSERT_TRUE(file.WriteBytes(&byte, 1));
  ASSERT_TRUE(file.Close());

  Bytes expected = content;
  expected[170] = 0xAB;
  EXPECT_EQ(ReadBytes("m.msg"), expected);
}

TEST_F(BufferedMsgFileTest, AppendedBytesGrowTheFileOneByOne) {
  WriteBytes("m.msg", Bytes(190, 0));
  BufferedMsgFile file(4000);
  ASSERT_TRUE(file.Open("m.msg", kMode));
  const std::string text = "Hi\r";
  for (std::size_t i = 0; i < text.size(); ++i) {
    ASSERT_TRUE(file.SeekTo(static_cast<std::int32_t>(190 + i)));
    ASSERT_TRUE(file.WriteBytes(&text[i], 1));
  }
  // Each byte was written out when the next seek moved past it.
  EXPECT_EQ(std::filesystem::file_size("m.msg"), 193u);

  // Reading back through the same object sees the appended bytes.
  char back[3] = {};
  std::uint16_t got = 0;
  ASSERT_TRUE(file.SeekTo(190));
  ASSERT_TRUE(file.ReadBytes(back, 3, got));
  EXPECT_EQ(std::string(back, got), text);
  ASSERT_TRUE(file.Close());
  const Bytes onDisk = ReadBytes("m.msg");
  EXPECT_EQ(std::string(onDisk.begin() + 190, onDisk.end()), text);
}

TEST_F(BufferedMsgFileTest, ALongWriteSpanningWindowsLandsWhole) {
  BufferedMsgFile file(4000);
  ASSERT_TRUE(file.Open("long.msg", kMode));
  const Bytes content = Counting(9000);
  ASSERT_TRUE(file.SeekTo(0));
  ASSERT_TRUE(file.WriteBytes(content.data(), 9000));
  // Overwrite a run across the first window boundary of a reload.
  const Bytes patch(100, 0x55);
  ASSERT_TRUE(file.SeekTo(3950));
  ASSERT_TRUE(file.WriteBytes(patch.data(), 100));
  ASSERT_TRUE(file.Close());

  Bytes expected = content;
  std::fill(expected.begin() + 3950, expected.begin() + 4050, 0x55);
  EXPECT_EQ(ReadBytes("long.msg"), expected);
}

TEST_F(BufferedMsgFileTest, DirtyWindowIsWrittenWhenTheObjectIsDestroyed) {
  WriteBytes("m.msg", Counting(50));
  {
    BufferedMsgFile file(4000);
    ASSERT_TRUE(file.Open("m.msg", kMode));
    const std::uint8_t byte = 0;
    ASSERT_TRUE(file.SeekTo(10));
    ASSERT_TRUE(file.WriteBytes(&byte, 1));  // stays in the window
  }
  EXPECT_EQ(ReadBytes("m.msg")[10], 0);
}

TEST_F(BufferedMsgFileTest, OpeningAnotherFileClosesAndFlushesTheFirst) {
  WriteBytes("a.msg", Counting(20));
  WriteBytes("b.msg", Counting(20));
  BufferedMsgFile file(4000);
  ASSERT_TRUE(file.Open("a.msg", kMode));
  const std::uint8_t byte = 0xFF;
  ASSERT_TRUE(file.SeekTo(3));
  ASSERT_TRUE(file.WriteBytes(&byte, 1));
  ASSERT_TRUE(file.Open("b.msg", kMode));
  EXPECT_EQ(ReadBytes("a.msg")[3], 0xFF);

  std::uint8_t first = 0;
  std::uint16_t got = 0;
  ASSERT_TRUE(file.SeekTo(0));
  ASSERT_TRUE(file.ReadBytes(&first, 1, got));
  EXPECT_EQ(first, Counting(1)[0]);
}

TEST_F(BufferedMsgFileTest, AFlushBeforeAnyTransferLeavesTheFileClosable) {
  WriteBytes("m.msg", Counting(20));
  BufferedMsgFile file(4000);
  ASSERT_TRUE(file.Open("m.msg", kMode));
  EXPECT_TRUE(file.FlushWindow());
  EXPECT_TRUE(file.Close());
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(ReadBytes("m.msg"), Counting(20));
}

// "m.msg" of 190 bytes, opened; then another program appends 100 bytes.
// The file's bytes afterwards.
Bytes OpenThenAnotherProgramAppends(BufferedMsgFile& file) {
  const Bytes first = Counting(190);
  WriteBytes("m.msg", first);
  EXPECT_TRUE(file.Open("m.msg", kMode));
  Bytes grown = first;
  grown.insert(grown.end(), 100, 0x77);
  WriteBytes("m.msg", grown);
  return grown;
}

// Another program appended to the file after it was opened: writing into the
// window over its bytes ends and keeps every byte of both.
TEST_F(BufferedMsgFileTest, WritingOverBytesAnotherProgramAppendedLosesNothing) {
  BufferedMsgFile file(4000);
  const Bytes grown = OpenThenAnotherProgramAppends(file);

  const Bytes ours(100, 0x11);
  ASSERT_TRUE(file.SeekTo(0));  // the window holds all 290 bytes
  ASSERT_TRUE(file.SeekTo(250));
  ASSERT_TRUE(file.WriteBytes(ours.data(), 100));
  ASSERT_TRUE(file.Close());

  Bytes expected(grown.begin(), grown.begin() + 250);
  expected.resize(250 + ours.size());
  std::copy(ours.begin(), ours.end(), expected.begin() + 250);
  EXPECT_EQ(ReadBytes("m.msg"), expected);
}

// Reads go no further than the size taken at opening, but bytes another
// program appended since are still read once the position reaches them.
TEST_F(BufferedMsgFileTest, BytesAnotherProgramAppendedAfterOpeningAreRead) {
  BufferedMsgFile file(4000);
  const Bytes grown = OpenThenAnotherProgramAppends(file);

  Bytes got(400);
  std::uint16_t count = 0;
  ASSERT_TRUE(file.SeekTo(0));
  ASSERT_TRUE(file.ReadBytes(got.data(), 400, count));
  EXPECT_EQ(count, 290);
  EXPECT_EQ(Bytes(got.begin(), got.begin() + count), grown);
}

TEST_F(BufferedMsgFileTest, AFileCutAfterOpeningReadsShort) {
  const Bytes content = Counting(300);
  WriteBytes("m.msg", content);
  BufferedMsgFile file(4000);
  ASSERT_TRUE(file.Open("m.msg", kMode));
  std::filesystem::resize_file("m.msg", 120);

  Bytes got(300);
  std::uint16_t count = 0;
  ASSERT_TRUE(file.SeekTo(0));
  ASSERT_TRUE(file.ReadBytes(got.data(), 300, count));
  EXPECT_EQ(count, 120);
  EXPECT_EQ(Bytes(got.begin(), got.begin() + count), Bytes(content.begin(), content.begin() + 120));
  ASSERT_TRUE(file.ReadBytes(got.data(), 1, count));
  EXPECT_EQ(count, 0);
}

// Bytes appended one write at a time grow one window: a byte read back just
// before the end needs no reload that would lose the window.
TEST_F(BufferedMsgFileTest, AppendedBytesReadBackFromTheWindowMatchTheFile) {
  BufferedMsgFile file(4000);
  ASSERT_TRUE(file.Open("m.msg", kMode));
  const Bytes content = Counting(5000);
  for (std::int32_t i = 0; i < 5000; i += 100) {
    ASSERT_TRUE(file.SeekTo(i));
    ASSERT_TRUE(file.WriteBytes(content.data() + i, 100));
    std::uint8_t last = 0;
    std::uint16_t got = 0;
    ASSERT_TRUE(file.SeekTo(i + 99));
    ASSERT_TRUE(file.ReadBytes(&last, 1, got));
    ASSERT_EQ(got, 1);
    EXPECT_EQ(last, content[i + 99]);
  }
  EXPECT_EQ(std::filesystem::file_size("m.msg"), 5000u);
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(ReadBytes("m.msg"), content);
}

TEST_F(BufferedMsgFileTest, OperationsOnAClosedFileFail) {
  BufferedMsgFile file(4000);
  std::uint8_t byte = 0;
  std::uint16_t got = 7;
  EXPECT_FALSE(file.SeekTo(0));
  EXPECT_FALSE(file.ReadBytes(&byte, 1, got));
  EXPECT_EQ(got, 0);
  EXPECT_FALSE(file.WriteBytes(&byte, 1));
  EXPECT_FALSE(file.Close());
  EXPECT_EQ(file.CurrentSize(), 0);
}

}  // namespace
}  // namespace tv::msgbase::fido
