/*
 * Checks how a message subject is split into the fax number and the subject of the fax. The first
 * slash divides the two, and blanks around both parts are removed; without a slash the whole
 * subject is the number.
 */
#include "faxrun/fax_subject.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <ostream>

namespace tv::faxrun {
namespace {

struct SubjectCase {
  const char* subject;
  const char* number;
  const char* faxSubject;
};

// What the case is about, for the test name and gtest's messages.
void PrintTo(const SubjectCase& c, std::ostream* os) { *os << c.subject; }

class FaxSubjectTest : public ::testing::TestWithParam<SubjectCase> {};

// Both functions get the same whole subject, so each row shows that they divide it at the same
// place.
TEST_P(FaxSubjectTest, SplitsNumberAndSubject) {
  const SubjectCase& c = GetParam();
  EXPECT_EQ(FaxNumberOf(c.subject), c.number);
  EXPECT_EQ(FaxSubjectOf(c.subject), c.faxSubject);
}

// "Re: " stands in for a missing slash, not for missing text: "555-1212 /" gives an empty subject.
// An empty number is returned as it is.
INSTANTIATE_TEST_SUITE_P(
    Subjects, FaxSubjectTest,
    ::testing::Values(SubjectCase{"555-1212 / Happy Birthday", "555-1212", "Happy Birthday"},
                      // every character before the slash belongs to the number
                      SubjectCase{"555-1212/Happy Birthday", "555-1212", "Happy Birthday"},
                      SubjectCase{"1-800-555-1212/Hi", "1-800-555-1212", "Hi"},
                      SubjectCase{"555-1212", "555-1212", "Re: "},
                      SubjectCase{"  555-1212  ", "555-1212", "Re: "},
                      SubjectCase{"/Hello", "", "Hello"},
                      SubjectCase{"5/x", "5", "x"},
                      SubjectCase{"  1-800-555-1212   /   Order  ", "1-800-555-1212", "Order"},
                      SubjectCase{"555-1212 / a / b", "555-1212", "a / b"},
                      SubjectCase{"555-1212 /", "555-1212", ""},
                      SubjectCase{"", "", "Re: "}),
    tv::testing::PrintedCase());

}  // namespace
}  // namespace tv::faxrun
