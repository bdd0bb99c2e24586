// The library's current context.
#include "raflib/support/context.h"

namespace vinta::raf {

CurrentContext& context() {
  static CurrentContext current;
  return current;
}

}  // namespace vinta::raf
