/*
 * Splits a fax request's subject at its first slash: "12 / A/B" gives the number "12" and the
 * subject "A/B".
 */
#include "faxrun/fax_subject.h"

#include "common/text_helpers.h"

namespace tv::faxrun {
namespace {

constexpr char kSeparator = '/';

}  // namespace

std::string FaxNumberOf(std::string_view subject) {
  return common::TrimBoth(subject.substr(0, subject.find(kSeparator)));
}

std::string FaxSubjectOf(std::string_view subject) {
  const std::size_t slash = subject.find(kSeparator);
  // A slash with nothing after it yields an empty subject, not this default.
  if (slash == std::string_view::npos) return "Re: ";
  return common::TrimLeft(common::TrimRight(subject.substr(slash + 1)));
}

}  // namespace tv::faxrun
