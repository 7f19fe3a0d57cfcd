// The public XSS vectors beside the repository (../shared/xss-corpus, never copied into it),
// each served as a description to both modes' page writers: read by the fuzz targets' own
// browser tokenizer, no written page runs code or reaches outside its item folder. Skipped
// where the vectors are not there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/safe_page.h"
#include "engine/todays/description.h"
#include "tests/fuzz/page_checks.h"

namespace taotu {
namespace {

const std::filesystem::path kCorpus =
    std::filesystem::path(TAOTU_FIXTURES) / ".." / ".." / ".." / "shared" / "xss-corpus";

void appendUtf8(std::string& out, unsigned long c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The JSON string that starts at `at` (its opening quote), as UTF-8.
std::string jsonString(const std::string& json, size_t at) {
  std::string out;
  for (++at; at < json.size() && json[at] != '"'; ++at) {
    if (json[at] != '\\') {
      out += json[at];
      continue;
    }
    const char e = json[++at];
    const std::string simple = "\"\\/bfnrt";
    const std::string meaning = "\"\\/\b\f\n\r\t";
    if (e != 'u') {
      out += meaning[simple.find(e)];
      continue;
    }
    unsigned long c = std::stoul(json.substr(at + 1, 4), nullptr, 16);
    at += 4;
    if (c >= 0xD800 && c <= 0xDBFF && json.compare(at + 1, 2, "\\u") == 0) {
      c = 0x10000 + ((c - 0xD800) << 10) +
          (std::stoul(json.substr(at + 3, 4), nullptr, 16) - 0xDC00);
      at += 6;
    }
    appendUtf8(out, c);
  }
  return out;
}

// Every vector of the corpus's files, with where it stands.
std::vector<std::pair<std::string, std::string>> vectors() {
  std::vector<std::pair<std::string, std::string>> all;
  for (const auto& entry : std::filesystem::directory_iterator(kCorpus)) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream file(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    const std::string json = bytes.str();
    int n = 0;
    for (size_t at = json.find("\"vector\":"); at != std::string::npos;
         at = json.find("\"vector\":", at + 1))
      all.emplace_back(entry.path().filename().string() + " #" + std::to_string(++n),
                       jsonString(json, json.find('"', at + 9)));
  }
  return all;
}

TEST(XssCorpus, NoVectorLeavesLiveMarkupInEitherMode) {
  if (!std::filesystem::is_directory(kCorpus)) GTEST_SKIP() << "no " << kCorpus;
  const auto vectorList = vectors();
  EXPECT_GE(vectorList.size(), 500u);
  const auto local = [](const Text&) { return Text(); };
  for (const auto& [where, vector] : vectorList) {
    const Text original = safeDescriptionPage(vector);
    const Text todays = composeDescriptionPage(vector, "https://desc.alicdn.com/1", local);
    EXPECT_EQ(fuzz::pageFault(original, true), "") << where << ": " << vector << "\n" << original;
    EXPECT_EQ(fuzz::pageFault(todays, true), "") << where << ": " << vector << "\n" << todays;
    EXPECT_EQ(safeDescriptionPage(original), original) << where;
  }
}

}  // namespace
}  // namespace taotu
