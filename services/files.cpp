#include "services/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <random>
#include <string_view>

#include "services/encoding.h"

namespace taotu {
namespace {

struct SplitPath {
  std::string folder;  // "." for a bare name, "/" for an entry of the root
  std::string name;
};

SplitPath splitNative(const std::string& native) {
  size_t slash = native.rfind('/');
  if (slash == std::string::npos) return {".", native};
  return {slash == 0 ? "/" : native.substr(0, slash), native.substr(slash + 1)};
}

// The length of the UTF-8 character at name[n] (1 for a stray byte), so that `?` stands
// for one character of a name, as it does on the window's side.
size_t charLength(const std::string& name, size_t n) {
  unsigned char b = static_cast<unsigned char>(name[n]);
  size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  return std::min(length, name.size() - n);
}

// `*` matches any run of characters, `?` exactly one; everything else, `[` included,
// matches itself. Case matters, as it does in Linux file names.
bool wildcardMatch(const std::string& pattern, const std::string& name) {
  size_t p = 0, n = 0;
  size_t starP = std::string::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n += charLength(name, n);
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (starP != std::string::npos) {
      p = starP + 1;
      n = starN += charLength(name, starN);
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool anyEntryMatches(const SplitPath& split) {
  DIR* dir = opendir(split.folder.c_str());
  if (!dir) return false;
  bool found = false;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (wildcardMatch(split.name, name)) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

constexpr std::string_view kTemporaryPrefix = ".taotu-";
constexpr time_t kDay = 24 * 60 * 60;

bool isTemporaryName(std::string_view name) {
  return name.size() == kTemporaryPrefix.size() + 16 && name.starts_with(kTemporaryPrefix) &&
         std::all_of(name.begin() + kTemporaryPrefix.size(), name.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

// A new name each time, open with O_EXCL: the file gets the permissions the user's umask
// allows, as mkstemp's owner-only files would not. The name starts with a dot and holds no
// extension, so it never takes the place of a picture's name, and it lives in the folder of
// the final name so the rename is atomic.
TemporaryFile openTemporaryFileIn(const std::string& folder) {
  thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 8; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    TemporaryFile file{-1, folder + "/" + std::string(kTemporaryPrefix) + suffix};
    file.fd = open(file.nativePath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file.fd < 0 && errno == EEXIST) continue;
    if (file.fd < 0) return {};
    // A run cleaning the folder may have taken the file between open and lock: then the
    // lock is its, or the name is gone, and another name is tried. A file system that takes
    // no lock leaves the file unlocked; removeLeftovers then goes by its age.
    struct stat opened, named;
    const bool taken = flock(file.fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (!taken && fstat(file.fd, &opened) == 0 && lstat(file.nativePath.c_str(), &named) == 0 &&
        sameFile(opened, named))
      return file;
    close(file.fd);
  }
  return {};
}

namespace {
std::atomic<long long> diskSpace{-1};  // limitDiskSpace's bytes left; below 0: no limit
}  // namespace

void limitDiskSpace(long long bytes) {
  diskSpace = bytes;
}

DiskError diskErrorOf(int error) {
  switch (error) {
    case 0:
      return DiskError::None;
    case ENOSPC:
    case EDQUOT:
      return DiskError::NoSpace;
    case EACCES:
    case EPERM:
      return DiskError::Denied;
    case EROFS:
      return DiskError::ReadOnly;
    default:
      return DiskError::Other;
  }
}

std::string diskErrorReason(DiskError error) {
  switch (error) {
    case DiskError::NoSpace:
      return "no space";
    case DiskError::Denied:
      return "cannot write: permission denied";
    case DiskError::ReadOnly:
      return "cannot write: read-only";
    case DiskError::None:
    case DiskError::Other:
      break;
  }
  return "cannot write";
}

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    long long left = diskSpace.load();
    while (left >= 0 && !diskSpace.compare_exchange_weak(
                            left, left - std::min<long long>(left, static_cast<long long>(size)))) {
    }
    if (left == 0) {
      errno = ENOSPC;
      return false;
    }
    const size_t chunk = left > 0 ? std::min(size, static_cast<size_t>(left)) : size;
    const ssize_t written = write(fd, data, chunk);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

std::string nativePath(const Text& path) {
  // Decoding comes first: the second byte of a GBK character can be 0x5C, a backslash.
  std::string native = textToUtf8(path);
  for (char& c : native)
    if (c == '\\') c = '/';
  return native;
}

bool fileExists(const Text& path) {
  std::string native = nativePath(path);
  if (native.empty() || native.back() == '/') return false;
  SplitPath split = splitNative(native);
  if (split.name.find_first_of("*?") != std::string::npos) return anyEntryMatches(split);
  struct stat info;
  return lstat(native.c_str(), &info) == 0;
}

bool nameMatches(const Text& pattern, const Text& name) {
  return wildcardMatch(textToUtf8(pattern), textToUtf8(name));
}

bool createDirectory(const Text& path) {
  std::string native = nativePath(path);
  return !native.empty() && mkdir(native.c_str(), 0777) == 0;
}

Bytes readFile(const Text& path) {
  return readFile(path, SIZE_MAX);
}

namespace {

// The open file whole, when it is a plain file of at most maxBytes; closes it.
Bytes readOpened(int fd, size_t maxBytes) {
  Bytes data;
  struct stat info;
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
            static_cast<uintmax_t>(info.st_size) <= maxBytes;
  if (ok) data.reserve(static_cast<size_t>(info.st_size));
  char buffer[65536];
  while (ok) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    // A file that grows while it is read is held to the bound as well.
    ok = static_cast<size_t>(got) <= maxBytes - data.size();
    if (ok) data.insert(data.end(), buffer, buffer + got);
  }
  close(fd);
  return ok ? data : Bytes{};
}

}  // namespace

Bytes readFile(const Text& path, size_t maxBytes) {
  std::string native = nativePath(path);
  if (native.empty()) return {};
  // O_NONBLOCK so that a named pipe under that name cannot hold the caller; it is refused
  // like every other entry that is not a plain file.
  int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  return readOpened(fd, maxBytes);
}

Bytes readPlainFileIn(const Text& folder, const Text& name, size_t maxBytes) {
  const std::string nativeFolder = nativePath(folder);
  const std::string nativeName = nativePath(name);
  if (nativeFolder.empty() || nativeName.empty() || nativeName == "." || nativeName == ".." ||
      nativeName.find('/') != std::string::npos)
    return {};
  const int dir = open(nativeFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return {};
  const int fd = openat(dir, nativeName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  close(dir);
  if (fd < 0) return {};
  return readOpened(fd, maxBytes);
}

bool writeFile(const Text& path, const Bytes& data) {
  std::string native = nativePath(path);
  if (native.empty() || native.back() == '/') return false;
  TemporaryFile file = openTemporaryFileIn(splitNative(native).folder);
  if (file.fd < 0) return false;
  if (!writeAll(file.fd, data.data(), data.size())) {
    const int error = errno;
    discardTemporaryFile(file);
    errno = error;
    return false;
  }
  return keepTemporaryFile(file, path);
}

TemporaryFile openTemporaryFile(const Text& folder) {
  const std::string native = nativePath(folder);
  return native.empty() ? TemporaryFile{} : openTemporaryFileIn(native);
}

bool keepTemporaryFile(TemporaryFile& file, const Text& path) {
  if (file.fd < 0) return false;
  const std::string native = nativePath(path);
  // A write error that only a close reports shows on closing a copy of the descriptor; the
  // lock stays until the rename is done.
  const int copy = dup(file.fd);
  bool ok = copy >= 0 && close(copy) == 0 && !native.empty() && native.back() != '/';
  ok = ok && rename(file.nativePath.c_str(), native.c_str()) == 0;
  const int error = errno;
  if (!ok) unlink(file.nativePath.c_str());
  close(file.fd);
  file.fd = -1;
  errno = error;
  return ok;
}

void discardTemporaryFile(TemporaryFile& file) {
  if (file.fd < 0) return;
  unlink(file.nativePath.c_str());
  close(file.fd);
  file.fd = -1;
}

void removeLeftovers(const Text& folder) {
  const std::string native = nativePath(folder);
  DIR* dir = native.empty() ? nullptr : opendir(native.c_str());
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    if (!isTemporaryName(entry->d_name)) continue;
    const std::string path = native + "/" + entry->d_name;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    // Held by no one: the lock is ours, and no writer can take the file while it is. Where
    // the file system takes no lock, a file untouched for a day is no running job's.
    struct stat opened, named;
    const bool ours = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
                      (flock(fd, LOCK_EX | LOCK_NB) == 0 ||
                       (errno != EWOULDBLOCK && time(nullptr) - opened.st_mtime > kDay));
    if (ours && lstat(path.c_str(), &named) == 0 && sameFile(opened, named)) unlink(path.c_str());
    close(fd);
  }
  closedir(dir);
}

Text safeFileName(const Text& name) {
  constexpr size_t kNameBytes = 255;  // what Linux file systems take, in UTF-8
  Text safe = name;
  for (char& c : safe)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  if (textToUtf8(safe).size() <= kNameBytes) return safe;
  // A "." is never part of a GBK character, so the extension starts where a character does.
  const size_t dot = safe.rfind('.');
  const Text extension = dot != Text::npos && safe.size() - dot <= 16 ? safe.substr(dot) : Text();
  const Text stem = safe.substr(0, safe.size() - extension.size());
  size_t bytes = textToUtf8(extension).size();
  size_t end = 0;
  while (end < stem.size()) {
    // One character: an ASCII byte, or a lead byte with one trail byte, or three after a
    // digit (GB18030's four-byte form).
    const bool wide = static_cast<unsigned char>(stem[end]) >= 0x80 && end + 1 < stem.size();
    const bool four = wide && stem[end + 1] >= '0' && stem[end + 1] <= '9' && end + 3 < stem.size();
    const size_t length = four ? 4 : wide ? 2 : 1;
    bytes += textToUtf8(stem.substr(end, length)).size();
    if (bytes > kNameBytes) break;
    end += length;
  }
  Text shortened = concatText(stem.substr(0, end), extension);
  // Bytes that do not decode may pair differently in the whole name: cut on until it fits.
  while (textToUtf8(shortened).size() > kNameBytes && end > 0)
    shortened = concatText(stem.substr(0, --end), extension);
  return shortened;
}

Text currentDirectory() {
  // Linux paths are routinely longer than the old 259-byte limit; getcwd's own limit is
  // the only one.
  std::string buffer(256, '\0');
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(buffer.find('\0'));
  if (buffer.empty() || buffer[0] != '/') return {};
  return utf8ToText(buffer);
}

}  // namespace taotu
