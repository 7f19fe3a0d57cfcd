#include "services/http_fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <new>

namespace taotu {
namespace {

const char* const agentText = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
// Enough for any chain of redirects a real site uses, few enough to end a loop quickly.
const long maxRedirects = 10;

// The longest parts an address may have; a longer one is not fetched.
const size_t maxHost = 256;
const size_t maxPath = 2048;
const size_t maxUserOrPassword = 128;

std::once_flag agentOnce;
std::atomic<bool> agentOpen{false};
std::atomic<long> connectSeconds{30};
std::atomic<long> stallSeconds{60};
// A hostile server can stream without end or trickle a byte a minute: the whole transfer
// and the body are bounded too, far beyond any real picture or page.
std::atomic<long> totalSeconds{30 * 60};
std::atomic<long> maxBodyBytes{256L << 20};

struct InitFailed {};

bool startsWithNoCase(const Text& text, const char* prefix) {
  size_t i = 0;
  for (; prefix[i] != '\0'; ++i) {
    if (i >= text.size()) return false;
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The length of "http://" or "https://" at the start of the address, any letter case; 0 for
// anything else, so that the client never guesses a scheme or speaks another protocol.
size_t schemeLength(const Text& address) {
  if (startsWithNoCase(address, "http://")) return 7;
  if (startsWithNoCase(address, "https://")) return 8;
  return 0;
}

// The parts of the address after its scheme must fit the limits the agent has always had.
bool partsFit(const Text& rest) {
  const size_t pathStart = rest.find_first_of("/?");
  const Text authority = rest.substr(0, pathStart);
  const Text path = pathStart == Text::npos ? Text() : rest.substr(pathStart);
  const size_t at = authority.rfind('@');
  Text host = at == Text::npos ? authority : authority.substr(at + 1);
  if (at != Text::npos) {
    const Text userInfo = authority.substr(0, at);
    const size_t colon = userInfo.find(':');
    const Text user = userInfo.substr(0, colon);
    const Text password = colon == Text::npos ? Text() : userInfo.substr(colon + 1);
    if (user.size() > maxUserOrPassword || password.size() > maxUserOrPassword) return false;
  }
  if (!host.empty() && host.front() == '[') {
    host = host.substr(0, host.find(']') + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  return host.size() <= maxHost && path.size() <= maxPath;
}

// A request line cannot carry spaces, control bytes or bytes above 0x7F as they stand; they
// go percent-encoded. Escapes already in the address stay as they are.
Text percentEncoded(const Text& address) {
  static const char hex[] = "0123456789ABCDEF";
  Text encoded;
  encoded.reserve(address.size());
  for (const char c : address) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F) {
      encoded += '%';
      encoded += hex[byte >> 4];
      encoded += hex[byte & 0x0F];
    } else {
      encoded += c;
    }
  }
  return encoded;
}

// The body as it arrives, and when the last byte (of the head or the body) came.
struct Transfer {
  CURL* handle;
  Bytes* body;
  std::chrono::steady_clock::duration stallLimit;
  size_t maxBody;
  std::chrono::steady_clock::time_point lastByte = std::chrono::steady_clock::now();
};

size_t collectBody(char* data, size_t size, size_t count, void* target) {
  Transfer& transfer = *static_cast<Transfer*>(target);
  const size_t bytes = size * count;
  transfer.lastByte = std::chrono::steady_clock::now();
  if (bytes > transfer.maxBody - std::min(transfer.maxBody, transfer.body->size())) return 0;
  try {
    // Room for the announced length at once, so a picture is not copied as it grows; a
    // length beyond reason is not believed up front.
    curl_off_t announced = 0;
    if (transfer.body->empty() &&
        curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) ==
            CURLE_OK &&
        announced > 0)
      transfer.body->reserve(static_cast<size_t>(
          std::min<curl_off_t>({announced, 64 << 20, static_cast<curl_off_t>(transfer.maxBody)})));
    transfer.body->insert(transfer.body->end(), data, data + bytes);
  } catch (const std::bad_alloc&) {
    return 0;  // ends the transfer; the caller keeps what arrived so far
  }
  return bytes;
}

size_t noteHeader(char*, size_t size, size_t count, void* target) {
  static_cast<Transfer*>(target)->lastByte = std::chrono::steady_clock::now();
  return size * count;
}

// Called about once a second even while nothing arrives: a server that accepted the
// request and went silent, before or during its answer, is given up on here.
int checkStall(void* target, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const Transfer& transfer = *static_cast<Transfer*>(target);
  return std::chrono::steady_clock::now() - transfer.lastByte > transfer.stallLimit ? 1 : 0;
}

// One handle a thread, reset for each fetch and never shared: libcurl then sets up its
// internal state once per thread rather than once per picture.
CURL* threadHandle() {
  thread_local const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(),
                                                                                curl_easy_cleanup);
  if (handle) curl_easy_reset(handle.get());
  return handle.get();
}

}  // namespace

void openHttpAgent() {
  try {
    std::call_once(agentOnce, [] {
      if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw InitFailed{};
      agentOpen = true;
    });
  } catch (const InitFailed&) {
    // call_once lets the next caller try again.
  }
}

bool httpAgentOpened() {
  return agentOpen;
}

FetchLimits fetchLimits() {
  return {connectSeconds.load(), stallSeconds.load(), totalSeconds.load(), maxBodyBytes.load()};
}

void setFetchLimits(const FetchLimits& limits) {
  connectSeconds = limits.connectSeconds;
  stallSeconds = limits.stallSeconds;
  totalSeconds = limits.totalSeconds;
  maxBodyBytes = limits.maxBodyBytes;
}

FetchAnswer fetchAnswer(const Text& address) {
  FetchAnswer answer;
  if (address.empty()) return answer;
  try {
    const Text target = address.substr(0, address.find('#'));
    const size_t scheme = schemeLength(target);
    if (scheme == 0 || !partsFit(target.substr(scheme))) return answer;

    openHttpAgent();
    if (!httpAgentOpened()) return answer;

    CURL* const h = threadHandle();
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
        curl_slist_append(nullptr, "Accept: */*"), curl_slist_free_all);
    if (!h || !headers) return answer;

    const Text url = percentEncoded(target);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(h, CURLOPT_USERAGENT, agentText);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, maxRedirects);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, connectSeconds.load());
    curl_easy_setopt(h, CURLOPT_TIMEOUT, totalSeconds.load());
    Transfer transfer{h, &answer.body, std::chrono::seconds(stallSeconds.load()),
                      static_cast<size_t>(std::max(0L, maxBodyBytes.load()))};
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, noteHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, checkStall);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

    const CURLcode result = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    answer.status = static_cast<int>(status);
    answer.complete = result == CURLE_OK;
  } catch (const std::bad_alloc&) {
    answer.complete = false;  // what arrived so far, like a broken transfer
  }
  return answer;
}

Bytes fetchUrl(const Text& address) {
  return fetchAnswer(address).body;
}

bool isFetched(const FetchAnswer& answer) {
  return answer.complete && answer.status >= 200 && answer.status <= 299;
}

}  // namespace taotu
