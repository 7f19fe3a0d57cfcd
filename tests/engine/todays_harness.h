// What the whole-job tests of today's item pages share: an era's page served with its
// description, style sheet and pictures; one run of a job with what it showed and fetched; the
// tree an era gives; and the local references of a "详情.html".
#pragma once

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "engine/original/links.h"
#include "tests/engine/job_harness.h"
#include "tests/engine/todays_eras.h"

namespace taotu::test {

inline void PrintTo(const Era& era, std::ostream* out) {
  *out << era.page.fixture;
}

// The era's page, description and sheet as the fixtures hold them, for this server.
inline std::string eraText(const Site& site, const EraDocument& document) {
  return withServer(fixture("todays/" + document.fixture), site.origin());
}

// Serves the era's documents and every picture the rules take from them, but the missing ones.
inline std::string serveEra(Site& site, const Era& era, const std::set<std::string>& missing = {}) {
  for (const EraDocument* document : {&era.page, &era.description, &era.sheet})
    site.server.on(document->target, Reply{.body = eraText(site, *document)});
  for (const auto* pictures : {&era.item, &era.described, &era.sheetPictures})
    for (const PictureCandidate& picture : *pictures)
      if (!missing.count(picture.address)) site.pictures({picture.address});
  return site.origin() + era.page.target;
}

// The same documents and pictures as files for a server that takes them all up front (the
// HTTP/2 server), for the server's origin.
inline std::map<std::string, std::string> eraFiles(const Era& era, const std::string& origin) {
  std::map<std::string, std::string> files;
  for (const EraDocument* document : {&era.page, &era.description, &era.sheet})
    files[document->target] = withServer(fixture("todays/" + document->fixture), origin);
  for (const auto* pictures : {&era.item, &era.described, &era.sheetPictures})
    for (const PictureCandidate& picture : *pictures)
      files[picture.address] = pictureBytes(picture.address);
  return files;
}

// The description's pictures the item stage has not stored already.
inline std::vector<PictureCandidate> ownDescribed(const Era& era) {
  std::vector<PictureCandidate> own;
  for (const PictureCandidate& picture : era.described)
    if (std::find(era.item.begin(), era.item.end(), picture) == era.item.end())
      own.push_back(picture);
  return own;
}

// Every picture of the era once, in the order the job stores them: item, description, sheets.
inline std::vector<PictureCandidate> allPictures(const Era& era) {
  std::vector<PictureCandidate> all = era.item;
  for (const auto& more : {ownDescribed(era), era.sheetPictures})
    for (const PictureCandidate& picture : more)
      if (std::find(all.begin(), all.end(), picture) == all.end()) all.push_back(picture);
  return all;
}

// What one job showed and fetched.
struct JobRun {
  // The tree written, "宝贝信息.txt" aside: that file is facts (below).
  std::map<Text, std::string> tree;
  std::string facts;  // the item folder's "宝贝信息.txt", when written
  std::vector<std::string> calls;
  std::vector<std::string> requests;
  Text log, sheetBox, descriptionBox, statusLabel;
  std::vector<int> positions;
  std::vector<Text> statusTexts;
  std::vector<std::pair<JobStop, Text>> stops;
};

struct JobOptions {
  int parallel = 1;
  bool smartSorting = true;
  bool pageImages = true;
  Text cookiesFile{};
  bool videos = false;
  RequestShape request{};  // the user's own request choices (a host resolved to the server)
};

// Runs one job with today's rules into the save folder, as the dispatch would start it.
inline JobRun runTodays(Site& site, const TempFolder& save, const Text& itemAddress,
                        const JobOptions& options = {}) {
  RecordingForm form;
  form.tick(Control::PageImagesOption, options.pageImages);
  form.tick(Control::SmartSortingOption, options.smartSorting);
  JobRun run;
  JobSettings settings{
      .parallel = options.parallel, .todaysPages = true, .cookiesFile = options.cookiesFile};
  settings.videos = options.videos;
  settings.request = options.request;
  const FormListeners listeners{.stopped = [&run](JobStop stop, const Text& message) {
    run.stops.emplace_back(stop, message);
  }};
  const int before = site.server.total();
  runPageJob(prepare(form, itemAddress, save), settings, listeners);
  const std::vector<std::string> all = site.targets();
  run.tree = savedTree(save.path());
  for (auto at = run.tree.begin(); at != run.tree.end(); ++at) {
    if (!at->first.ends_with("/宝贝信息.txt")) continue;
    run.facts = at->second;
    run.tree.erase(at);
    break;
  }
  run.calls = rendered(form.calls(), save.text());
  run.requests.assign(all.begin() + before, all.end());
  run.log = form.text(Control::ImageUrlLog);
  run.sheetBox = form.text(Control::StyleSheetBox);
  run.descriptionBox = form.text(Control::DescriptionBox);
  run.statusLabel = form.text(Control::StatusLabel);
  run.positions = form.positionsWritten();
  run.statusTexts = form.textsWritten("setText", Control::StatusLabel);
  return run;
}

inline Text logOf(const Site& site, const std::vector<PictureCandidate>& pictures) {
  Text log;
  for (const PictureCandidate& picture : pictures) log += site.origin() + picture.address + "\r\n";
  return log;
}

// "A0", "A1" … "A9", "B0" … for the description's pictures by position from 0.
inline Text letterDigit(size_t position) {
  return std::string(1, static_cast<char>('A' + position / 10)) + std::to_string(position % 10);
}

// The summary line of one stage.
inline Text summaryLine(const Text& stage, int found, int fetched, int existing, int failed) {
  return stage + "：找到" + std::to_string(found) + "，新下载" + std::to_string(fetched) +
         "，已存在" + std::to_string(existing) + "，失败" + std::to_string(failed) + "\r\n";
}

// Every address of the page that points at a local file (src, href, url()), its escapes undone,
// that names no file or folder under `folder`; and how many local ones there were.
inline std::vector<Text> missingLocalReferences(const std::string& page,
                                                const std::filesystem::path& folder,
                                                int* localCount = nullptr) {
  std::vector<Text> missing;
  int local = 0;
  for (const auto& [opening, closing] :
       {std::pair<std::string, char>{" src=\"", '"'}, {" href=\"", '"'}, {"url(", ')'}}) {
    for (size_t at = page.find(opening); at != std::string::npos; at = page.find(opening, at + 1)) {
      const size_t begin = at + opening.size();
      Text value = replaceAll(page.substr(begin, page.find(closing, begin) - begin), "&amp;", "&");
      if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"') &&
          value.back() == value.front())
        value = value.substr(1, value.size() - 2);
      if (value.starts_with("http://") || value.starts_with("https://") || value.empty()) continue;
      for (const auto& [escape, character] :
           {std::pair<Text, Text>{"%3F", "?"}, {"%23", "#"}, {"%25", "%"}})
        value = replaceAll(value, escape, character);
      ++local;
      if (!std::filesystem::exists(folder / textToUtf8(value))) missing.push_back(value);
    }
  }
  if (localCount) *localCount = local;
  return missing;
}

// The page with every marketplace host made the test server: the picture hosts gd1…gd4, gdp
// and gw by the name localhost, every other by its address, so that one picture still comes
// under two hosts; "https:" becomes "http:" for them.
inline std::string pointedAtServer(const std::string& page, const Site& site) {
  const std::string port = site.origin().substr(site.origin().rfind(':') + 1);
  static const std::regex host(
      R"((https?:)?//((?:[a-z0-9-]+\.)*(?:alicdn|taobao|tmall|1688|taobaocdn)\.com)\b)");
  std::string out;
  auto from = page.cbegin();
  for (std::sregex_iterator at(page.begin(), page.end(), host), end; at != end; ++at) {
    const std::smatch& match = *at;
    out.append(from, match[0].first);
    const std::string name = match[2].str();
    const bool local = name.starts_with("gd") || name.starts_with("gw");
    out += std::string(match[1].matched ? "http:" : "") + "//" +
           (local ? "localhost:" : "127.0.0.1:") + port;
    from = match[0].second;
  }
  out.append(from, page.cend());
  return out;
}

}  // namespace taotu::test
