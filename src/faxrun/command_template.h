// The operator's command templates for the batch jobs. A placeholder is a
// "^" followed by one letter.
//
// Send template: the first and the last "^" are the placeholders; ^F (or
// ^f) stands for the file to send, ^P (or ^p) for the fax number, any other
// letter for nothing. Convert template (upper case): the first "^" and the
// letter after it stand for the exported file, whatever the letter; a
// second "^" followed by "O" stands for the converted file. A template
// without any "^" is copied unchanged.
#pragma once
#include <string>
#include <string_view>

namespace tv::faxrun {

// What follows the send template's second placeholder letter when nothing
// does: a job without conversion gets one blank there, a job with
// conversion nothing.
enum class SendJobKind { Plain, Converted };

std::string ExpandSendTemplate(std::string_view sendTemplate, std::string_view fileValue, std::string_view number,
                               SendJobKind kind);

std::string ExpandConvertTemplate(std::string_view convertTemplate, std::string_view fileName,
                                  std::string_view convertedName);

// The name of the converted file: the exported name when the extension is
// "NONE", otherwise its part before the first "." + "." + extension.
std::string ConvertedNameOf(std::string_view fileName, std::string_view convertedExt);

}  // namespace tv::faxrun
