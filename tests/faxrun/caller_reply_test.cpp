/*
 * Checks how a vetting verdict and the configured check method together choose the verdict a
 * caller is told, one table row per combination.
 */
#include "faxrun/caller_reply.h"

#include <gtest/gtest.h>

namespace tv::faxrun {
namespace {

struct VerdictCase {
  VetVerdict vetted;
  const char* method;
  replies::Verdict told;
};

class ReplyVerdictTest : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(ReplyVerdictTest, EachRejectionIsToldInTheWordsOfItsCause) {
  EXPECT_EQ(ReplyVerdictOf(GetParam().vetted, GetParam().method), GetParam().told);
}

// BadFormat gives kBadNumber under both methods tried, while Refused depends on the method:
// kBarred for default, kNotListed for LIMITED and PREFIX. The lower-case default is deliberate
// input: code that gave kBarred only for upper-case DEFAULT would fail that row.
INSTANTIATE_TEST_SUITE_P(
    Rejections, ReplyVerdictTest,
    ::testing::Values(VerdictCase{VetVerdict::BadFormat, "DEFAULT", replies::Verdict::kBadNumber},
                      VerdictCase{VetVerdict::BadFormat, "LIMITED", replies::Verdict::kBadNumber},
                      VerdictCase{VetVerdict::NotAuthorised, "DEFAULT", replies::Verdict::kLongDistance},
                      VerdictCase{VetVerdict::Refused, "default", replies::Verdict::kBarred},
                      VerdictCase{VetVerdict::Refused, "LIMITED", replies::Verdict::kNotListed},
                      VerdictCase{VetVerdict::Refused, "PREFIX", replies::Verdict::kNotListed}));

}  // namespace
}  // namespace tv::faxrun
