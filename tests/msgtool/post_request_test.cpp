// The options of the post command, turned into the message to save.
#include "msgtool/post_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgtool/tool_error.h"
#include "platform/dos_clock.h"

namespace tv::msgtool {
namespace {

// Runs both stages, parsing and then conversion, so a ToolError from either one reaches the
// caller.
PostRequest RequestOf(const std::vector<std::string>& args) {
  return PostRequestFrom(ParseCommandLine(kPostCommand, args, PostOptions()));
}

class PostRequestTest : public ::testing::Test {
 protected:
  // The clock is fixed before each test because a request without --date or --time takes them from
  // the current time.
  void SetUp() override {
    fixed_.year = 2027;
    fixed_.month = 2;
    fixed_.day = 3;
    fixed_.hour = 4;
    fixed_.minute = 5;
    platform::SetClockForTesting(&fixed_);
  }
  // The clock was given a pointer to a member of this fixture, which is destroyed after the test.
  // Resetting it keeps later tests from reading a dead object.
  void TearDown() override { platform::SetClockForTesting(nullptr); }

 private:
  platform::LocalDateTime fixed_;
};

TEST_F(PostRequestTest, DefaultsAreLocalMailWrittenNow) {
  const PostRequest request = RequestOf({"--from", "Ann", "--to", "Ben", "--subject", "555-1212 / Hi"});
  EXPECT_EQ(request.from, "Ann");
  EXPECT_EQ(request.to, "Ben");
  EXPECT_EQ(request.subject, "555-1212 / Hi");
  EXPECT_EQ(request.date, "02-03-27");
  EXPECT_EQ(request.time, "04:05");
  EXPECT_EQ(request.kind, msgbase::MailKind::Local);
  EXPECT_FALSE(request.orig.has_value());
  EXPECT_FALSE(request.dest.has_value());
}

TEST_F(PostRequestTest, GivenValuesWin) {
  // 35 characters is the longest name accepted. An empty --to or --subject counts as given, since
  // only a missing option is refused. Slashes in the date become hyphens.
  const PostRequest request = RequestOf({"--from", std::string(35, 'f'), "--to", "", "--subject", "", "--date",
                                         "12/19/26", "--net", "--dest", "2:30/40.5", "--orig", "1:10/20"});
  EXPECT_EQ(request.from, std::string(35, 'f'));
  EXPECT_EQ(request.to, "");
  EXPECT_EQ(request.date, "12-19-26");
  EXPECT_EQ(request.time, "04:05");  // only the date was given
  EXPECT_EQ(request.kind, msgbase::MailKind::Net);
  // The members run zone, net, node, point, so 2:30/40.5 gives {2, 30, 40, 5}. An address without
  // a point gets 0, as the next line shows.
  EXPECT_EQ(request.dest, (msgbase::NetAddress{2, 30, 40, 5}));
  EXPECT_EQ(request.orig, (msgbase::NetAddress{1, 10, 20, 0}));
  EXPECT_EQ(RequestOf({"--from", "a", "--to", "b", "--subject", "c", "--echo"}).kind, msgbase::MailKind::Echo);
}

TEST_F(PostRequestTest, MissingOrBadOptionsAreUsageErrors) {
  // Rows that test another option start from this complete set, so that the refusal comes from the
  // extra option and not from a missing required one.
  const std::vector<std::string> required = {"--from", "a", "--to", "b", "--subject", "c"};
  const struct {
    std::vector<std::string> extra;
    // False means the row brings its whole argument list. The rows for missing options need this,
    // and so does the one with the name of 36 characters, because a second --from would be refused
    // as given twice before its length mattered.
    bool keepRequired;
    std::string message;
  } cases[] = {
      {{"--to", "b", "--subject", "c"}, false, "--from is required"},
      {{"--from", "a", "--subject", "c"}, false, "--to is required"},
      {{"--from", "a", "--to", "b"}, false, "--subject is required"},
      {{"--from", std::string(36, 'x'), "--to", "b", "--subject", "c"}, false, "--from is longer than 35"},
      {{"--time", "24:00"}, true, "bad time '24:00'"},
      {{"--date", "12-19"}, true, "bad date '12-19'"},
      {{"--local", "--echo"}, true, "give only one of --local, --echo and --net"},
      {{"--orig", "zone one"}, true, "bad address 'zone one' for --orig"},
      // only ZONE:NET/NODE[.POINT] in full: 1:2 was once stored as 1:0/2
      {{"--orig", "1:2"}, true, "bad address '1:2' for --orig"},
      {{"--dest", "2/3"}, true, "bad address '2/3' for --dest"},
      {{"--dest", "1:2/"}, true, "bad address '1:2/' for --dest"},
      {{"--dest", "1:2/3."}, true, "bad address '1:2/3.' for --dest"},
      {{"--dest", "1:2/3.4x"}, true, "bad address '1:2/3.4x' for --dest"},
      {{"--dest", ":2/3"}, true, "bad address ':2/3' for --dest"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.keepRequired ? required : std::vector<std::string>{};
    // The extra arguments go after the required ones, or stand alone when that list is empty.
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    try {
      RequestOf(args);
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const ToolError& error) {
      EXPECT_EQ(error.exitCode, kExitUsage) << c.message;
      // The message must name the command and the exact option or text at fault, so an unrelated
      // usage error does not pass the row.
      EXPECT_NE(error.message.find("post: " + c.message), std::string::npos) << error.message;
    }
  }
}

}  // namespace
}  // namespace tv::msgtool
