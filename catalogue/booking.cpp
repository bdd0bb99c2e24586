#include "catalogue/booking.h"

#include <array>
#include <limits>
#include <string>

#include "catalogue/model.h"
#include "dms/dms.h"
#include "utilities/text.h"
#include "utilities/vectors.h"
#include "platform/units.h"

namespace vinta {

using namespace catalogue;

namespace {

constexpr std::string_view kBook = "ARBOOK";

// ARBOOK's messages by number; the detail is followed by the name as passed.
enum BookingFailure { kBooked = 0, kNoNames = 1, kNewType = 2, kNewLength = 3, kDmsFailure = 4, kNoSpace = 5 };
constexpr std::array<std::string_view, 6> kBookingDetails = {
    "",
    "DMS not prepared for Name Option  \nOccured during booking of: ",
    "Re-allocatng with new data-type for array: ",
    "Re-allocatng with new lengthfor array: ",
    "",
    "Insufficient space for array ",
};

// DMS modes of names with explicit numbering, without and with
// secondary-storage columns.
constexpr std::int32_t kExplicitNames = 2;
constexpr std::int32_t kExplicitNamesSecondary = 12;

bool dms_failed(Words iw) { return DMSSTA(iw) < 0; }

// The record words of `number`, or an empty view when the record does not
// lie inside KEYRAF.
Words record_words(Words keyraf, std::int32_t number, std::int32_t record_length) {
  if (number < 1 || record_length < kRecPointer) return Words{};
  const std::int64_t first = std::int64_t{record_length} * (number - 1) + 1;
  if (first - 1 + record_length > keyraf.size) return Words{};
  return keyraf.slice(first, record_length);
}

// The message of ARINFO and ARUPDA for an unknown key, or for a record
// outside KEYRAF (no detail line).
void write_record_failure(std::int32_t iout, std::string_view routine, std::string_view detail) {
  write_error_header(iout, routine);
  if (!detail.empty()) platform::write_record(iout, "      " + std::string(detail));
  platform::write_record(iout, "      LEAVING " + std::string(routine));
  for (int i = 0; i < 3; ++i) platform::write_record(iout, "");
}

// Checks the keys of ARINFO and ARUPDA and finds the record; false after
// the message has been written and the status lowered.
bool check_record(Words keyraf, std::int32_t number, std::string_view category, std::string_view type,
                  std::int32_t record_length, std::string_view routine, const CategoryKey*& cat,
                  const TypeKey*& typ, Words& record, std::int32_t iout, std::int32_t& ierr) {
  typ = find_type(type);
  if (typ == nullptr) {
    write_record_failure(iout, routine, "UNKNOWN ARRAY-TYPE:" + blank_padded(type, 2));
    ierr -= 1;
    return false;
  }
  cat = find_category(category);
  if (cat == nullptr) {
    write_record_failure(iout, routine, "UNKNOWN STORE-INFO:" + blank_padded(category, 4));
    ierr -= 1;
    return false;
  }
  record = record_words(keyraf, number, record_length);
  if (record.size == 0) {
    write_record_failure(iout, routine, {});
    ierr -= 1;
    return false;
  }
  return true;
}

// Words 1 to 4 and 8 of a record, and the pointer unless the key keeps none.
void describe(Words record, const CategoryKey& cat, const TypeKey& typ, std::int32_t count,
              std::int32_t words_per_element, std::int32_t pointer) {
  record.set(kRecType, typ.code);
  record.set(kRecWordsPerElement, words_per_element);
  record.set(kRecCount, count);
  record.set(kRecCategory, cat.code);
  record.set(kRecRealFlag, typ.real_flag);
  if (cat.keeps_pointer) record.set(kRecPointer, pointer);
}

BookingFailure book(Words iw, std::string_view name, std::int32_t& pointer, std::int64_t count,
                    std::string_view category, std::string_view type, std::int32_t iout) {
  // Named look-ups need the name block, so the mode is checked first.
  const std::int32_t mode = DMSMOD(iw);
  if (mode != kExplicitNames && mode != kExplicitNamesSecondary) return kNoNames;
  const Words numraf = array_words(iw, kNumrafName, DMSPTR(iw, kNumrafName, 0));
  const Words keyraf = array_words(iw, kKeyrafName, DMSPTR(iw, kKeyrafName, 0));

  // An unknown type key gets no element size; DMS then refuses the
  // definition, or the size check below fails for a booked array.
  const TypeKey* typ = find_type(type);
  const std::int32_t w = typ != nullptr ? typ->words_per_element : 0;
  if (numraf.size < kNumrafWords) return kDmsFailure;
  const std::int32_t record_length = numraf.get(kRecordLengthWord);

  const std::int32_t dimension = DMSINQ(iw, name, dms::kDimension);
  std::int32_t v = DMSINQ(iw, name, dms::kElementWords);
  const std::int32_t first = DMSINQ(iw, name, dms::kFirstWord);
  pointer = first;
  if (dimension == 0 && first <= 0 && v == kNeverBooked) v = 0;

  if (v > 0) {
    if (first > 0) {
      if (v != w) return kNewType;
      if (dimension != count) return kNewLength;
      pointer = DMSPTR(iw, name, 0);
      return dms_failed(iw) ? kDmsFailure : kBooked;
    }
    if (w > 0 && v != w) return kNewType;
  }

  const std::int64_t free_words = std::int64_t{DMSINF(iw, 5)} - DMSINF(iw, 4) + 1;
  if (count * w > free_words || count > std::numeric_limits<std::int32_t>::max()) return kNoSpace;
  const auto elements = static_cast<std::int32_t>(count);

  const std::int32_t number = DMSNUM(iw, name, 0);
  // A definition DMS refused gets no storage: the array stays as it was.
  const std::int32_t errors = DMSSTA(iw);
  DMSDEF(iw, name, number, elements, w, 0);
  if (DMSSTA(iw) != errors) return kDmsFailure;
  pointer = DMSPTR(iw, name, 0);
  if (dms_failed(iw)) return kDmsFailure;

  const Words record = record_words(keyraf, number, record_length);
  if (record.size == 0) return kDmsFailure;
  std::int32_t status = 0;
  if (record.get(kRecType) == 0 && v == 0) {
    if (const CategoryKey* cat = find_category(category)) {
      if (cat->counted_static) numraf.set(kStaticCount, numraf.get(kStaticCount) + 1);
      if (cat->counted_post) numraf.set(kPostCount, numraf.get(kPostCount) + 1);
      if (cat->counted_restart) numraf.set(kRestartCount, numraf.get(kRestartCount) + 1);
    }
    ARINFO(keyraf, number, category, type, elements, w, record_length, numraf, pointer, iout, status);
    if (status != 0) return kDmsFailure;
    // In clearing mode 1 new storage keeps whatever it held.
    if (DMSINF(iw, 3) == 0) {
      ARZERO(iw, name, iout, status);
      if (status != 0) return kDmsFailure;
    }
  } else {
    ARUPDA(keyraf, number, category, type, elements, w, record_length, pointer, iout, status);
    if (status != 0) return kDmsFailure;
  }
  return kBooked;
}

}  // namespace

void ARBOOK(Words iw, std::string_view name, std::int32_t& pointer, std::int64_t count, std::string_view category,
            std::string_view type, std::int32_t iout, std::int32_t& ierr) {
  MessageBuffer buffer;
  blank_message(buffer);
  const BookingFailure failure = book(iw, used_part(name), pointer, count, category, type, iout);
  if (failure != kBooked) {
    ierr -= 1;
    const std::string_view detail = kBookingDetails[failure];
    set_message(buffer, kBook, detail.empty() ? std::string() : std::string(detail) + std::string(name));
  }
  if (ierr < 0) ARMESS(iout, buffer);
}

void ARINFO(Words keyraf, std::int32_t number, std::string_view category, std::string_view type,
            std::int32_t count, std::int32_t words_per_element, std::int32_t record_length, Words numraf,
            std::int32_t pointer, std::int32_t iout, std::int32_t& ierr) {
  const CategoryKey* cat = nullptr;
  const TypeKey* typ = nullptr;
  Words record;
  if (!check_record(keyraf, number, category, type, record_length, "ARINFO", cat, typ, record, iout, ierr)) {
    return;
  }
  describe(record, *cat, *typ, count, words_per_element, pointer);
  if (cat->code != kSkip) {
    record.set(kRecQ1, numraf.get(kStaticCount));
    record.set(kRecQ2, numraf.get(kPostCount));
    record.set(kRecQ3, numraf.get(kRestartCount));
  }
}

void ARUPDA(Words keyraf, std::int32_t number, std::string_view category, std::string_view type,
            std::int32_t count, std::int32_t words_per_element, std::int32_t record_length, std::int32_t pointer,
            std::int32_t iout, std::int32_t& ierr) {
  const CategoryKey* cat = nullptr;
  const TypeKey* typ = nullptr;
  Words record;
  if (!check_record(keyraf, number, category, type, record_length, "ARUPDA", cat, typ, record, iout, ierr)) {
    return;
  }
  if (cat->code == kSkip) {
    describe(record, *cat, *typ, count, words_per_element, pointer);
    return;
  }
  // A catalogued array keeps its type, category and sequence numbers.
  record.set(kRecCount, count);
  record.set(kRecPointer, pointer);
}

void ARZERO(Words iw, std::string_view name, std::int32_t iout, std::int32_t& ierr) {
  const std::string_view used = used_part(name);
  DMSNUM(iw, used, 0);
  const std::int64_t dimension = DMSINQ(iw, used, dms::kDimension);
  const std::int64_t words = DMSINQ(iw, used, dms::kElementWords);
  const std::int64_t first = DMSINQ(iw, used, dms::kFirstWord);
  bool failed = dms_failed(iw);
  if (!failed && first > 0 && dimension > 0 && words > 0) {
    const std::int64_t total = dimension * words;
    if (first - 1 + total > iw.size) {
      failed = true;
    } else {
      IVFILL(iw.slice(first, total), dimension, words, 0);
      failed = dms_failed(iw);
    }
  }
  if (failed) {
    write_error_header(iout, "ARZERO");
    ierr -= 1;
  }
}

void ARFREE(Words iw, std::string_view name, std::string_view option, std::int32_t iout, std::int32_t& ierr) {
  constexpr std::string_view kFree = "ARFREE";
  // Messages only on a unit above the keyboard and console numbers.
  const std::int32_t unit = iout > 5 ? iout : 0;
  auto fail = [&](std::string_view detail) {
    write_error_header(unit, kFree);
    if (!detail.empty()) {
      platform::write_record(unit, "      " + std::string(detail) + std::string(name));
      platform::write_record(unit, "");
    }
    ierr -= 1;
  };

  const Words numraf = array_words(iw, kNumrafName, DMSPTR(iw, kNumrafName, 0));
  const Words keyraf = array_words(iw, kKeyrafName, DMSPTR(iw, kKeyrafName, 0));
  if (numraf.size < kNumrafWords) return fail({});
  const std::int32_t record_length = numraf.get(kRecordLengthWord);

  bool clean = false;
  if (option.substr(0, 5) == "CLEAN") {
    clean = true;
  } else if (option.substr(0, 7) != "NOCLEAN") {
    return fail("Illegal release message for array :");
  }

  const std::string_view used = used_part(name);
  const std::int32_t number = DMSNUM(iw, used, 0);
  if (dms_failed(iw)) return fail({});
  // A name without a number has no record; the release below reports it.
  const Words record = record_words(keyraf, number, record_length);

  if (clean) {
    std::int32_t status = 0;
    ARZERO(iw, name, iout, status);
    if (status != 0) return fail({});
  }
  if (record.size != 0 && record.get(kRecCategory) == kSkip) {
    if (record.get(kRecQ1) != 0 || record.get(kRecQ2) != 0 || record.get(kRecQ3) != 0) {
      return fail("Illegal raf - number for array :");
    }
    IVFILL(record, kRecordLength, 1, 0);
  }
  DMSREL(iw, used, 0);
  if (dms_failed(iw)) return fail({});
}

void ARNUMB(Words iw, std::string_view name, std::int32_t& number, std::int32_t iout, std::int32_t& ierr) {
  number = DMSNUM(iw, used_part(name), 0);
  if (dms_failed(iw)) {
    write_error_header(iout, "ARNUMB");
    ierr -= 1;
  }
}

}  // namespace vinta
