// A picture's body written to disk as it arrives, so that no body is held in memory: a
// temporary file in the folder the picture goes to, given its final name only when whole and
// removed when it is not.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "services/text.h"

namespace taotu {

class BodyFile {
 public:
  // A new temporary file in the folder (a Text path); null when none can be made there.
  static std::shared_ptr<BodyFile> create(const Text& folder);
  ~BodyFile();
  BodyFile(const BodyFile&) = delete;
  BodyFile& operator=(const BodyFile&) = delete;

  // False when the disk refused the bytes, errno saying why.
  bool append(const char* data, size_t size);
  size_t size() const { return size_; }
  // Puts the whole body under the path, never over an entry already there: the first time by
  // giving the temporary file that name, after that by copying it. False when nothing was put,
  // errno saying why.
  bool storeAt(const Text& path);

 private:
  BodyFile(int fd, std::string temporary) : fd_(fd), temporary_(std::move(temporary)) {}
  int fd_;
  std::string temporary_;  // empty once the file has its final name
  size_t size_ = 0;
};

}  // namespace taotu
