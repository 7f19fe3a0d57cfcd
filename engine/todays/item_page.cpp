/*
 * Builds the ItemPage a job starts from. The cookies file is checked first. Then either a saved
 * page is read from disk, or the address is fetched with retries through fetchPage; a mobile
 * Taobao page that shows no item pictures is fetched again at desktopPageInstead's address. The
 * job stops through stop at the first failure. On success the drawn description is chosen once the
 * page and the address it resolves against are set.
 */
#include "engine/todays/item_page.h"

#include "engine/refusal.h"
#include "engine/saved_page.h"
#include "engine/todays/document_text.h"
#include "engine/todays/item_id.h"
#include "engine/todays/item_pictures.h"
#include "services/retry.h"

namespace taotu {
namespace {

constexpr size_t npos = Text::npos;

RequestOptions optionsWithReferer(const JobSettings& settings, const Text& referer,
                                  const std::shared_ptr<JobMulti>& connections) {
  // A copy of the job's request shape, changed only here: marked as a browser's, with the job's
  // cookies file and the given Referer.
  RequestShape shape = settings.request;
  shape.browser = true;
  shape.cookiesFile = settings.cookiesFile;
  shape.referer = referer;
  return RequestOptions(shape, connections);
}

// The first description the page holds drawn that shows a picture; none when it holds none.
DescriptionDocument drawnDescription(const Text& page, const Text& pageAddress,
                                     const SavedCopies& copies) {
  // Takes the first drawn description in page order for which descriptionPictures finds a picture;
  // descriptions that name none are passed over.
  for (Text& html : drawnDescriptions(page))
    if (!descriptionPictures(html, pageAddress, copies).empty())
      return {std::move(html), pageAddress, copies};
  return {};
}

std::nullopt_t stop(JobEvents& events, JobStop stop, const Text& message) {
  // The message goes out as a status before the stop. Returning nullopt lets a caller write return
  // stop(...) from a function returning std::optional<ItemPage>.
  events.status(message);
  events.stopped(stop, message);
  return std::nullopt;
}

// The page fetched, or why it was not: a refusal, or no usable answer (empty message).
struct Fetched {
  Text page;
  Text address;
  Refusal refusal = Refusal::None;
  bool fetched = false;
};

Fetched fetchPage(const Text& address, const RequestOptions& options, int retries) {
  const FetchFunction fetch = [&options](const Text& page, FetchKind kind) {
    return fetchAnswer(page, options, kind);
  };
  // The answer withRetries settles on is judged once, for a refusal and for whether it is usable.
  const FetchAnswer answer = withRetries(fetch, retries)(address, FetchKind::Document);
  Fetched fetched{{}, address, refusalOf(answer), isFetched(answer)};
  // A refused or unusable answer keeps an empty page and the requested address, which is what the
  // stop message can name.
  if (fetched.refusal != Refusal::None || !fetched.fetched) return fetched;
  fetched.page = documentText(answer.body).text;
  // When the answer reports a final address, the page's addresses resolve against it instead of
  // the one asked for.
  if (!answer.finalAddress.empty()) fetched.address = answer.finalAddress;
  return fetched;
}

}  // namespace

Text desktopPageInstead(const Text& mobileAddress) {
  const size_t schemeEnd = mobileAddress.find("://");
  if (schemeEnd == npos) return {};
  const std::string_view scheme = std::string_view(mobileAddress).substr(0, schemeEnd);
  const size_t hostAt = schemeEnd + 3;
  const size_t hostEnd = mobileAddress.find_first_of("/?#", hostAt);
  const std::string_view authority =
      std::string_view(mobileAddress).substr(hostAt, hostEnd == npos ? npos : hostEnd - hostAt);
  const size_t colon = authority.find(':');
  const std::string_view host = authority.substr(0, colon);
  const std::string_view port = colon == npos ? std::string_view() : authority.substr(colon);
  const bool web = scheme == "http" || scheme == "https";
  // A port must be a colon and at least one digit, so "host:" or "host:8a" yields nothing.
  const bool numbered =
      port.empty() || (port.size() > 1 && port.find_first_not_of("0123456789", 1) == npos);
  // ".m.taobao.com" is 13 characters, so the size check wants a name before it.
  const bool mobile =
      host == "m.intl.taobao.com" || (host.size() > 13 && host.ends_with(".m.taobao.com"));
  const Text desktop = desktopItemAddress(mobileAddress);
  const Text prefix = "https://item.taobao.com";
  if (!web || !numbered || !mobile || !desktop.starts_with(prefix)) return {};
  return concatText(Text(scheme), "://item.taobao.com", Text(port), desktop.substr(prefix.size()));
}

std::optional<ItemPage> readItemPage(const Text& address, const JobSettings& settings,
                                     JobEvents& events, std::shared_ptr<JobMulti> connections) {
  // The check comes before anything is read or fetched, so a bad cookies file stops even a saved
  // page's job.
  if (!settings.cookiesFile.empty()) {
    const CookiesCheck check = checkCookiesFile(settings.cookiesFile);
    if (check.outcome != CookiesCheck::Outcome::Ok)
      return stop(events, JobStop::Cookies, cookiesFileMessage(check, settings.cookiesFile));
  }
  ItemPage item;
  const Text saved = savedPagePath(address);
  if (!saved.empty()) {
    const Bytes body = readSavedPage(saved);
    if (body.empty())
      return stop(events, JobStop::UnreadablePage, unreadableSavedPageMessage(saved));
    item.page = documentText(body).text;
    item.copies = SavedCopies(saved);
    // Its addresses resolve against the address it was saved from (https when it names
    // none), which is also the Referer its pictures are fetched with.
    item.address = savedPageAddress(item.page);
    item.options = optionsWithReferer(settings, item.address, connections);
    item.drawn = drawnDescription(item.page, item.address, item.copies);
    // The refusal is judged on the saved bytes after the description is drawn; a refused saved
    // page still stops the job.
    const Refusal refusal = refusalOf(body, item.address, {});
    if (refusal != Refusal::None) return stop(events, JobStop::Refused, refusalMessage(refusal));
    return item;
  }
  // A fetched page has no saved copies, so item.copies stays default. The requested address stays
  // the Referer for the desktop retry too.
  item.options = optionsWithReferer(settings, address, connections);
  Fetched fetched = fetchPage(address, item.options, settings.retries);
  // A mobile Taobao page as fetched is the app's shell, which draws the item only in the
  // browser: the desktop page of the item, with the same request, shows it.
  const Text desktop = desktopPageInstead(address);
  // The desktop page is tried only when the mobile answer came unrefused yet names no pictures.
  if (!desktop.empty() && fetched.fetched && fetched.refusal == Refusal::None &&
      itemPictures(fetched.page, fetched.address).empty()) {
    events.logLine(concatText("手机页面未显示宝贝，改取电脑版页面：", desktop));
    fetched = fetchPage(desktop, item.options, settings.retries);
  }
  // A refusal is reported ahead of a missing answer; both stop as JobStop::Refused.
  if (fetched.refusal != Refusal::None)
    return stop(events, JobStop::Refused, refusalMessage(fetched.refusal));
  if (!fetched.fetched)
    return stop(events, JobStop::Refused, unfetchedPageMessage(fetched.address));
  item.page = std::move(fetched.page);
  item.address = std::move(fetched.address);
  item.drawn = drawnDescription(item.page, item.address, item.copies);
  return item;
}

}  // namespace taotu
