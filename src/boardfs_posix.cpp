/*
 * Reports a missing directory as an errno value.
 */
#include <cerrno>

#include "boardfs.h"

namespace quendril::errors {

// ENOENT covers a missing file too.
int PathNotFound() { return ENOENT; }

}  // namespace quendril::errors
