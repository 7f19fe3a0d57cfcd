// A temporary file as a run killed mid-write leaves it, for the tests of its removal.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "services/files.h"

namespace taotu::test {

// Leaves in the folder the temporary file of a writer killed mid-write: a child process
// holds the only descriptor, and so the lock, when it dies. Its name, empty when none.
inline std::string killedWriter(const Text& folder) {
  TemporaryFile file = openTemporaryFile(folder);
  int ready[2];
  if (file.fd < 0 || pipe(ready) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    const char chunk[4096] = {};
    (void)!write(file.fd, chunk, sizeof chunk);
    (void)!write(ready[1], "w", 1);
    for (;;) pause();
  }
  close(file.fd);
  char signal;
  (void)!read(ready[0], &signal, 1);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  return std::filesystem::path(file.nativePath).filename().string();
}

}  // namespace taotu::test
