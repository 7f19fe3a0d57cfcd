// The program's only network operation: an HTTP or HTTPS GET of one absolute address,
// HTTP/1.0 with a fixed agent text, through one process-wide agent; or, for a job that asks
// for it, the request a desktop browser would send, with the user's cookies.
#pragma once

#include <memory>
#include <string>

#include <atomic>

#include "services/body_file.h"
#include "services/files.h"
#include "services/text.h"

namespace taotu {

class JobMulti;

// How a transfer ended: whole, or why not.
enum class FetchEnd {
  Whole,
  NotSent,     // the address, or one it redirects to, may not be fetched; or no agent
  NoAnswer,    // no connection, or the connection closed before any answer
  Stalled,     // nothing arrived for the stall limit, or the whole transfer ran out of time
  TooLarge,    // the body passed its limit
  Cut,         // the answer broke off part-way
  NotWritten,  // the picture's file refused its bytes (diskError says why)
  Cancelled,   // the job called its transfers off (FetchCancelScope)
};

// What one fetch brought back: the body as received, whether the answer arrived whole,
// and its status code (0 when no answer arrived).
struct FetchAnswer {
  // The body in memory; empty for a picture written to disk as it arrived.
  Bytes body;
  // A picture's body on disk, when its fetch was given a folder to write it in.
  std::shared_ptr<BodyFile> file;
  bool complete = false;
  int status = 0;
  FetchEnd end = FetchEnd::NotSent;
  DiskError diskError = DiskError::None;  // why the file refused the body (NotWritten)
  // The address the answer came from after redirects, as sent on the wire; for a fetch that
  // broke off on the way, the last address tried. Empty when nothing was sent.
  Text finalAddress;
  // Each address that answered with a redirect, in order, before finalAddress.
  TextList redirects;
};

// The body of whatever answer arrived, error pages included; empty when nothing did.
Bytes fetchUrl(const Text& address);
FetchAnswer fetchAnswer(const Text& address);
// A picture counts as fetched only when a complete answer with a 2xx status arrived.
bool isFetched(const FetchAnswer& answer);
// Why a picture or document was not fetched, in a few words ("HTTP 404", "no answer" …);
// empty when it was.
std::string fetchFailure(const FetchAnswer& answer);
// Puts the answer's body, wherever it is held, under the path unless an entry has that name.
bool storeBody(const FetchAnswer& answer, const Text& path);

// What a job asks of its requests. The default asks for nothing: today's request.
struct RequestShape {
  // A current desktop browser's agent text and Accept headers: HTTP/2 where the server
  // offers it over TLS, else HTTP/1.1, the job's transfers sharing its connections (many at
  // once over one HTTP/2 connection to a host).
  bool browser = false;
  // A Netscape/Mozilla cookies.txt (a Text path), read once when the options are made.
  Text cookiesFile{};
  // Sent as the Referer of picture fetches only; empty: none.
  Text referer{};
  // "HOST:PORT:ADDRESS" entries that take the place of name lookup for that host and port.
  TextList resolve{};
  // Today's request asking the server to keep the connection ("Connection: keep-alive"),
  // which the job's next fetch on the same thread then reuses.
  bool keepConnection = false;
  // The user's own choices; each empty or 0 leaves the request as it is.
  std::string userAgent{};     // in place of the agent text
  std::string proxy{};         // a proxy address, in place of the environment's
  std::string caFile{};        // the certificates that sign servers, a PEM file
  long maxBytesPerSecond = 0;  // each transfer's rate at most
  long connectSeconds = 0;     // in place of the process's connect limit
  long totalSeconds = 0;       // in place of the process's whole-transfer limit
  bool operator==(const RequestShape&) const = default;
};

// A page, a description or a style sheet; or a picture, which carries the Referer; or a
// video, fetched as a picture but with no bound on its size beyond the disk once it is
// written to a file as it arrives.
enum class FetchKind { Document, Picture, Video };

// The request options of one job, made once when it starts and shared by all its fetches on
// any number of threads. Copies share one cookie jar (the file's cookies and those the
// servers set during the job), one cache of names and TLS sessions and, for the browser's
// request, the connections; nothing of it reaches another job's requests or a fetch without
// options, but the connections given to several. A default-made value is today's request.
class RequestOptions {
 public:
  RequestOptions() = default;
  explicit RequestOptions(const RequestShape& shape);
  // The same, the browser's request running on `connections` (when given) with the requests
  // of other options made so: the jobs of a batch, each with its own cookies, names and TLS
  // sessions, share the connections.
  RequestOptions(const RequestShape& shape, std::shared_ptr<JobMulti> connections);

  // How many cookies the file gave when the options were made.
  int cookieCount() const;

  struct State;

 private:
  friend FetchAnswer fetchAnswer(const Text& address, const RequestOptions& options, FetchKind kind,
                                 const Text& pictureFolder);
  std::shared_ptr<const State> state_;
};

// Only http and https addresses are fetched, with or without options: never a file.
FetchAnswer fetchAnswer(const Text& address, const RequestOptions& options, FetchKind kind);
// The same; a picture's body is written as it arrives into a temporary file in pictureFolder
// (answer.file) rather than held in memory, where one can be made.
FetchAnswer fetchAnswer(const Text& address, const RequestOptions& options, FetchKind kind,
                        const Text& pictureFolder);

// While one lives on a thread, the fetches started on that thread end as soon as the flag is
// set (within a second for a transfer waiting on the network), as Cancelled: how a job calls
// off its transfers in flight once nothing more can be written.
class FetchCancelScope {
 public:
  explicit FetchCancelScope(const std::atomic<bool>* cancelled);
  ~FetchCancelScope();
  FetchCancelScope(const FetchCancelScope&) = delete;
  FetchCancelScope& operator=(const FetchCancelScope&) = delete;

 private:
  const std::atomic<bool>* outer_;
};

// What a cookies file holds, read the way the fetch reads it.
struct CookiesCheck {
  enum class Outcome { Unreadable, NoCookie, Ok };
  Outcome outcome = Outcome::Unreadable;
  int count = 0;  // the cookies that are not expired
};
CookiesCheck checkCookiesFile(const Text& path);

// Opens the agent (once for the process, whichever thread comes first).
void openHttpAgent();
bool httpAgentOpened();

// When a fetch gives up: no connection within connectSeconds, no byte for stallSeconds, the
// whole transfer past totalSeconds, fewer than lowSpeedBytes a second over lowSpeedSeconds,
// or a body beyond maxBodyBytes. What arrived is kept, and the answer does not count as
// complete. A page, description or sheet (after decompression) is held to maxDocumentBytes
// as well, and one beyond it keeps nothing: no real page comes near it.
struct FetchLimits {
  long connectSeconds = 30;
  long stallSeconds = 60;
  long totalSeconds = 30 * 60;
  long maxBodyBytes = 256L << 20;
  long lowSpeedBytes = 1024;
  long lowSpeedSeconds = 30;
  long maxDocumentBytes = 32L << 20;
};
FetchLimits fetchLimits();
void setFetchLimits(const FetchLimits& limits);

}  // namespace taotu
