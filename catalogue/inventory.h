// The catalogue of a result file as a read-only inventory: the writer's
// catalogue (file arrays 101 to 103) read through an inspection of the file
// (raflib/inquiry.h) rather than into the work array, and the structure
// parameters and title lines read from the arrays it names.
//
// Nothing is loaded whole: arrays are read in bounded chunks, and every count
// taken from the file is checked against the array that holds it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "raflib/inquiry.h"

namespace vinta::catalogue {

// What is wrong with a file's catalogue or with an array it names.
enum class Fault {
  None = 0,
  File,             // see InventoryFailure::file
  BadHeader,        // file array 101 is not 20 or more integers; value: its length
  BadBase,          // value: NUMRAF word 10
  BadRecordLength,  // value: L
  BadHighest,       // value: N
  BadBlockSizes,    // NS, NP or NR negative; value: the first negative one
  ShortRecords,     // file array 102 holds fewer than L x N integers; value: its length
  ShortNames,       // file array 103 holds fewer than 2 x N integers; value: its length
  NoCatalogue,      // the file has no catalogue (no file array 101)
  UnknownName,      // name: the array asked for
  NotStored,        // the array has no file array for the step; value: the step
  TypeMismatch,     // value: the file array's data type
  CountMismatch,    // value: the catalogued element count
  BadRegistry,      // MSTRU's registry does not lie inside MSTRU; value: its offset
  BadTitle,         // ICTEXT's header does not fit ICTEXT; value: the row length
};

struct InventoryFailure {
  Fault fault = Fault::None;
  raf::Failure file;     // for Fault::File
  std::int64_t value = 0;
  std::string name;      // array concerned, empty when none
};

// One line naming what is wrong.
std::string inventory_text(const InventoryFailure& failure);

// One catalogue record of the writer, with its name decoded.
struct Listed {
  std::int32_t writer_number = 0;
  std::string name;       // "?" followed by the two codes when they are no name
  std::int32_t type_code = 0;
  std::int32_t words_per_element = 0;
  std::int32_t count = 0;
  std::int32_t category = 0;
  std::int32_t q1 = 0, q2 = 0, q3 = 0;
  std::int32_t real_flag = 0;
};

struct Inventory {
  bool present = false;  // the file has file array 101
  std::int32_t ns = 0, np = 0, nr = 0;
  std::int32_t record_length = 0, highest = 0, base = 0;
  std::vector<Listed> arrays;  // records whose type word is not 0, by writer number
};

// Reads the writer's catalogue. A file without array 101 gives an empty
// inventory (present false) and no failure.
void ARINVT(raf::Inspection& file, Inventory& inventory, InventoryFailure& failure);

// The record of that name, nullptr when there is none.
const Listed* find_listed(const Inventory& inventory, std::string_view name);

// The file array numbers of a listed array: its number in the static block,
// or one per step block from step 1 on, as long as the step's file array is
// allocated.
std::vector<std::int64_t> listed_numbers(raf::Inspection& file, const Inventory& inventory, const Listed& array);

// The file array of a listed array for a step, checked against its record:
// the entry must be allocated with the record's data type (RE arrays are
// single precision on file) and the catalogued count must lie between the
// entry's current and allocated elements. count: the catalogued count.
void ARINOP(raf::Inspection& file, const Inventory& inventory, const Listed& array, std::int32_t step,
            raf::Entry& entry, InventoryFailure& failure);

// The structure parameters that are set, from MSTRU: in the fixed layout the
// named positions whose value is not 0, in the registry layout every
// registered identifier.
struct Parameter {
  std::string name;
  std::int32_t value = 0;
};
struct Parameters {
  bool found = false;     // the file has MSTRU
  bool registry = false;
  std::vector<Parameter> values;
};
void ARINPA(raf::Inspection& file, const Inventory& inventory, Parameters& parameters, InventoryFailure& failure);
// The value of a parameter, 0 when it is not set.
std::int32_t parameter_value(const Parameters& parameters, std::string_view name);

// Every title line of ICTEXT, without trailing blanks; empty when the file
// has no ICTEXT.
void ARINTI(raf::Inspection& file, const Inventory& inventory, std::vector<std::string>& lines,
            InventoryFailure& failure);

}  // namespace vinta::catalogue
