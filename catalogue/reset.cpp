/*
 * Hands the reset of the catalogue's state on to reset_recall.
 */
#include "catalogue/reset.h"

#include "catalogue/recall.h"

namespace vinta::catalogue {

void reset_state() { reset_recall(); }

}  // namespace vinta::catalogue
