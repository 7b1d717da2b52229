// How the lines of Rared.bat make jobs. Tarvelin ends every job with an
// empty line, so a job is a run of lines up to an empty line (or the end of
// the file) that starts at least one program. Lines an operator adds stay
// with the job they are written in; a run of lines that starts no program
// (@ECHO OFF, REM, ECHO) is no job.
//
// The job's send line is its last program line outside an IF (the one the
// IF ERRORLEVEL lines test); a job with two or more such lines converts
// first. The exported file and the fax number are read from those lines at
// the places the configured templates put ^F and ^P.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_line.h"
#include "config/fax_config.h"

namespace tv::batch {

struct BatchJob {
  std::vector<BatchLine> lines;  // without the ending empty line
  bool IsJob() const;
  int FirstLine() const { return lines.empty() ? 0 : lines.front().number; }
  // The line number of the send line; 0 when there is none.
  int SendLine() const;
};

std::vector<BatchJob> GroupIntoJobs(const std::vector<BatchLine>& lines);

struct JobLabel {
  std::string file;    // the exported file, without its directory
  std::string number;  // the fax number
};

JobLabel LabelOf(const BatchJob& job, const config::FaxConfig& cfg);

// The files of a job as its lines name them (the ^F words): the exported
// file, then, for a job that converts, the converted one. None are empty.
std::vector<std::string> JobFiles(const BatchJob& job, const config::FaxConfig& cfg);

// The error level at or above which the send counts as sent: line 12 of the
// configuration, else the job's first IF ERRORLEVEL after its send line.
std::optional<int> SentThreshold(const BatchJob& job, const config::FaxConfig& cfg);

}  // namespace tv::batch
