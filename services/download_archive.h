// A download archive, as gallery-dl's and yt-dlp's --download-archive: the keys of the items
// whose pictures are all stored, one a line, so that a later run skips them without asking
// for their pages. Whatever moment the process is killed, the file holds whole lines only.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

#include "services/text.h"

namespace taotu {

class DownloadArchive {
 public:
  // No archive: holds nothing, records nothing.
  DownloadArchive() = default;
  // Opens the file (a Text path), making it when it is missing, and reads its keys. A last
  // line without its line end (a writer killed mid-line) is cut off, so that the next key
  // starts a line of its own and no part of a key passes for a key.
  explicit DownloadArchive(const Text& path);
  // The same for a dry run: the file is read as it is (a missing one holds nothing) and never
  // written; a key recorded is held for the rest of the run only.
  static std::unique_ptr<DownloadArchive> readOnly(const Text& path);
  ~DownloadArchive();
  DownloadArchive(const DownloadArchive&) = delete;
  DownloadArchive& operator=(const DownloadArchive&) = delete;

  // Whether the file could be opened for reading and appending (for reading, read-only).
  bool isOpen() const { return fd_ >= 0 || readOnly_; }
  bool holds(const Text& key) const;
  // How many keys it holds.
  size_t size() const;
  // Appends the key as one whole line and waits until it is on the disk; false when it could
  // not be written (it still counts as held for the rest of the run). Any thread.
  bool record(const Text& key);

 private:
  mutable std::mutex mutex_;
  int fd_ = -1;
  bool readOnly_ = false;
  std::unordered_set<std::string> keys_;
};

}  // namespace taotu
