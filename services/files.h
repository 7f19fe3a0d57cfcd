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
// The plain file called `name` directly in the folder, through no symbolic link (neither the
// folder's last element nor the file may be one) and never anything the name leads to
// elsewhere ("..", a path); empty Bytes on any failure or beyond maxBytes.
Bytes readPlainFileIn(const Text& folder, const Text& name, size_t maxBytes);
// Writes a temporary file beside the final name and renames it over that name when every
// byte is on disk, so a cut-off write never leaves a short file under the final name. On
// failure errno says why.
bool writeFile(const Text& path, const Bytes& data);

// A file being written under a temporary name (".taotu-" and 16 hex digits) in the folder
// of its final name. It is locked (flock) as long as it is open, so that removeLeftovers
// tells it from one a killed run left; the lock goes with the process.
struct TemporaryFile {
  int fd = -1;  // open for writing; below 0 when none could be made
  std::string nativePath;
};
// A new temporary file in the folder (a Text path).
TemporaryFile openTemporaryFile(const Text& folder);
// The same in a folder given as a platform path.
TemporaryFile openTemporaryFileIn(const std::string& nativeFolder);
// Writes every byte to the open file; false on a write error, errno saying which.
bool writeAll(int fd, const char* data, size_t size);

// Why the file system refused a write, from the errno of the call that failed: a full disk
// (ENOSPC, EDQUOT), a folder the user may not write (EACCES, EPERM) or a read-only one (EROFS)
// are the user's to mend, and no later write of the job would fare better.
enum class DiskError { None, NoSpace, Denied, ReadOnly, Other };
DiskError diskErrorOf(int error);
// The few words a picture's failure is told with: "no space", "cannot write: permission
// denied", "cannot write: read-only", "cannot write".
std::string diskErrorReason(DiskError error);
// The tests' stand-in for a disk that fills up: after `bytes` more bytes, every writeAll
// fails with ENOSPC, as a full disk fails it; a negative count lifts the limit.
void limitDiskSpace(long long bytes);
// Renames it to `path`, in the same folder, and closes it; removes it when that fails.
bool keepTemporaryFile(TemporaryFile& file, const Text& path);
// Closes and removes it.
void discardTemporaryFile(TemporaryFile& file);
// Removes from the folder the temporary files that no open TemporaryFile holds: those a run
// left when it was killed while writing. Nothing else: only plain files of that name, and on
// a file system that takes no lock only those untouched for more than a day.
void removeLeftovers(const Text& folder);
// A name the file system takes: every control character (below 0x20, and 0x7F) made "_",
// and a name longer than 255 bytes once decoded shortened by whole characters, keeping its
// extension (from the last ".", when that is at most 16 bytes).
Text safeFileName(const Text& name);
// The process's current folder, without a trailing separator except for the root.
Text currentDirectory();

}  // namespace taotu
