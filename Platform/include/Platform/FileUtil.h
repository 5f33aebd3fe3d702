// Replacing a file safely: the new contents go to a temporary file in the same folder,
// which is flushed, checked and then renamed over the old file. On any failure the old
// file stays as it was and the temporary file is removed. The new file keeps the old one's
// mode (a new one is 0644); a file that its owner may not write is not replaced, as opening
// it for writing would fail. Temporary files of this file that an earlier replacement left
// behind (its process was killed before the rename) are removed.
#pragma once

#include <cstddef>

namespace plat {

bool ReplaceFileContents(const char* systemPath, const void* data, size_t size);

}  // namespace plat
