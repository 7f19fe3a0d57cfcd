#include "services/http_fetch.h"

#include <curl/curl.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "services/files.h"
#include "services/job_multi.h"
#include "services/sendable_address.h"

namespace taotu {
namespace {

const char* const agentText = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
// Chrome on Windows, the browser most of the marketplaces' visitors use; its version follows
// the browser's stable releases.
const char* const browserAgentText =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/143.0.0.0 Safari/537.36";
const char* const browserPageAccept =
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,"
    "image/apng,*/*;q=0.8";
const char* const browserLanguage = "Accept-Language: zh-CN,zh;q=0.9";
// A cookies file larger than this is not one a browser exported.
const long maxCookiesFileBytes = 64L << 20;
// Enough for any chain of redirects a real site uses, few enough to end a loop quickly.
const long maxRedirects = 10;

std::once_flag agentOnce;
std::atomic<bool> agentOpen{false};
std::atomic<long> connectSeconds{30};
std::atomic<long> stallSeconds{60};
// A hostile server can stream without end or trickle a byte a minute: the whole transfer
// and the body are bounded too, far beyond any real picture or page.
std::atomic<long> totalSeconds{30 * 60};
std::atomic<long> maxBodyBytes{256L << 20};
// A server that sends without end is cut off by the sizes; one that trickles, by the speed.
std::atomic<long> lowSpeedBytes{1024};
std::atomic<long> lowSpeedSeconds{30};
std::atomic<long> maxDocumentBytes{32L << 20};

struct InitFailed {};

// The body as it arrives, when the last byte (of the head or the body) came, and the
// addresses that answered.
struct Transfer {
  CURL* handle;
  FetchAnswer* answer;
  std::chrono::steady_clock::duration stallLimit;
  size_t maxBody;
  std::chrono::steady_clock::time_point lastByte = std::chrono::steady_clock::now();
  bool overflowed = false;
  int writeError = 0;  // the errno of a picture's file refusing its bytes
  const std::atomic<bool>* cancelled = nullptr;
};

// The flag of the innermost FetchCancelScope on this thread.
thread_local const std::atomic<bool>* threadCancel = nullptr;

bool isCancelled(const Transfer& transfer) {
  return transfer.cancelled && transfer.cancelled->load();
}

size_t collectBody(char* data, size_t size, size_t count, void* target) {
  Transfer& transfer = *static_cast<Transfer*>(target);
  Bytes& body = transfer.answer->body;
  BodyFile* const file = transfer.answer->file.get();
  const size_t bytes = size * count;
  const size_t held = file ? file->size() : body.size();
  transfer.lastByte = std::chrono::steady_clock::now();
  if (bytes > transfer.maxBody - std::min(transfer.maxBody, held)) {
    transfer.overflowed = true;
    return 0;
  }
  if (isCancelled(transfer)) return 0;
  if (file) {
    if (file->append(data, bytes)) return bytes;
    transfer.writeError = errno;
    return 0;
  }
  try {
    // Room for the announced length at once, so a picture is not copied as it grows; a
    // length beyond reason is not believed up front.
    curl_off_t announced = 0;
    if (body.empty() &&
        curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) ==
            CURLE_OK &&
        announced > 0)
      body.reserve(static_cast<size_t>(
          std::min<curl_off_t>({announced, 64 << 20, static_cast<curl_off_t>(transfer.maxBody)})));
    // Past a megabyte the room for the whole bound is taken at once: only the pages written
    // count in memory, and no copy of a large body is made while it grows.
    if (body.size() + bytes > body.capacity() && body.size() + bytes > (size_t{1} << 20))
      body.reserve(transfer.maxBody);
    body.insert(body.end(), data, data + bytes);
  } catch (const std::bad_alloc&) {
    return 0;  // ends the transfer; the caller keeps what arrived so far
  }
  return bytes;
}

// The address the handle is at now becomes the final one; the one before it, if any,
// answered with a redirect.
void noteAddress(Transfer& transfer) {
  char* url = nullptr;
  if (curl_easy_getinfo(transfer.handle, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || !url) return;
  FetchAnswer& answer = *transfer.answer;
  if (answer.finalAddress == url) return;
  if (!answer.finalAddress.empty()) answer.redirects.push_back(answer.finalAddress);
  answer.finalAddress = url;
}

size_t noteHeader(char* data, size_t size, size_t count, void* target) {
  Transfer& transfer = *static_cast<Transfer*>(target);
  const size_t bytes = size * count;
  transfer.lastByte = std::chrono::steady_clock::now();
  try {
    // Every answer, a redirect included, begins with its status line.
    if (bytes >= 5 && std::memcmp(data, "HTTP/", 5) == 0) noteAddress(transfer);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return bytes;
}

// Called about once a second even while nothing arrives: a server that accepted the
// request and went silent, before or during its answer, is given up on here. A transfer not
// yet sent, waiting in the job's queue for a connection behind others, hears nothing through
// no fault of its server: its silence counts from when its request goes out.
int checkStall(void* target, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  Transfer& transfer = *static_cast<Transfer*>(target);
  if (isCancelled(transfer)) return 1;
  const auto now = std::chrono::steady_clock::now();
  curl_off_t sent = 0;
  if (curl_easy_getinfo(transfer.handle, CURLINFO_PRETRANSFER_TIME_T, &sent) == CURLE_OK &&
      sent == 0) {
    transfer.lastByte = now;
    return 0;
  }
  const auto quiet = now - transfer.lastByte;
  if (quiet > transfer.stallLimit) return 1;
  // libcurl 7.88 can leave an HTTP/2 stream's data read off the connection into its buffers
  // with nothing left to wake the transfer: a pause undone at once makes it read them.
  long version = 0;
  if (quiet > std::chrono::seconds(1) &&
      curl_easy_getinfo(transfer.handle, CURLINFO_HTTP_VERSION, &version) == CURLE_OK &&
      version == CURL_HTTP_VERSION_2_0) {
    curl_easy_pause(transfer.handle, CURLPAUSE_RECV);
    curl_easy_pause(transfer.handle, CURLPAUSE_CONT);
  }
  return 0;
}

using Handle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// The handles with options that no thread holds, each with whatever connection it keeps: a
// thread that ends leaves its handle here and the next thread to need one takes it, so that
// jobs run one after another on threads of their own (a batch at one transfer) go on over the
// same connection. Never destroyed: a thread may end after the process has begun to exit.
class IdleHandles {
 public:
  CURL* take() {
    {
      std::lock_guard lock(mutex_);
      if (!handles_.empty()) {
        CURL* const handle = handles_.back();
        handles_.pop_back();
        return handle;
      }
    }
    return curl_easy_init();
  }
  void give(CURL* handle) {
    std::unique_lock lock(mutex_);
    // More than a job's transfers at once are never idle for long: let the rest close.
    if (handles_.size() >= maxIdle) {
      lock.unlock();
      curl_easy_cleanup(handle);
      return;
    }
    handles_.push_back(handle);
  }

 private:
  static constexpr size_t maxIdle = 32;
  std::mutex mutex_;
  std::vector<CURL*> handles_;
};

IdleHandles& idleHandles() {
  static IdleHandles* const idle = new IdleHandles;
  return *idle;
}

// A thread's handle with options, taken from the idle ones when first needed and left there
// when the thread ends.
struct HeldHandle {
  CURL* handle = nullptr;
  ~HeldHandle() {
    if (handle) idleHandles().give(handle);
  }
};

// One handle a thread for today's request and one for requests with options, each reset for
// every fetch and never used by two threads at once: libcurl then sets up its internal state
// once per thread rather than once per picture. A request without options so never runs on a
// handle that has carried a job's cookies or kept a job's connection open.
CURL* threadHandle(bool withOptions) {
  thread_local const Handle plain(curl_easy_init(), curl_easy_cleanup);
  thread_local HeldHandle optioned;
  if (withOptions && !optioned.handle) optioned.handle = idleHandles().take();
  CURL* const handle = withOptions ? optioned.handle : plain.get();
  if (handle) curl_easy_reset(handle);
  return handle;
}

// libcurl's share of one job: its cookie jar, name cache and TLS sessions, locked per kind
// of data because the job's fetches run on several threads at once.
class JobShare {
 public:
  JobShare() : handle_(curl_share_init()) {
    if (!handle_) return;
    curl_share_setopt(handle_, CURLSHOPT_LOCKFUNC, lock);
    curl_share_setopt(handle_, CURLSHOPT_UNLOCKFUNC, unlock);
    curl_share_setopt(handle_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(handle_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(handle_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(handle_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  ~JobShare() {
    // Every fetch lets go of the share when it ends, so nothing holds it here.
    if (handle_) curl_share_cleanup(handle_);
  }
  JobShare(const JobShare&) = delete;
  JobShare& operator=(const JobShare&) = delete;
  CURLSH* handle() const { return handle_; }

 private:
  static std::mutex* lockFor(curl_lock_data data, void* self) {
    auto& locks = static_cast<JobShare*>(self)->locks_;
    return data >= 0 && static_cast<size_t>(data) < locks.size() ? &locks[data] : nullptr;
  }
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    if (std::mutex* m = lockFor(data, self)) m->lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    if (std::mutex* m = lockFor(data, self)) m->unlock();
  }

  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
  CURLSH* handle_;
};

// The path libcurl is given for a cookies file: to it "-" means standard input, so a
// relative path starts with "./".
std::string cookiesPath(const Text& path) {
  const std::string native = nativePath(path);
  return native.empty() || native.front() == '/' ? native : "./" + native;
}

// A plain file of a size a browser's export can have; libcurl itself passes over a file it
// cannot open without a word.
bool readableCookiesFile(const std::string& native) {
  if (native.empty()) return false;
  const int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info;
  const bool ok =
      fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maxCookiesFileBytes;
  close(fd);
  return ok;
}

// Reads the file with libcurl's own cookie engine through a handle of its own, into the
// share's jar when one is given, and counts the cookies the jar then holds (expired ones
// are dropped as they are read). Nothing is ever written back.
int loadCookies(const std::string& native, CURLSH* share) {
  const Handle loader(curl_easy_init(), curl_easy_cleanup);
  if (!loader) return 0;
  CURL* const h = loader.get();
  if (share) curl_easy_setopt(h, CURLOPT_SHARE, share);
  curl_easy_setopt(h, CURLOPT_COOKIEFILE, native.c_str());
  curl_easy_setopt(h, CURLOPT_COOKIELIST, "RELOAD");
  curl_slist* cookies = nullptr;
  int count = 0;
  if (curl_easy_getinfo(h, CURLINFO_COOKIELIST, &cookies) == CURLE_OK)
    for (const curl_slist* c = cookies; c; c = c->next) ++count;
  curl_slist_free_all(cookies);
  if (share) curl_easy_setopt(h, CURLOPT_SHARE, nullptr);
  return count;
}

// False, and the list as it was, when there is no memory for one more line.
bool appendLine(HeaderList& list, const char* line) {
  curl_slist* const longer = curl_slist_append(list.get(), line);
  if (!longer) return false;
  (void)list.release();
  list.reset(longer);
  return true;
}

HeaderList headerList(std::initializer_list<const char*> lines) {
  HeaderList list(nullptr, curl_slist_free_all);
  for (const char* line : lines)
    if (!appendLine(list, line)) return HeaderList(nullptr, curl_slist_free_all);
  return list;
}

// Every option a fetch sets on its handle, whatever its shape, in one place.
void setTransfer(CURL* h, const Text& url, Transfer& transfer) {
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, maxRedirects);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, connectSeconds.load());
  curl_easy_setopt(h, CURLOPT_TIMEOUT, totalSeconds.load());
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, lowSpeedBytes.load());
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, lowSpeedSeconds.load());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collectBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, noteHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, checkStall);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
}

// The user's own choices for a job's requests, where they were made; each left unmade keeps
// the request as it is.
void applyUserChoices(CURL* h, const RequestShape& shape) {
  if (!shape.userAgent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, shape.userAgent.c_str());
  if (!shape.proxy.empty()) curl_easy_setopt(h, CURLOPT_PROXY, shape.proxy.c_str());
  if (!shape.caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, shape.caFile.c_str());
  if (shape.maxBytesPerSecond > 0)
    curl_easy_setopt(h, CURLOPT_MAX_RECV_SPEED_LARGE,
                     static_cast<curl_off_t>(shape.maxBytesPerSecond));
  if (shape.connectSeconds > 0) curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, shape.connectSeconds);
  if (shape.totalSeconds > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT, shape.totalSeconds);
}

// Why a transfer that libcurl ended as `result` did not bring a whole answer.
FetchEnd endOf(CURLcode result, const FetchAnswer& answer) {
  switch (result) {
    case CURLE_OK:
      return FetchEnd::Whole;
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_OPERATION_TIMEDOUT:
      return FetchEnd::Stalled;
    case CURLE_WRITE_ERROR:
    case CURLE_FILESIZE_EXCEEDED:
      return FetchEnd::TooLarge;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_URL_MALFORMAT:
      return FetchEnd::NotSent;
    default:
      return answer.status == 0 ? FetchEnd::NoAnswer : FetchEnd::Cut;
  }
}

// The headers of the shape: today's request, asking to keep its connection when the shape
// says so, or a browser's, which differ between pages and pictures.
HeaderList requestHeaders(const RequestShape& shape, FetchKind kind) {
  if (!shape.browser)
    return shape.keepConnection ? headerList({"Accept: */*", "Connection: keep-alive"})
                                : headerList({"Accept: */*"});
  return kind == FetchKind::Document ? headerList({browserPageAccept, browserLanguage})
                                     // Any type, as the default asks, so that no server
                                     // answers a .jpg with a re-encoded picture.
                                     : headerList({"Accept: */*", browserLanguage});
}

// The options that follow from the shape of the request.
void setShape(CURL* h, const Text& url, const RequestShape& shape, FetchKind kind,
              curl_slist* headers, curl_slist* resolve) {
  // A browser speaks HTTP/2 where the server offers it over TLS, HTTP/1.1 elsewhere.
  curl_easy_setopt(
      h, CURLOPT_HTTP_VERSION,
      static_cast<long>(shape.browser ? CURL_HTTP_VERSION_2TLS : CURL_HTTP_VERSION_1_0));
  curl_easy_setopt(h, CURLOPT_USERAGENT, shape.browser ? browserAgentText : agentText);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  if (shape.browser && kind == FetchKind::Document)
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  // A transfer waits for a connection to the host being opened, which may carry it too: only
  // over TLS, where the handshake tells whether it will. Over plain HTTP it never does, and
  // waiting would hold every picture behind a server that does not answer the first.
  if (shape.browser && schemeLength(url) == 8) curl_easy_setopt(h, CURLOPT_PIPEWAIT, 1L);
  if (resolve) curl_easy_setopt(h, CURLOPT_RESOLVE, resolve);
}

}  // namespace

struct RequestOptions::State {
  RequestShape shape;
  Text referer;  // as it may be sent; empty when it may not
  JobShare share;
  // A browser's transfers share their connections, as a browser's tabs do: the job's own, or
  // the batch's. A connection holds nothing of the share once its transfer is done.
  std::shared_ptr<JobMulti> multi;  // locked within
  int cookies = 0;
};

RequestOptions::RequestOptions(const RequestShape& shape)
    : RequestOptions(shape, std::shared_ptr<JobMulti>()) {}

RequestOptions::RequestOptions(const RequestShape& shape, std::shared_ptr<JobMulti> connections) {
  if (shape == RequestShape{}) return;  // today's request
  openHttpAgent();
  try {
    auto state = std::make_shared<State>();
    state->shape = shape;
    state->multi = connections ? std::move(connections) : std::make_shared<JobMulti>();
    state->referer = sendableAddress(shape.referer);
    const std::string cookies = cookiesPath(shape.cookiesFile);
    if (state->share.handle() && readableCookiesFile(cookies))
      state->cookies = loadCookies(cookies, state->share.handle());
    state_ = std::move(state);
  } catch (const std::bad_alloc&) {
    state_.reset();
  }
}

int RequestOptions::cookieCount() const {
  return state_ ? state_->cookies : 0;
}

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
  return {connectSeconds.load(),  stallSeconds.load(),  totalSeconds.load(),
          maxBodyBytes.load(),    lowSpeedBytes.load(), lowSpeedSeconds.load(),
          maxDocumentBytes.load()};
}

void setFetchLimits(const FetchLimits& limits) {
  connectSeconds = limits.connectSeconds;
  stallSeconds = limits.stallSeconds;
  totalSeconds = limits.totalSeconds;
  maxBodyBytes = limits.maxBodyBytes;
  lowSpeedBytes = limits.lowSpeedBytes;
  lowSpeedSeconds = limits.lowSpeedSeconds;
  maxDocumentBytes = limits.maxDocumentBytes;
}

FetchAnswer fetchAnswer(const Text& address, const RequestOptions& options, FetchKind kind) {
  return fetchAnswer(address, options, kind, Text());
}

FetchAnswer fetchAnswer(const Text& address, const RequestOptions& options, FetchKind kind,
                        const Text& pictureFolder) {
  FetchAnswer answer;
  if (address.empty()) return answer;
  try {
    const Text url = sendableAddress(address);
    if (url.empty()) return answer;

    openHttpAgent();
    if (!httpAgentOpened()) return answer;

    const RequestOptions::State* const job = options.state_.get();
    CURL* const h = threadHandle(job != nullptr);
    if (!h || (job && !job->share.handle())) return answer;

    const RequestShape plain;
    const RequestShape& shape = job ? job->shape : plain;
    const HeaderList headers = requestHeaders(shape, kind);
    if (!headers) return answer;
    HeaderList resolve(nullptr, curl_slist_free_all);
    for (const Text& entry : shape.resolve)
      if (!appendLine(resolve, entry.c_str())) return answer;
    // Where no file can be made the picture could not be stored either; it is fetched into
    // memory all the same, as ever.
    if (kind != FetchKind::Document && !pictureFolder.empty())
      answer.file = BodyFile::create(pictureFolder);

    size_t maxBody = static_cast<size_t>(std::max(0L, maxBodyBytes.load()));
    if (kind == FetchKind::Document)
      maxBody = std::min(maxBody, static_cast<size_t>(std::max(0L, maxDocumentBytes.load())));
    if (kind == FetchKind::Video && answer.file) maxBody = SIZE_MAX;
    Transfer transfer{h, &answer, std::chrono::seconds(stallSeconds.load()), maxBody};
    transfer.cancelled = threadCancel;
    if (isCancelled(transfer)) {
      answer.end = FetchEnd::Cancelled;
      return answer;
    }
    setTransfer(h, url, transfer);
    setShape(h, url, shape, kind, headers.get(), resolve.get());

    // The handle lets go of the job's share when the fetch ends, however it ends, so that
    // the next job's fetch on this thread finds none of this job's cookies.
    const auto letGo = [](CURL* handle) {
      // The list of cookie files goes first: a reset would drop it without freeing it.
      curl_easy_setopt(handle, CURLOPT_COOKIEFILE, nullptr);
      curl_easy_setopt(handle, CURLOPT_SHARE, nullptr);
    };
    const std::unique_ptr<CURL, decltype(letGo)> shareHeld(job ? h : nullptr, letGo);
    if (job) {
      curl_easy_setopt(h, CURLOPT_SHARE, job->share.handle());
      // An empty name reads no file: it turns the cookie engine on over the job's jar. The
      // request the program has always sent carries no cookie, whatever else is chosen.
      if (shape.browser || !shape.cookiesFile.empty()) curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
      if (kind != FetchKind::Document && !job->referer.empty())
        curl_easy_setopt(h, CURLOPT_REFERER, job->referer.c_str());
      applyUserChoices(h, job->shape);
    }

    const CURLcode result =
        job && shape.browser && job->multi->ready() ? job->multi->perform(h) : curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    answer.status = static_cast<int>(status);
    answer.complete = result == CURLE_OK;
    answer.end = endOf(result, answer);
    if (transfer.writeError != 0) {
      answer.end = FetchEnd::NotWritten;
      answer.diskError = diskErrorOf(transfer.writeError);
    } else if (result != CURLE_OK && isCancelled(transfer)) {
      answer.end = FetchEnd::Cancelled;
    }
    noteAddress(transfer);
    // A document beyond every real page's size is not worth the memory it holds.
    if (transfer.overflowed && kind == FetchKind::Document) Bytes().swap(answer.body);
  } catch (const std::bad_alloc&) {
    answer.complete = false;  // what arrived so far, like a broken transfer
  }
  return answer;
}

FetchAnswer fetchAnswer(const Text& address) {
  return fetchAnswer(address, RequestOptions(), FetchKind::Document);
}

Bytes fetchUrl(const Text& address) {
  return fetchAnswer(address).body;
}

bool isFetched(const FetchAnswer& answer) {
  return answer.complete && answer.status >= 200 && answer.status <= 299;
}

std::string fetchFailure(const FetchAnswer& answer) {
  if (isFetched(answer)) return {};
  if (answer.complete) return "HTTP " + std::to_string(answer.status);
  switch (answer.end) {
    case FetchEnd::Whole:
    case FetchEnd::NotSent:
      return "not fetched";
    case FetchEnd::NoAnswer:
      return "no answer";
    case FetchEnd::Stalled:
      return "stalled";
    case FetchEnd::TooLarge:
      return "too large";
    case FetchEnd::NotWritten:
      return diskErrorReason(answer.diskError);
    case FetchEnd::Cancelled:
      return "cancelled";
    case FetchEnd::Cut:
      break;
  }
  return "cut off";
}

bool storeBody(const FetchAnswer& answer, const Text& path) {
  return answer.file ? answer.file->storeAt(path) : writeFile(path, answer.body);
}

FetchCancelScope::FetchCancelScope(const std::atomic<bool>* cancelled) : outer_(threadCancel) {
  threadCancel = cancelled;
}

FetchCancelScope::~FetchCancelScope() {
  threadCancel = outer_;
}

CookiesCheck checkCookiesFile(const Text& path) {
  openHttpAgent();
  const std::string native = cookiesPath(path);
  if (!httpAgentOpened() || !readableCookiesFile(native)) return {};
  const int count = loadCookies(native, nullptr);
  return {count > 0 ? CookiesCheck::Outcome::Ok : CookiesCheck::Outcome::NoCookie, count};
}

}  // namespace taotu
