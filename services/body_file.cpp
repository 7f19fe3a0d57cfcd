#include "services/body_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "services/files.h"

namespace taotu {
namespace {

// A new locked temporary file in the folder, of the pattern every temporary file the program
// writes has, so that a later run removes it only once no job holds it. -1 on failure.
int openTemporary(const std::string& folder, std::string& path) {
  const TemporaryFile file = openTemporaryFileIn(folder);
  path = file.nativePath;
  return file.fd;
}

std::string folderOf(const std::string& native) {
  const size_t slash = native.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
}

// Gives the file the name unless an entry has it: a hard link refuses to replace one. A file
// system without hard links renames, as whole-file writes do.
bool giveName(const std::string& temporary, const std::string& native) {
  if (link(temporary.c_str(), native.c_str()) == 0) {
    unlink(temporary.c_str());
    return true;
  }
  if (errno == EEXIST || errno == EXDEV) return false;
  struct stat info;
  return lstat(native.c_str(), &info) != 0 && rename(temporary.c_str(), native.c_str()) == 0;
}

}  // namespace

std::shared_ptr<BodyFile> BodyFile::create(const Text& folder) {
  std::string native = nativePath(folder);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  if (native.empty()) return nullptr;
  std::string temporary;
  const int fd = openTemporary(native, temporary);
  if (fd < 0) return nullptr;
  return std::shared_ptr<BodyFile>(new BodyFile(fd, std::move(temporary)));
}

BodyFile::~BodyFile() {
  close(fd_);
  if (!temporary_.empty()) unlink(temporary_.c_str());
}

bool BodyFile::append(const char* data, size_t size) {
  if (!writeAll(fd_, data, size)) return false;
  size_ += size;
  return true;
}

bool BodyFile::storeAt(const Text& path) {
  const std::string native = nativePath(path);
  struct stat info;
  if (native.empty() || native.back() == '/' || lstat(native.c_str(), &info) == 0) return false;
  if (!temporary_.empty() && giveName(temporary_, native)) {
    temporary_.clear();
    return true;
  }
  // Already named once, or in another file system: a copy, written beside its name first.
  std::string copy;
  const int out = openTemporary(folderOf(native), copy);
  if (out < 0) return false;
  bool ok = true;
  char buffer[65536];
  for (off_t at = 0; ok && static_cast<size_t>(at) < size_;) {
    const ssize_t got = pread(fd_, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    ok = got > 0 && writeAll(out, buffer, static_cast<size_t>(got));
    at += got;
  }
  ok = close(out) == 0 && ok && giveName(copy, native);
  const int error = errno;
  if (!ok) unlink(copy.c_str());
  errno = error;
  return ok;
}

}  // namespace taotu
