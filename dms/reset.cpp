#include "dms/reset.h"

#include "dms/opener.h"

namespace vinta::dms {

void reset_state() { reset_opener(); }

}  // namespace vinta::dms
