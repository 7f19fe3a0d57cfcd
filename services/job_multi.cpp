#include "services/job_multi.h"

namespace taotu {

JobMulti::JobMulti(long maxHostConnections) : multi_(curl_multi_init()) {
  if (!multi_) return;
  // Transfers wait for a connection that may carry them all rather than open one each.
  curl_multi_setopt(multi_, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
  if (maxHostConnections > 0) {
    curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, maxHostConnections);
    // libcurl keeps four idle connections per transfer under way, too few between two items:
    // room for each transfer's connection to a handful of hosts (pages, pictures, sheets).
    curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, 8 * maxHostConnections);
  }
}

JobMulti::~JobMulti() {
  // Every transfer has been collected by its thread by now.
  if (multi_) curl_multi_cleanup(multi_);
}

CURLcode JobMulti::perform(CURL* handle) {
  std::unique_lock lock(mutex_);
  pending_.push_back(handle);
  if (driving_) curl_multi_wakeup(multi_);
  while (true) {
    const auto found = results_.find(handle);
    if (found != results_.end()) {
      const CURLcode result = found->second;
      results_.erase(found);
      return result;
    }
    if (!driving_) {
      drive(lock, handle);
      continue;
    }
    changed_.wait(lock);
  }
}

// Drives the multi handle until the caller's own transfer has finished, with mutex_ held on
// entry and exit but not while libcurl works, then leaves the driving to a thread still
// waiting.
void JobMulti::drive(std::unique_lock<std::mutex>& lock, CURL* own) {
  driving_ = true;
  std::vector<std::pair<CURL*, CURLcode>> finished;
  while (!results_.count(own)) {
    for (CURL* handle : pending_)
      if (curl_multi_add_handle(multi_, handle) != CURLM_OK)
        finished.emplace_back(handle, CURLE_OUT_OF_MEMORY);
    pending_.clear();
    lock.unlock();
    int running = 0;
    curl_multi_perform(multi_, &running);
    int queued = 0;
    bool ownDone = false;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      curl_multi_remove_handle(multi_, message->easy_handle);
      finished.emplace_back(message->easy_handle, message->data.result);
      ownDone = ownDone || message->easy_handle == own;
    }
    if (!ownDone && finished.empty()) curl_multi_poll(multi_, nullptr, 0, 100, nullptr);
    lock.lock();
    for (const auto& [handle, result] : finished) results_[handle] = result;
    if (!finished.empty()) changed_.notify_all();
    finished.clear();
  }
  driving_ = false;
  changed_.notify_all();
}

}  // namespace taotu
