// Booking and release of named arrays: storage in the work array through
// DMS, and the array's catalogue record in KEYRAF.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/words.h"

namespace vinta {

// Books `count` elements of the named array: checks the request against what
// DMS knows of the name, defines and places the array, and fills or updates
// its catalogue record. pointer: the array's pointer (IW position for one-word
// elements, RW position for two-word elements). category: 4 characters,
// type: 2 characters. The count is 64-bit because it may be a product of
// counts from a result file.
void ARBOOK(Words iw, std::string_view name, std::int32_t& pointer, std::int64_t count, std::string_view category,
            std::string_view type, std::int32_t iout, std::int32_t& ierr);

// Fills record `number` (words R(number-1)+1 to R*number of keyraf) of a newly
// booked array; the sequence numbers come from NUMRAF words 1 to 3.
void ARINFO(Words keyraf, std::int32_t number, std::string_view category, std::string_view type,
            std::int32_t count, std::int32_t words_per_element, std::int32_t record_length, Words numraf,
            std::int32_t pointer, std::int32_t iout, std::int32_t& ierr);

// Updates the record of an array that has one; sequence numbers stay.
void ARUPDA(Words keyraf, std::int32_t number, std::string_view category, std::string_view type,
            std::int32_t count, std::int32_t words_per_element, std::int32_t record_length, std::int32_t pointer,
            std::int32_t iout, std::int32_t& ierr);

// Sets every word of the array's storage to 0.
void ARZERO(Words iw, std::string_view name, std::int32_t iout, std::int32_t& ierr);

// Gives the array's storage back; option "CLEAN" clears it first, "NOCLEAN"
// does not.
void ARFREE(Words iw, std::string_view name, std::string_view option, std::int32_t iout, std::int32_t& ierr);

// The DMS array number of the name, 0 when no array has it.
void ARNUMB(Words iw, std::string_view name, std::int32_t& number, std::int32_t iout, std::int32_t& ierr);

}  // namespace vinta
