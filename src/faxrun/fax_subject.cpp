#include "faxrun/fax_subject.h"

#include "common/text_helpers.h"

namespace tv::faxrun {
namespace {

constexpr char kSeparator = '/';

}  // namespace

std::string FaxNumberOf(std::string_view subject) {
  const std::size_t slash = subject.find(kSeparator);
  std::string_view taken = subject;
  // The character just before the slash is dropped, whatever it is: in the
  // usual "number / subject" it is the blank.
  if (slash != std::string_view::npos) taken = subject.substr(0, slash == 0 ? 0 : slash - 1);
  return common::TrimLeft(common::TrimRight(taken));
}

std::string FaxSubjectOf(std::string_view subject) {
  const std::size_t slash = subject.find(kSeparator);
  if (slash == std::string_view::npos) return "Re: ";
  return common::TrimLeft(common::TrimRight(subject.substr(slash + 1)));
}

}  // namespace tv::faxrun
