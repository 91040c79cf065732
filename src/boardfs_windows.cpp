/*
 * Reports a missing directory as a Win32 code.
 */
#include <windows.h>

#include "boardfs.h"

namespace quendril::errors {

// A missing file has its own, ERROR_FILE_NOT_FOUND.
int PathNotFound() { return ERROR_PATH_NOT_FOUND; }

}  // namespace quendril::errors
