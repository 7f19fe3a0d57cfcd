/*
 * Keeps the archive's keys in memory, loaded from a file of newline-ended lines, and appends each
 * new key to that file under the mutex, syncing the data line by line. The constructor opens the
 * file for appending, cuts off a torn last line and loads the keys; readOnly loads the keys
 * without keeping a descriptor. Both paths use readAll and readKeys.
 */
#include "services/download_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "services/files.h"

namespace taotu {
namespace {

// The folder's own entry on the disk, so that a file just made survives a power cut.
void syncFolderOf(const std::string& path) {
  // A path with no slash lies in the current folder; one whose only slash is the first character
  // lies in the root.
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  // If the folder cannot be opened, the sync is skipped and the file stays as made.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool readAll(int fd, std::string& content) {
  char buffer[65536];
  // pread takes an explicit offset starting at 0, so the read does not depend on the descriptor's
  // file position.
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    content.append(buffer, static_cast<size_t>(got));
    at += got;
  }
}

void readKeys(const std::string& content, std::unordered_set<std::string>& keys) {
  for (size_t at = 0; at < content.size();) {
    const size_t end = content.find('\n', at);
    if (end == std::string::npos) break;  // a torn last line
    std::string line = content.substr(at, end - at);
    // A CR before the LF is dropped, so CRLF lines give the same keys; empty lines are skipped.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) keys.insert(std::move(line));
    at = end + 1;
  }
}

}  // namespace

std::unique_ptr<DownloadArchive> DownloadArchive::readOnly(const Text& path) {
  auto archive = std::make_unique<DownloadArchive>();
  const int fd = ::open(nativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
  std::string content;
  struct stat info {};
  // Only a regular file that is read whole yields keys. A missing file gives an empty read-only
  // archive. Any other failure leaves readOnly_ false with fd_ -1, so isOpen reports false and
  // record returns false.
  if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && readAll(fd, content)) {
    readKeys(content, archive->keys_);
    archive->readOnly_ = true;
  } else if (fd < 0 && errno == ENOENT) {
    archive->readOnly_ = true;
  }
  if (fd >= 0) ::close(fd);
  return archive;
}

DownloadArchive::DownloadArchive(const Text& path) {
  const std::string native = nativePath(path);
  struct stat before {};
  // Checked before the open that may create the file, so only a newly made file leads to the
  // folder sync.
  const bool existed = ::stat(native.c_str(), &before) == 0;
  fd_ = ::open(native.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd_ < 0) return;
  struct stat info {};
  std::string content;
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) || !readAll(fd_, content)) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  // whole is the length up to and including the last newline. For "a\nb" it is 2, so the torn "b"
  // is cut off; with no newline at all, everything is cut.
  const size_t whole = content.rfind('\n') == std::string::npos ? 0 : content.rfind('\n') + 1;
  if (whole < content.size() && ::ftruncate(fd_, static_cast<off_t>(whole)) != 0) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  readKeys(content, keys_);
  if (!existed) syncFolderOf(native);
}

DownloadArchive::~DownloadArchive() {
  if (fd_ >= 0) ::close(fd_);
}

bool DownloadArchive::holds(const Text& key) const {
  std::lock_guard lock(mutex_);
  return keys_.contains(key);
}

size_t DownloadArchive::size() const {
  std::lock_guard lock(mutex_);
  return keys_.size();
}

bool DownloadArchive::record(const Text& key) {
  if (key.empty() || key.find_first_of("\r\n") != Text::npos) return false;
  std::lock_guard lock(mutex_);
  // A key already held returns true without a second write; in read-only mode a key is kept in
  // memory only.
  if (!keys_.insert(key).second || readOnly_) return true;
  if (fd_ < 0) return false;
  // One write of the whole line: appended at once, never interleaved with another writer's.
  const std::string line = key + "\n";
  // record returns true only once the line is written and fdatasync succeeds; either failing gives
  // false.
  return writeAll(fd_, line.data(), line.size()) && ::fdatasync(fd_) == 0;
}

}  // namespace taotu
