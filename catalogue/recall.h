// Recall of a whole category of arrays from the result file. ARRECL is in
// catalogue.h.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/words.h"

namespace vinta {

// What the recall needs of an array's catalogue record.
struct ArrayKeys {
  std::int64_t file_number = 0;  // RAFLIB array number for the step; 0: none
  std::int32_t type = 0;         // record words 1 to 8
  std::int32_t words_per_element = 0;
  std::int32_t count = 0;
  std::int32_t category = 0;
  std::int32_t q1 = 0;
  std::int32_t q2 = 0;
  std::int32_t q3 = 0;
  std::int32_t real_flag = 0;
  std::string_view category_key;  // "????" for a code outside the table
  std::string_view type_key;      // "??" for a code outside the table
};

// The keys of the named array's catalogue record for `step`.
void ARKEYS(Words iw, std::string_view name, std::int32_t step, ArrayKeys& keys, std::int32_t iout,
            std::int32_t& ierr);

namespace catalogue {
// The category codes an instruction of ARRECL recalls, 0 after the last
// (all 0 for an unknown instruction).
std::array<std::int32_t, 3> recall_categories(std::string_view instruction);
}  // namespace catalogue

}  // namespace vinta
