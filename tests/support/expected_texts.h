// Texts the program shows on its console, as the user sees them, written
// out here once for the tests of the banner and of whole runs.
#pragma once

#include <string>

namespace vinta::testing {

// Four empty records, then the thirteen lines of the banner.
inline const std::string kBanner =
    "\r\n\r\n\r\n\r\n"
    "---------------------------------------------\r\n"
    "---------------------------------------------\r\n"
    "-------                              --------\r\n"
    "-------        V  I  N  T  A         --------\r\n"
    "-------                              --------\r\n"
    "-------   Extracts Eigen MODES from  --------\r\n"
    "-------        KARVE raf  files      --------\r\n"
    "-------                              --------\r\n"
    "-------           Version 1.0        --------\r\n"
    "-------           2002-11-07         --------\r\n"
    "-------                              --------\r\n"
    "---------------------------------------------\r\n"
    "---------------------------------------------\r\n";

// The two questions, without the end of their record.
inline const std::string kAskResult = " Give Raf File Name (Including Ext):  ";
inline const std::string kAskReport = " Give Output File Name             :  ";

// What a run shows once its work array is allocated, on standard output.
inline std::string allocated_line(const std::string& amount) {
  return "\n\n " + amount + " million words successfully allocated \n\n";
}

}  // namespace vinta::testing
