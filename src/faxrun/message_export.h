// The export: every message of the configured area becomes a text file
// k.txt in the work directory and a line of the work list "Rared.tmp", is
// logged, and is then deleted from the area.
//
// Exported file, line by line (each line ends in CR LF):
//   "Message Number: " + number
//   "Date: " + MM/DD/YY + " " + time
//   "From: " + sender cut or filled to 45 characters
//   "To: " + recipient
//   "Subj: " + FaxSubjectOf(subject)
//   ""
//   72 hyphens
//   a single CR (the line is CR CR LF)
//   the text, from its second line on, without control lines
//   a single CR
//   71 hyphens
//   " "
//   "***  Sent to you through the services of <board>  ***", centred in 72
//   board phone + six blanks + board address, centred in 72
#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "common/dos_text_file.h"
#include "config/fax_config.h"
#include "msgbase/msg_base.h"

namespace tv::faxrun {

// Opens the area named by cfg.MsgBaseId through the factory and exports it.
// Stops the run with exit code 23 (unknown type letter), 4 (the area cannot
// be opened; the screen and the log name the area and why), 25 (an exported
// file cannot be created) or 26 (an I/O error left pending by the scan).
void ExportMessages(const config::FaxConfig& cfg);

// The export over an opened area; closes the area at the end.
void ExportMessages(const config::FaxConfig& cfg, msgbase::MsgBase& base);

// Creates the file of an exported message under the first name k.txt, k
// counting up from the message number, that neither exists in the work
// directory (an existing file is never replaced) nor is one of `taken`
// (upper case); returns the name. Nothing when every number up to the
// largest is taken, or the file cannot be created for another reason.
std::optional<std::string> CreateFreeExportFile(std::string_view workDir, std::int32_t messageNumber,
                                                const std::set<std::string>& taken, common::TextWriter& out);

// Whether a text line is one of the control lines left out of the export.
bool IsDroppedTextLine(std::string_view line);

}  // namespace tv::faxrun
