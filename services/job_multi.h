// Runs one job's transfers (or a whole batch's) on one libcurl multi handle, whichever of the
// threads asks: the transfers then share the connections, an HTTP/2 connection carrying many
// at once, and a connection is reused for the next transfer to its host.
#pragma once

#include <curl/curl.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

namespace taotu {

class JobMulti {
 public:
  // At most maxHostConnections connections to one host at once (0: no bound); a transfer
  // beyond them waits for one to be free.
  explicit JobMulti(long maxHostConnections = 0);
  ~JobMulti();
  JobMulti(const JobMulti&) = delete;
  JobMulti& operator=(const JobMulti&) = delete;
  bool ready() const { return multi_ != nullptr; }

  // Performs the transfer set up on the easy handle, as curl_easy_perform would. One of the
  // threads waiting drives the multi handle for all; the others wait for their result.
  CURLcode perform(CURL* handle);

 private:
  void drive(std::unique_lock<std::mutex>& lock, CURL* own);

  CURLM* multi_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool driving_ = false;
  std::vector<CURL*> pending_;         // waiting to be added to the multi handle
  std::map<CURL*, CURLcode> results_;  // finished, not yet collected
};

}  // namespace taotu
