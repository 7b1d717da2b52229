/*
 * Reads and writes DOS text files in a temporary directory and compares them with the exact bytes
 * or lines expected. A writer opened with Create or Append puts each line into the file at once,
 * while one opened with TryCreate gathers lines into blocks. A failing disk therefore shows at
 * WriteLine in the first case and can wait until Close in the second. The failures come from a
 * process-wide fault hook, which the fixture takes out after every test.
 */
#include "common/dos_text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/run_exit.h"
#include "platform/fault_injection.h"
#include "support/temp_dir.h"

namespace tv::common {
namespace {

using tv::testing::ReadText;
using tv::testing::WriteText;
using Lines = std::vector<std::string>;

class DosTextFileTest : public tv::testing::TempDirTest {
 protected:
  void TearDown() override {
    platform::SetFaultHook(nullptr);
    TempDirTest::TearDown();
  }
  // ASSERT_EQ cannot be used in a function that returns a value, so a failed open is recorded and
  // the reading goes on.
  static Lines ReadAll(const char* name) {
    TextReader reader;
    EXPECT_EQ(reader.Open(name), platform::kOk);
    Lines lines;
    while (!reader.AtEnd()) lines.push_back(reader.ReadLine());
    reader.Close();
    return lines;
  }
};

TEST_F(DosTextFileTest, ReaderTakesEveryLineEndAndStopsAtControlZ) {
  // In "mac\r\r\n" the first CR alone ends "mac", and the second forms one line end with the LF,
  // which gives the empty line. "last" counts although no line end follows it.
  WriteText("mixed.txt", "dos\r\nunix\nmac\r\r\nlast");
  EXPECT_EQ(ReadAll("MIXED.TXT"), (Lines{"dos", "unix", "mac", "", "last"}));
  // The Ctrl-Z stands right after a line end, so it must not yield an empty third line either.
  WriteText("dos.txt", "one\r\ntwo\r\n\x1a" "garbage\r\n");
  EXPECT_EQ(ReadAll("dos.txt"), (Lines{"one", "two"}));
  WriteText("empty.txt", "");
  EXPECT_TRUE(ReadAll("empty.txt").empty());
}

// Of 300 characters 255 are kept and 45 dropped. The dropped part must not come back as a line of
// its own before "next".
TEST_F(DosTextFileTest, LongLinesAreCutTo255AndTheRestSkipped) {
  WriteText("long.txt", std::string(300, 'a') + "\r\nnext\r\n");
  EXPECT_EQ(ReadAll("long.txt"), (Lines{std::string(255, 'a'), "next"}));
}

// The lines are 8 to 11 bytes long with their ends, 20,890 bytes in all, so the edges of a read
// buffer tend to fall inside a line or between CR and LF.
TEST_F(DosTextFileTest, LinesSpanningTheReadBufferComeBackWhole) {
  std::string text;
  Lines expected;
  for (int i = 0; i < 2000; ++i) {
    expected.push_back("line " + std::to_string(i));
    text += expected.back() + "\r\n";
  }
  WriteText("big.txt", text);
  EXPECT_EQ(ReadAll("big.txt"), expected);
}

// The error comes back from Open itself and is cleared, so a later check of the I/O result does
// not blame another operation for it.
TEST_F(DosTextFileTest, MissingFileIsReportedAndNotLeftPending) {
  TextReader reader;
  EXPECT_EQ(reader.Open("missing.lst"), platform::kFileNotFound);
  EXPECT_EQ(platform::PeekIoResult(), platform::kOk);
}

TEST_F(DosTextFileTest, AppendCreatesAMissingFileInLowerCaseAndNeverTruncates) {
  {
    TextWriter writer;
    writer.Append("Rared.bat");
    writer.WriteLine("first");
    writer.Close();
  }
  TextWriter writer;
  // The other spelling must find the file made above. A second file or a truncated one would lose
  // "first".
  writer.Append("RARED.BAT");
  writer.WriteLine("second");
  writer.Close();
  EXPECT_EQ(ReadText("rared.bat"), "first\r\nsecond\r\n");
}

TEST_F(DosTextFileTest, WriteFailureStopsWithTheIoErrorsExitCode) {
  TextWriter writer;
  writer.Create("out.txt");
  // Set after Create, so that the open succeeds and the line's own write is what fails.
  platform::SetFaultHook([](platform::FileOp op) -> std::optional<platform::DosError> {
    if (op == platform::FileOp::Write) return platform::kDiskWrite;
    return std::nullopt;
  });
  try {
    writer.WriteLine("text");
    ADD_FAILURE() << "no stop";
  } catch (const common::RunExit& stop) {
    EXPECT_EQ(stop.exitCode, common::IoErrorExitCode(platform::kDiskWrite));
  }
}

TEST_F(DosTextFileTest, LinesReachTheFileAsWrittenOrInBlocksByMode) {
  TextWriter throughCreate, throughAppend, inBlocks;
  throughCreate.Create("worklist.txt");
  throughAppend.Append("log.txt");
  ASSERT_EQ(inBlocks.TryCreate("17.txt"), platform::kOk);
  for (TextWriter* writer : {&throughCreate, &throughAppend, &inBlocks}) writer->WriteLine("Message Number: 17");
  // The work list and the log are on the disk line by line, for a reader now
  // or after a crash; an exported message only once it is whole.
  EXPECT_EQ(ReadText("worklist.txt"), "Message Number: 17\r\n");
  EXPECT_EQ(ReadText("log.txt"), "Message Number: 17\r\n");
  EXPECT_EQ(ReadText("17.txt"), "");

  // More than one block: every line, in order, and nothing twice.
  std::string expected = "Message Number: 17\r\n";
  // These lines come to 24,890 bytes, which has to fill at least one block.
  for (int i = 0; i < 500; ++i) {
    const std::string line = "line " + std::to_string(i) + std::string(40, 'x');
    inBlocks.WriteLine(line);
    expected += line + "\r\n";
  }
  // Some text is in the file before Close, so the writer does not hold everything in memory.
  EXPECT_GT(ReadText("17.txt").size(), 0u);
  // Close writes the last, partly filled block; without it the end of the text would be missing.
  inBlocks.Close();
  EXPECT_EQ(ReadText("17.txt"), expected);
  throughCreate.Close();
  throughAppend.Close();
}

// The line is still in memory when the fault begins, so Close makes the first write. A caller can
// take the file as written only after Close has returned.
TEST_F(DosTextFileTest, WriteFailureOfABlockStopsAtClose) {
  TextWriter writer;
  ASSERT_EQ(writer.TryCreate("17.txt"), platform::kOk);
  writer.WriteLine("text");
  platform::SetFaultHook([](platform::FileOp op) -> std::optional<platform::DosError> {
    if (op == platform::FileOp::Write) return platform::kDiskWrite;
    return std::nullopt;
  });
  try {
    writer.Close();
    ADD_FAILURE() << "no stop";
  } catch (const common::RunExit& stop) {
    EXPECT_EQ(stop.exitCode, common::IoErrorExitCode(platform::kDiskWrite));
  }
}

}  // namespace
}  // namespace tv::common

namespace tv::common {
namespace {

// tarvelin and tarvelin-batch both append to Tarvelin.log: each opened it
// when it started, and neither's line may overwrite the other's.
TEST_F(DosTextFileTest, TwoAppendersOpenedTogetherKeepEveryLine) {
  WriteText("shared.log", "title\r\n");
  TextWriter first, second;
  first.Append("shared.log");
  second.Append("shared.log");
  // Both writers were opened when the file ended after "title". A writer that kept to that
  // position would put "two" over "one", so WriteLineAtEnd has to go to the current end for each
  // line.
  first.WriteLineAtEnd("one");
  second.WriteLineAtEnd("two");
  first.WriteLineAtEnd("three");
  first.Close();
  second.Close();
  EXPECT_EQ(ReadText("shared.log"), "title\r\none\r\ntwo\r\nthree\r\n");
}

}  // namespace
}  // namespace tv::common
