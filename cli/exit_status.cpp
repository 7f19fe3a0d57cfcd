/*
 * Turns a page job's stop reason into an exit status, and picks of two statuses the one a batch
 * ends with.
 */
#include "cli/exit_status.h"

#include <algorithm>
#include <array>

namespace taotu::exitStatus {

int ofStop(JobStop stop) {
  switch (stop) {
    case JobStop::UnreadablePage:
    case JobStop::Cookies:
      return unreadable;
    case JobStop::Disk:
      return failed;
    case JobStop::Refused:
    default:
      return refused;
  }
}

int worse(int a, int b) {
  // From least to most telling.
  constexpr std::array<int, 5> order = {ok, unreadable, usage, failed, refused};
  // A status's place in order; one not in it ranks 5, past refused, and wins. Example:
  // worse(unreadable, failed) compares 1 with 3 and returns failed.
  const auto rank = [&order](int status) {
    return std::find(order.begin(), order.end(), status) - order.begin();
  };
  return rank(a) >= rank(b) ? a : b;
}

}  // namespace taotu::exitStatus
