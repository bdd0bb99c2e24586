// Texts every run shows, as the user sees them on standard output.
#pragma once

#include <string>

namespace vinta::testing {

inline std::string allocated_line(const std::string& amount) {
  return "\n\n " + amount + " million words successfully allocated \n\n";
}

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

inline const std::string kAskResult = " Give Raf File Name (Including Ext):  ";
inline const std::string kAskReport = " Give Output File Name             :  ";

}  // namespace vinta::testing
