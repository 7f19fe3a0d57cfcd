// The fetch scheduler over https with a throw-away certificate: the pictures of a curl config
// list, N at once, each connection with a TLS session cache of its own thread or one cache
// shared by all of them (libcurl's share interface). Prints the seconds taken and the bytes.
// The program's own fetch trusts only the system's certificates, so this one names the
// certificate itself and otherwise sends the same request.
#include <curl/curl.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "services/fetch_scheduler.h"

namespace {

std::string certificate;
CURLSH* share = nullptr;
std::mutex shareLocks[CURL_LOCK_DATA_LAST];

void lockShare(CURL*, curl_lock_data data, curl_lock_access, void*) {
  shareLocks[data].lock();
}
void unlockShare(CURL*, curl_lock_data data, void*) {
  shareLocks[data].unlock();
}

size_t collect(char* data, size_t size, size_t count, void* body) {
  static_cast<taotu::Bytes*>(body)->insert(static_cast<taotu::Bytes*>(body)->end(), data,
                                           data + size * count);
  return size * count;
}

taotu::FetchAnswer fetch(const taotu::Text& address, taotu::FetchKind) {
  thread_local const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(),
                                                                                curl_easy_cleanup);
  thread_local const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
      curl_slist_append(nullptr, "Accept: */*"), curl_slist_free_all);
  CURL* h = handle.get();
  curl_easy_reset(h);
  taotu::FetchAnswer answer;
  curl_easy_setopt(h, CURLOPT_URL, address.c_str());
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  curl_easy_setopt(h, CURLOPT_USERAGENT, "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_CAINFO, certificate.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer.body);
  if (share) curl_easy_setopt(h, CURLOPT_SHARE, share);
  answer.complete = curl_easy_perform(h) == CURLE_OK;
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  answer.status = static_cast<int>(status);
  return answer;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: tls_fetch CURL-CONFIG CERT N shared|own\n";
    return 2;
  }
  certificate = argv[2];
  curl_global_init(CURL_GLOBAL_DEFAULT);
  if (std::string(argv[4]) == "shared") {
    share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lockShare);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlockShare);
  }
  std::vector<taotu::Text> addresses;
  std::ifstream list(argv[1]);
  for (std::string line; std::getline(list, line);)
    if (line.rfind("url = \"", 0) == 0) addresses.push_back(line.substr(7, line.size() - 8));

  const auto start = std::chrono::steady_clock::now();
  size_t bytes = 0;
  int whole = 0;
  {
    const auto scheduler = taotu::makeFetchScheduler(std::stoi(argv[3]), fetch);
    for (const taotu::Text& address : addresses)
      scheduler->expect(address, taotu::FetchKind::Picture);
    for (const taotu::Text& address : addresses) {
      const auto answer = scheduler->take(address, taotu::FetchKind::Picture);
      bytes += answer->body.size();
      whole += taotu::isFetched(*answer);
      scheduler->release(address, taotu::FetchKind::Picture);
    }
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::cout << took.count() << " " << whole << " " << bytes << "\n";
  return 0;
}
