#pragma once
// Replacing a file whole: written beside it under a temporary name, then renamed
// over it, so readers see the old file or the new one and never a part.
#include <string>
#include <string_view>

namespace iplug {

// Writes bytes to ".NAME.XXXXXX" in path's folder, syncs it and renames it over
// path. A link at path is replaced, never followed. While writing it holds a
// shared lock on the folder, which keeps removeLeftoverTemporaries away. False,
// with errno from the failing step and path untouched, when any step fails.
bool replaceFile(const std::string& path, std::string_view bytes);

// Removes the ".NAME.XXXXXX" files a replaceFile cut short (by a kill or a
// crash) left in folder. Nothing is removed while any process holds the
// folder's shared lock: that write may still be going on. Returns the number removed.
int removeLeftoverTemporaries(const std::string& folder, const std::string& name);

}  // namespace iplug
