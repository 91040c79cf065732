// What the reading of stored board paths needs of the system beyond files.h.
#pragma once

namespace quendril::errors {

// The system's number for a path whose directory is not there, as DOS
// reports a stored path that leads nowhere.
int PathNotFound();

}  // namespace quendril::errors
