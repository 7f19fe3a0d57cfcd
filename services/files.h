// Whole-file access to the file system. Paths are Text with backslashes between folder
// names; they are decoded first and only then turned into the platform's own paths.
#pragma once

#include <string>

#include "services/text.h"

namespace taotu {

// The platform path for a Text path: decoded to UTF-8, each backslash made a slash.
std::string nativePath(const Text& path);

// True when an entry (file or folder) matches; `*` and `?` are wildcards in the last element.
bool fileExists(const Text& path);
// Whether fileExists, given a folder and `pattern` as the last element, would take an entry
// called `name` for a match.
bool nameMatches(const Text& pattern, const Text& name);
// Makes one folder; the parent must exist. False when anything is in the way.
bool createDirectory(const Text& path);
// The whole file, or empty Bytes on any failure.
Bytes readFile(const Text& path);
// The same, and empty as well when the file holds more than maxBytes.
Bytes readFile(const Text& path, size_t maxBytes);
// Writes a temporary file beside the final name and renames it over that name when every
// byte is on disk, so a cut-off write never leaves a short file under the final name.
bool writeFile(const Text& path, const Bytes& data);
// The process's current folder, without a trailing separator except for the root.
Text currentDirectory();

}  // namespace taotu
