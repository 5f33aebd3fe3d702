// Replacing a file safely: the new contents go to a temporary file in the same folder,
// which is flushed, checked and then renamed over the old file. On any failure the old
// file stays as it was and the temporary file is removed.
#pragma once

#include <cstddef>

namespace plat {

bool ReplaceFileContents(const char* systemPath, const void* data, size_t size);

}  // namespace plat
