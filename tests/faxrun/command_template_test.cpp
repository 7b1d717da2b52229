/*
 * Pins down how the send and convert templates become command lines and how a converted file is
 * named. The two expansions follow different rules: the send template looks at the letters after
 * its first and last "^", while the convert template puts the input name at its first "^" whatever
 * the letter. Each table row pairs a template with the exact line expected, so blanks at the end
 * count.
 */
#include "faxrun/command_template.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <ostream>

namespace tv::faxrun {
namespace {

constexpr const char* kFile = "C:\\FAX\\WORK\\19.txt";
constexpr const char* kNumber = "555-1212";

// The kind decides about a blank at the end. A Plain job whose template ends in its second
// placeholder gets one more blank, a Converted job does not: "faxsend ^f -n ^p" ends in "555-1212
// " or "555-1212". A lone placeholder at the end, as in "SEND ^F", gets none.
struct SendCase {
  const char* sendTemplate;
  SendJobKind kind;
  const char* line;
};

// What the case is about, for the test name and gtest's messages.
void PrintTo(const SendCase& c, std::ostream* os) { *os << c.sendTemplate; }

class SendTemplateTest : public ::testing::TestWithParam<SendCase> {};

TEST_P(SendTemplateTest, Expands) {
  const SendCase& c = GetParam();
  EXPECT_EQ(ExpandSendTemplate(c.sendTemplate, kFile, kNumber, c.kind), c.line) << c.sendTemplate;
}

// Placeholder letters count in either case and may come in either order. A "^" with nothing after
// it is dropped, so "SEND ^" leaves "SEND " with its blank.
INSTANTIATE_TEST_SUITE_P(
    Templates, SendTemplateTest,
    ::testing::Values(
        SendCase{"FAXSEND ^P ^F /Q", SendJobKind::Plain, "FAXSEND 555-1212 C:\\FAX\\WORK\\19.txt /Q"},
        SendCase{"FAXSEND ^F ^P /Q", SendJobKind::Plain, "FAXSEND C:\\FAX\\WORK\\19.txt 555-1212 /Q"},
        SendCase{"faxsend ^f -n ^p", SendJobKind::Plain, "faxsend C:\\FAX\\WORK\\19.txt -n 555-1212 "},
        SendCase{"faxsend ^f -n ^p", SendJobKind::Converted, "faxsend C:\\FAX\\WORK\\19.txt -n 555-1212"},
        SendCase{"SEND ^F", SendJobKind::Plain, "SEND C:\\FAX\\WORK\\19.txt"},
        SendCase{"SEND ^P", SendJobKind::Converted, "SEND 555-1212"},
        SendCase{"SEND \"^F\" \"^P\"", SendJobKind::Plain, "SEND \"C:\\FAX\\WORK\\19.txt\" \"555-1212\""},
        // an unknown letter vanishes with its "^"
        SendCase{"SEND ^X ^F", SendJobKind::Plain, "SEND  C:\\FAX\\WORK\\19.txt "},
        // only the first and the last "^" are placeholders
        SendCase{"SEND ^P ^Q ^F", SendJobKind::Plain, "SEND 555-1212 ^Q C:\\FAX\\WORK\\19.txt "},
        SendCase{"SEND ^", SendJobKind::Plain, "SEND "},
        SendCase{"^P^F", SendJobKind::Converted, "555-1212C:\\FAX\\WORK\\19.txt"},
        SendCase{"FAXSEND /NOW", SendJobKind::Plain, "FAXSEND /NOW"},
        SendCase{"", SendJobKind::Plain, ""}),
    tv::testing::PrintedCase());

// "SEND " and the 250-character name fill the 255 exactly, so the cut falls right behind the name
// and the number is lost whole. Uncut, the line would have 265 characters.
TEST(SendTemplateTest, LineIsCutTo255Characters) {
  const std::string longFile(250, 'f');
  EXPECT_EQ(ExpandSendTemplate("SEND ^F ^P", longFile, kNumber, SendJobKind::Plain),
            ("SEND " + longFile + " 555-1212 ").substr(0, 255));
}

struct ConvertCase {
  const char* convertTemplate;
  const char* line;
};

// What the case is about, for the test name and gtest's messages.
void PrintTo(const ConvertCase& c, std::ostream* os) { *os << c.convertTemplate; }

class ConvertTemplateTest : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertTemplateTest, Expands) {
  const ConvertCase& c = GetParam();
  EXPECT_EQ(ExpandConvertTemplate(c.convertTemplate, "19.txt", "19.FAX"), c.line) << c.convertTemplate;
}

// The output name goes in once, for a capital "^O" after the first placeholder. Other letters, a
// small "o", a bare "^" and a second "^O" stay in the line as written, unlike in the send
// template, where an unknown letter vanishes.
INSTANTIATE_TEST_SUITE_P(Templates, ConvertTemplateTest,
                         ::testing::Values(ConvertCase{"CONVERT ^F ^O", "CONVERT 19.txt 19.FAX"},
                                           ConvertCase{"CONVERT ^F /OUT=^O /X", "CONVERT 19.txt /OUT=19.FAX /X"},
                                           ConvertCase{"CONVERT ^F", "CONVERT 19.txt"},
                                           // the first placeholder's letter is not examined
                                           ConvertCase{"CONVERT ^X /Q", "CONVERT 19.txt /Q"},
                                           ConvertCase{"CONVERT ^F ^P", "CONVERT 19.txt ^P"},
                                           ConvertCase{"CONVERT ^F ^", "CONVERT 19.txt ^"},
                                           ConvertCase{"CONVERT ^F ^O ^O", "CONVERT 19.txt 19.FAX ^O"},
                                           ConvertCase{"C ^F ^o", "C 19.txt ^o"},
                                           ConvertCase{"CONVERT", "CONVERT"}),
    tv::testing::PrintedCase());

// The name is cut at its first dot, so "19.a.b" becomes "19.G3" and not "19.a.G3". A name without
// a dot simply gains the extension, and "NONE" returns the name unchanged.
TEST(ConvertedNameTest, ReplacesTheExtensionUnlessNone) {
  EXPECT_EQ(ConvertedNameOf("19.txt", "FAX"), "19.FAX");
  EXPECT_EQ(ConvertedNameOf("19.txt", "NONE"), "19.txt");
  EXPECT_EQ(ConvertedNameOf("19.a.b", "G3"), "19.G3");
  EXPECT_EQ(ConvertedNameOf("19", "FAX"), "19.FAX");
}

}  // namespace
}  // namespace tv::faxrun
