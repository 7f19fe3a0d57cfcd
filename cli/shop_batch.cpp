/*
 * This code builds the list of items a batch works through: the given addresses in order, then
 * each --items-from listing's items, skipping any key already seen. Listings are fetched once per
 * listing, with a retrying fetch, and each listing adds a note line and, if it stopped early, an
 * error line with exit status 3. The file also composes the line said when a host refuses item
 * pages, and the summary object that closes --json output.
 */
#include "cli/shop_batch.h"

#include <set>

#include "engine/shop/listing_read.h"
#include "services/encoding.h"
#include "services/retry.h"

namespace taotu {

BatchItems batchItems(const std::vector<std::string>& addresses, const CliOptions& options) {
  BatchItems batch;
  std::set<Text> keys;
  // Keys serve the archive and the listings alone: a saved page is not read for one otherwise.
  const bool keyed = !options.itemsFrom.empty() || !options.downloadArchive.empty();
  for (const std::string& given : addresses) {
    const Text address = utf8ToText(given);
    // Given addresses are always kept, even when repeated; the key set filters only listed items,
    // and an address without a key never enters it.
    batch.items.push_back({address, keyed ? itemKeyOfRequest(address) : Text()});
    if (!batch.items.back().key.empty()) keys.insert(batch.items.back().key);
  }
  // Without listings, nothing is fetched.
  if (options.itemsFrom.empty()) return batch;

  RequestShape shape = options.request;
  shape.browser = true;
  shape.cookiesFile = utf8ToText(options.cookies);
  const RequestOptions requestOptions(shape);
  const FetchFunction fetch = withRetries(
      [requestOptions](const Text& address, FetchKind kind) {
        return fetchAnswer(address, requestOptions, kind);
      },
      options.retries >= 0 ? options.retries : 2);
  for (const std::string& listing : options.itemsFrom) {
    const ListingRead read = readListing(utf8ToText(listing), options.pages, fetch);
    int added = 0;
    for (const ListedItem& item : read.items)
      if (keys.insert(item.key).second) {
        batch.items.push_back({item.address, item.key});
        ++added;
      }
    // The note gives the listing's page count, the number of items listed and how many of them
    // were newly added.
    batch.notes.push_back(textToUtf8(concatText(
        "列表页面 ", utf8ToText(listing), "：", intToText(read.pages), "页，找到",
        intToText(static_cast<int>(read.items.size())), "个宝贝，新加入", intToText(added), "个")));
    if (!read.problem.empty()) {
      batch.errors.push_back(
          textToUtf8(concatText("列表页面 ", utf8ToText(listing), "：", read.problem)));
      // One problem sets status 3, but later listings are still read.
      batch.status = 3;
    }
  }
  return batch;
}

std::string hostStoppedLine(const BatchLedger::Heard& heard, const std::string& archiveFile) {
  Text line = concatText(
      Text(heard.host), "拒绝了宝贝页面，本次不再向它请求宝贝页面，还有", intToText(heard.notDone),
      "个宝贝未下载。请在浏览器中登录或通过验证后重新导出Cookies文件（--cookies），");
  // The advice ends differently: it names the archive file when one is set, and otherwise suggests
  // --download-archive.
  line = archiveFile.empty()
             ? concatText(
                   line, "再运行同样的命令，并加上 --download-archive 文件，以后可跳过已完成的宝贝")
             : concatText(line, "再运行同样的命令：已完成的宝贝记录在 ", utf8ToText(archiveFile),
                          " 中，不会再次下载");
  return textToUtf8(line);
}

std::string summaryJson(const BatchTally& tally, int status) {
  return "{\"summary\":{\"items\":" + std::to_string(tally.total()) +
         ",\"done\":" + std::to_string(tally.done) + ",\"failed\":" + std::to_string(tally.failed) +
         ",\"refused\":" + std::to_string(tally.refused) +
         ",\"archived\":" + std::to_string(tally.archived) +
         ",\"notStarted\":" + std::to_string(tally.notStarted) +
         ",\"status\":" + std::to_string(status) + "}}";
}

}  // namespace taotu
