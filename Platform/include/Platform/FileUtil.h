// Replacing a file safely: the new contents go to a temporary file in the same folder,
// which is flushed, checked and then renamed over the old file. On any failure the old
// file stays as it was and the temporary file is removed.
//
// The new file keeps the old one's mode (a new file is made 0644). A file that is
// read-only for its owner is refused and left as it is, whoever runs. Temporary files of
// the same file that an earlier process left behind, when it ended before its rename, are
// removed on the next replacement.
#pragma once

#include <cstddef>

namespace plat {

bool ReplaceFileContents(const char* systemPath, const void* data, size_t size);

}  // namespace plat
