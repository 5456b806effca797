#pragma once

// The analyser's CSV reports: the decoded state answers of one device over a range of
// grid rows, one line per answer, with times, codes turned into centimetres by the
// analyser's own calibration, the mean speed since the first row and every sensor bit
// as a field of its own. Code page 1251, ";" after every field, CR LF.

#include "control/lt_calib.h"
#include "service/analyser/prot_decode.h"

#include <string>
#include <vector>

enum class ProtReport { Gripper, Carrier, Lift };

// The file name a report proposes: each report its own.
const char *ProtReportDefaultName(ProtReport kind);

// The device whose state answers the report takes.
ProtDevice ProtReportDevice(ProtReport kind);

// True when the row is used by the report: an answer of the report's device whose
// parameters begin with "STATE=".
bool ProtReportUses(ProtReport kind, const PROT_ROW &row);

// The whole file. `start` and `end` are grid rows (1 = rows[0]); a range beyond the rows
// stops at the last one, an unset or inverted range gives the two header lines only.
// `lt` converts the codes (unused by the lift report).
std::string ProtReportBytes(ProtReport kind, const std::vector<PROT_ROW> &rows, int start, int end,
                            const LT_CALIB &lt);

// The text of the box shown when a report cannot be written to `path`.
std::string ProtReportWriteFailureText(const std::string &path);

// Writes the report over `path` (the old file stays until the new one is whole). A refused
// write goes into the exchange log with its cause; false then, and the box is the caller's.
bool SaveProtReport(const std::string &path, const std::string &bytes);
