// The program runs on the system's own primitives; its test builds link a
// file of their own in place of this one, which wraps them.
#include "platform.h"

namespace quendril {

Platform& System() { return NativeSystem(); }

}  // namespace quendril
