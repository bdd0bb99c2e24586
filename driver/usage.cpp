#include "driver/usage.h"

namespace vinta {

namespace {

// Kept in step with man/vinta.1.
constexpr std::string_view kUsage =
    "Usage: vinta [MILLIONS [RESULT [REPORT]]]\n"
    "       vinta -h | --help | --version\n"
    "\n"
    "Reads the eigenmodes of a structure from a RAFLIB result file (.raf) and\n"
    "writes the period of every mode and the three displacements and three\n"
    "rotations of every node to a plain-text report file.\n"
    "\n"
    "Arguments:\n"
    "  MILLIONS  size of the work array in millions of 32-bit words (default 10);\n"
    "            it comes first whenever a file name is given.\n"
    "  RESULT    the result file to read; asked for when not given.\n"
    "  REPORT    the report file to write; asked for when not given.\n"
    "  -h, --help  show this text;  --version  show the version.\n"
    "\n"
    "With both names given the run asks nothing:  vinta 20 model.raf report.txt\n"
    "Without them it asks for both; the answers may be piped:\n"
    "  printf 'model.raf\\nreport.txt\\n' | vinta 20\n"
    "A result file without eigenmodes makes the run ask for another pair of\n"
    "files; when RESULT was given, the run fails instead.\n"
    "File names may be up to 255 characters (result) and 256 (report) long;\n"
    "longer names are refused.\n"
    "\n"
    "Sizing the memory argument: the work array holds every array the run\n"
    "reads. The largest is EIGMOD, 12 words per mode and node (six values of\n"
    "8 bytes), so about 12 x modes x nodes words plus some room: 20 modes of\n"
    "50,000 nodes need 12,000,000 words and more, an argument of 12.1 or above.\n"
    "When the work array is too small, standard error says which argument the\n"
    "run needs.\n"
    "\n"
    "Messages: the dialogue, the title and the mode periods on standard output;\n"
    "messages of the file library, and every message written while no report\n"
    "file is open, on standard error; messages written while the report file\n"
    "is open go into the report file, and standard error then names it.\n"
    "\n"
    "Exit codes: 0 when the report was written, 1 on any failure.\n";

constexpr std::string_view kVersion = "vinta 1.0 (2002-11-07)\n";

constexpr std::string_view kUsageLine =
    " *** Usage: vinta [MILLIONS [RESULT [REPORT]]]; MILLIONS, a positive number, comes first (vinta --help)";

}  // namespace

std::string_view usage_text() { return kUsage; }
std::string_view version_text() { return kVersion; }
std::string_view usage_line() { return kUsageLine; }

}  // namespace vinta
