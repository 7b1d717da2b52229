// The subject of a fax request holds the fax number and the fax's own
// subject, separated by "/": "555-1212 / Happy Birthday".
#pragma once
#include <string>
#include <string_view>

namespace tv::faxrun {

// Every character before the first "/", trimmed at both ends; the whole
// subject, trimmed, when it has no "/".
std::string FaxNumberOf(std::string_view subject);

// The text after the first "/", trimmed at both ends; "Re: " when there is
// no "/".
std::string FaxSubjectOf(std::string_view subject);

}  // namespace tv::faxrun
