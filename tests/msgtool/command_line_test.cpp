// Argument parsing of the tarvelin-msg commands.
#include "msgtool/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgtool/tool_error.h"

namespace tv::msgtool {
namespace {

// The second member says whether the option takes a value: "from" and "to" do, "echo" is a bare
// flag.
constexpr OptionSpec kOptions[] = {{"from", true}, {"to", true}, {"echo", false}};

// The command name passed here comes back as the "post: " prefix of the error messages checked
// below.
CommandLine Parse(const std::vector<std::string>& args) { return ParseCommandLine("post", args, kOptions); }

TEST(CommandLineTest, SeparatesOperandsValuesAndFlags) {
  // A value may follow as the next argument or after an equals sign, and operands may stand
  // before, between or after options. "extra" stays an operand because --echo takes no value.
  const CommandLine line = Parse({"H001/bbs/", "--from", "Alice Brown", "--to=Bob", "--echo", "extra"});
  EXPECT_EQ(line.Operands(), (std::vector<std::string>{"H001/bbs/", "extra"}));
  ASSERT_NE(line.Value("from"), nullptr);
  EXPECT_EQ(*line.Value("from"), "Alice Brown");
  ASSERT_NE(line.Value("to"), nullptr);
  EXPECT_EQ(*line.Value("to"), "Bob");
  EXPECT_TRUE(line.Has("echo"));
  // A flag that was given still has no value, so a null Value does not mean the option is absent;
  // Has tells the two apart.
  EXPECT_EQ(line.Value("echo"), nullptr);
  EXPECT_FALSE(line.WantsHelp());
}

TEST(CommandLineTest, ValuesMayLookLikeAnythingAndDashDashEndsOptions) {
  // An option that needs a value takes the next argument whatever it looks like, so --echo is
  // swallowed by --from and its flag stays unset. After "--" the text --to is a plain operand, and
  // so is a lone "-".
  const CommandLine line = Parse({"--from", "--echo", "--", "--to", "-"});
  ASSERT_NE(line.Value("from"), nullptr);
  EXPECT_EQ(*line.Value("from"), "--echo");
  EXPECT_FALSE(line.Has("echo"));
  EXPECT_FALSE(line.Has("to"));
  EXPECT_EQ(line.Operands(), (std::vector<std::string>{"--to", "-"}));
}

TEST(CommandLineTest, HelpIsUnderstoodEverywhere) {
  // Neither --help nor -h is in kOptions, yet both are accepted.
  EXPECT_TRUE(Parse({"--help"}).WantsHelp());
  EXPECT_TRUE(Parse({"AREA", "-h"}).WantsHelp());
}

TEST(CommandLineTest, RefusesBadOptionsWithAUsageError) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--subjekt", "x"}, "unknown option '--subjekt'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--from", "a", "--from", "b"}, "option '--from' given twice"},
      {{"--from"}, "option '--from' needs a value"},
      {{"--echo=yes"}, "option '--echo' takes no value"},
  };
  for (const auto& c : cases) {
    try {
      Parse(c.args);
      ADD_FAILURE() << "accepted " << c.message;
    } catch (const ToolError& error) {
      EXPECT_EQ(error.exitCode, kExitUsage);
      EXPECT_NE(error.message.find("post: " + c.message), std::string::npos) << error.message;
    }
  }
}

TEST(CommandLineTest, OperandCountIsChecked) {
  const CommandLine line = Parse({"AREA"});
  EXPECT_NO_THROW(RequireOperands("read", line, 1, "AREA"));
  try {
    // The last argument is the operand pattern, quoted in the message when too few are given. The
    // count must match exactly, as the two-for-one case below shows.
    RequireOperands("read", line, 2, "AREA N");
    ADD_FAILURE() << "one operand accepted for two";
  } catch (const ToolError& error) {
    EXPECT_EQ(error.exitCode, kExitUsage);
    EXPECT_NE(error.message.find("missing argument: expects AREA N"), std::string::npos) << error.message;
  }
  try {
    RequireOperands("list", Parse({"A", "B"}), 1, "AREA");
    ADD_FAILURE() << "two operands accepted for one";
  } catch (const ToolError& error) {
    EXPECT_NE(error.message.find("too many arguments"), std::string::npos) << error.message;
  }
}

}  // namespace
}  // namespace tv::msgtool
