// The catalogue of a result file as a read-only inventory: the writer's
// catalogue (file arrays 101 to 103) read through an inspection of the file
// (raflib/inquiry.h) rather than into the work array, and the structure
// parameters and title lines read from the arrays it names.
//
// Nothing is loaded whole: arrays are read in bounded chunks, and every count
// taken from the file is checked against the array that holds it. Like the
// inspection, the inventory keeps its state in the objects its caller owns.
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
  NotIntegers,      // the array must hold integers; value: its data type
  NotReals,         // the array must hold reals; value: its data type
  NoModes,          // NEIG is 0 or negative
  NegativeNodes,    // value: NNP
  TooFewForModes,   // value: the catalogued count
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
void read_inventory(raf::Inspection& file, Inventory& inventory, InventoryFailure& failure);

// The record of that name, nullptr when there is none.
const Listed* find_listed(const Inventory& inventory, std::string_view name);

// The file array number of a listed array for a step (0: its place in the
// static block), 0 when it has none.
std::int64_t file_array_of(const Inventory& inventory, const Listed& array, std::int32_t step);

// The file arrays of a listed array, one at a time: its place in the static
// block, then its place in each step block from step 1 on, as long as that
// file array is allocated and its number is a new one (with NP = NR = 0
// every step would name the same array: it is listed once). However many
// arrays the directory holds, a walk keeps only these few numbers.
struct FileArrayWalk {
  bool static_done = false;
  std::int32_t step = 0;       // the last step listed, 0 before the first
  std::int64_t last = 0;       // its file array number
  bool done = false;
};
// The next file array (its number, and its step: 0 for the static place);
// false when there is none left.
bool next_file_array(raf::Inspection& file, const Inventory& inventory, const Listed& array, FileArrayWalk& walk,
                     std::int64_t& number, std::int32_t& step);

// The steps a listed array is stored for: its static place, and steps 1 to
// last_step of the step blocks (0 when none).
struct StoredSteps {
  bool static_place = false;
  bool step_blocks = false;    // the category has a place in every step block
  std::int32_t last_step = 0;
};
StoredSteps stored_steps(raf::Inspection& file, const Inventory& inventory, const Listed& array);
// Whether an array stored so holds the step asked for. A step array stored
// for no step at all is left to the lookup, which names that damage.
bool step_allowed(const StoredSteps& steps, std::int32_t step);
// The steps it is stored for, as a refusal names them ("DISPL is stored
// for steps 1 to 3", "MSTRU is not stored by step": step 1 alone).
std::string steps_text(const Listed& array, const StoredSteps& steps);

// The listed array that file array `number` holds, and its step (0 for the
// static place of an array that also has step places, 1 for an array of the
// static block only); nullptr when no listed array lives there.
const Listed* listed_at(const Inventory& inventory, std::int64_t number, std::int32_t& step);

// The file array of a listed array for a step, checked against its record:
// the entry must be allocated with the record's data type (RE arrays are
// single precision on file) and the catalogued count must lie between the
// entry's current and allocated elements.
void locate_listed(raf::Inspection& file, const Inventory& inventory, const Listed& array, std::int32_t step,
                   raf::Entry& entry, InventoryFailure& failure);

// A cursor over `count` elements of a listed array for a step, read as
// `reading` asks: locate_listed, then raf::open_cursor, so that a wrong data
// type, a count the file cannot hold and a read-locked file are all refused
// before any element is read.
bool open_listed(raf::Inspection& file, const Inventory& inventory, const Listed& array, std::int32_t step,
                 std::int64_t count, raf::Reading reading, raf::Cursor& cursor, InventoryFailure& failure);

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
void read_parameters(raf::Inspection& file, const Inventory& inventory, Parameters& parameters,
                     InventoryFailure& failure);
// The value of a parameter, 0 when it is not set.
std::int32_t parameter_value(const Parameters& parameters, std::string_view name);

// Every title line of ICTEXT, without trailing blanks; empty when the file
// has no ICTEXT.
void read_title(raf::Inspection& file, const Inventory& inventory, std::vector<std::string>& lines,
                InventoryFailure& failure);

}  // namespace vinta::catalogue
