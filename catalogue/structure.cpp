#include "catalogue/structure.h"

#include <algorithm>
#include <array>
#include <string>

#include "catalogue/catalogue.h"
#include "catalogue/messages.h"
#include "catalogue/model.h"
#include "dms/name_code.h"
#include "utilities/text.h"
#include "platform/units.h"

namespace vinta {

namespace {

constexpr std::size_t kParameterChars = 6;

// The parameter-name table of the fixed layout: entry k is the name of
// MSTRU(k). Blank entries are reserved positions; entries 133 to 200 are
// all blank.
constexpr std::array<std::string_view, 132> kParameterNames = {
    "NNP",    "NEL",    "NBEAM",  "NSPRNG", "NSHELL", "NDAMEL", "NDEL",   "NIMPG",  "NMA",    "DENTSW",
    "NGE",    "NLDCS",  "NLC",    "NTRANS", "NROT",   "NECC",   "NLDP",   "NCEQ",   "NMMCEQ", "NTOTBR",
    "NOLGRP", "NOLBRA", "NSURNP", "NLOADS", "NCNODS", "NLCOMB", "NEQ",    "NTK",    "NBW",    "NSHSIZ",
    "MXELNP", "MXLDCS", "MX2DEL", "MXNPEL", "MXELIE", "MXMAPR", "MXGEPR", "MXELRE", "MXELRX", "MXSTEP",
    "MXLSPC", "MXGLPR", "MXLDPR", "MXHIPR", "MXFARR", "MXLDS",  "MXCNDS", "MXLCMB", "MXLDCX", "LSTSTO",
    "NTRAN1", "NLDCS1", "NTEMP1", "MXHAPR", "NLC1",   "MXWLPR", "NEWFRA", "NFRACT", "NEWSTR", "NJOINT",
    "NJNTNP", "MXELHI", "NWMNPC", "NQUAD",  "NSHIP",  "MXRSCP", "NSHPCH", "MXARPR", "MXNAMS", "MXZYB",
    "MXEIG",  "MXTPEL", "NEIG",   "MXTHPR", "MXDPPR", "MXSTA1", "MXSTA2", "MXSTA3", "IHJHAN", "ISOLVR",
    "NWSOL",  "NSTDIM", "LCSTAT", "LCDYNA", "NWEVEC", "NWESEL", "INCRST", "INCRES", "INCPRI", "MXUTIL",
    "ITMAX",  "ITER",   "IEPSIT", "NSHL3",  "NSHL4",  "MXTHST", "NEWLTY", "NLOHST", "NTHIST", "NMOVNP",
    "NPOLY",  "NPART",  "MXVXPR", "IUNFC",  "IWINDW", "",       "",       "",       "",       "MXSTRU",
    "NELRES", "NNPRES", "",       "",       "",       "INPUFO", "NELZON", "NNPZON", "IADDEX", "NSOLI8",
    "NSCHAR", "NQUAD8", "NTRI6",  "NDAMP",  "NNPMAS", "NTHERM", "NELLOA", "NNPLOA", "NEL70",  "NNOD70",
    "LENS70", "NAMD",
};

// The registry's unit when it can take a text record: the console or an
// open text file. Any other unit (0 or below, a unit without a file, the
// result file itself) gives the console.
std::int32_t registry_unit(Words registry) {
  const std::int32_t unit = registry.get(kRegistryUnit);
  return unit > 0 && platform::is_text_unit(unit) ? unit : platform::kConsole;
}

void report_illegal(std::int32_t unit, std::string_view identifier) {
  catalogue::write_message(unit, catalogue::Message::kIllegalIdentifier, identifier);
}

void report_missing(std::string_view name, std::int32_t iout, std::int32_t& ierr) {
  catalogue::write_message(iout, catalogue::Message::kParameterNotFound, name);
  ierr -= 1;
}

// The registry view inside MSTRU, or an empty view when its offset, header
// or identifier pairs do not lie inside MSTRU.
Words registry_of(Words mstru) {
  if (mstru.size < 2) return Words{};
  const std::int64_t offset = mstru.get(2);
  if (offset < 0 || offset + kRegistryHeader > mstru.size) return Words{};
  const Words registry = mstru.from(offset + 1);
  const std::int64_t identifiers = std::max(registry.get(kRegistryCount), 0);
  if (kRegistryHeader + 2 * identifiers > registry.size) return Words{};
  return registry;
}

}  // namespace

std::int32_t catalogue::parameter_position(std::string_view name) {
  const std::string wanted = utilities::blank_padded(name, kParameterChars);
  for (std::size_t k = 0; k < std::size_t{kParameterEntries}; ++k) {
    const std::string_view entry = k < kParameterNames.size() ? kParameterNames[k] : std::string_view{};
    if (utilities::blank_padded(entry, kParameterChars) == wanted) return static_cast<std::int32_t>(k + 1);
  }
  return 0;
}

std::string_view catalogue::parameter_name(std::int32_t k) {
  if (k < 1 || k > static_cast<std::int32_t>(kParameterNames.size())) return {};
  return kParameterNames[static_cast<std::size_t>(k - 1)];
}

std::int32_t IDXIST(Words registry, std::string_view name) {
  if (registry.size < kRegistryHeader) return 0;
  const std::int32_t n = USDLEN(name);
  const std::size_t f = std::min(name.find_first_not_of(' '), name.size());
  const std::string_view identifier =
      n > 0 ? name.substr(f, static_cast<std::size_t>(n) - f) : std::string_view{};
  // Leading blanks count towards the limit of 8.
  if (n == 0 || static_cast<std::size_t>(n) > dms::kMaxNameLength) {
    report_illegal(registry_unit(registry), identifier);
    return 0;
  }
  std::int32_t nam1 = 0;
  std::int32_t nam2 = 0;
  const bool fold = registry.get(kRegistryCase) == 1;
  if (dms::code_name(identifier, fold, nam1, nam2) != dms::NameCode::Coded) {
    report_illegal(registry_unit(registry), identifier);
    return 0;
  }
  const std::int32_t identifiers = registry.get(kRegistryCount);
  for (std::int32_t k = 1; k <= identifiers; ++k) {
    if (kRegistryHeader + 2 * std::int64_t{k} > registry.size) break;
    if (registry.get(registry_name_word(k)) == nam1 && registry.get(registry_name_word(k) + 1) == nam2) return k;
  }
  return 0;
}

std::int32_t GTSTRU(Words mstru, std::string_view name, std::int32_t iout, std::int32_t& ierr) {
  if (mstru.size < 1) {
    report_missing(name, iout, ierr);
    return 0;
  }
  std::int64_t k = 0;
  bool report = false;
  if (mstru.get(1) < 0) {
    const Words registry = registry_of(mstru);
    if (registry.size == 0) {
      report_missing(name, iout, ierr);
      return 0;
    }
    k = IDXIST(registry, name);
    report = registry.get(kRegistryQuiet) == 0;
  } else {
    // A name outside the table is not reported in the fixed layout.
    k = catalogue::parameter_position(name);
  }
  if (k > 0) {
    if (k <= mstru.size) return mstru.get(k);
    // A value that MSTRU does not hold is missing, whatever the quiet switch.
    report = true;
  }
  if (report) report_missing(name, iout, ierr);
  return 0;
}

}  // namespace vinta
