// Test hooks that make a chosen open, record transfer, write or close fail.
#pragma once

#include <cstdint>

namespace vinta::platform {

// OpenWritable refuses only the read-write open of an existing record file,
// as a file system does for a file its user may only read.
enum class FaultKind { Open, OpenWritable, Read, Write, Close };

// From now on, the operation of that kind on the unit fails with the error
// number. For Read and Write, `record` names the record that fails (a run
// moves the records before it, then fails); 0 means the first record of any
// transfer. For a text unit, Write makes its next flush fail. Faults stay
// until cleared.
void inject_fault(FaultKind kind, int unit, std::int64_t record, int error_number);
void clear_faults();

}  // namespace vinta::platform
