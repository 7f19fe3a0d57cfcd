/*
 * Writes an item's facts as labelled lines, reads them back, and merges old with new so the file
 * keeps what any page gave. labels() pairs each fixed label with an ItemFacts member pointer, so
 * writing, parsing and merging walk the same five fields in the same order. Choices follow as
 * "property：value → picture". updatedFactsFile reads the file as UTF-8, merges, and writes UTF-8
 * only when the bytes change.
 */
#include "engine/todays/facts_file.h"

#include <algorithm>
#include <array>
#include <utility>

#include "services/encoding.h"
#include "services/files.h"

namespace taotu {
namespace {

// No facts file of this program comes near it.
constexpr size_t kLongestFactsFile = 1 << 20;

// The full-width colon separates label from value. The parser splits at its first occurrence, so a
// value may hold more.
const Text kColon = "：";
const Text kArrow = " → ";

std::array<std::pair<Text, Text ItemFacts::*>, 5> labels() {
  return {{{"地址", &ItemFacts::address},
           {"编号", &ItemFacts::key},
           {"标题", &ItemFacts::title},
           {"店铺", &ItemFacts::shop},
           {"价格", &ItemFacts::price}}};
}

// One line of the file: no line break may come from the page.
Text oneLine(const Text& text) {
  // Without this, a value holding a break would start a line the parser reads as another fact.
  Text line = text;
  for (char& c : line)
    if (c == '\r' || c == '\n') c = ' ';
  return line;
}

const ChoiceFact* choiceOf(const ItemFacts& facts, const ChoiceFact& like) {
  for (const ChoiceFact& choice : facts.choices)
    if (choice.property == like.property && choice.value == like.value) return &choice;
  return nullptr;
}

}  // namespace

Text factsFileText(const ItemFacts& facts) {
  Text text;
  for (const auto& [label, field] : labels())
    if (!(facts.*field).empty()) text += concatText(label, kColon, oneLine(facts.*field), "\r\n");
  for (const ChoiceFact& choice : facts.choices) {
    text += concatText(oneLine(choice.property), kColon, oneLine(choice.value));
    if (!choice.picture.empty()) text += concatText(kArrow, oneLine(choice.picture));
    text += "\r\n";
  }
  return text;
}

ItemFacts parsedFactsFile(const Text& text) {
  ItemFacts facts;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find('\n', at), text.size());
    Text line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const int found = findText(line, kColon);  // from 1; 0 for none
    // Lines with no colon, or with nothing before it (found == 1), are skipped.
    if (found <= 1) continue;
    const size_t colon = static_cast<size_t>(found - 1);
    const Text label = line.substr(0, colon);
    const Text value = line.substr(colon + kColon.size());
    bool known = false;
    for (const auto& [name, field] : labels()) {
      if (label != name) continue;
      // A label seen twice keeps the value of its last line.
      facts.*field = value;
      known = true;
    }
    if (known) continue;
    const size_t arrow = value.find(kArrow);
    if (arrow == Text::npos) {
      facts.choices.push_back({label, value, {}});
    } else {
      facts.choices.push_back({label, value.substr(0, arrow), value.substr(arrow + kArrow.size())});
    }
  }
  return facts;
}

ItemFacts mergedFacts(const ItemFacts& older, const ItemFacts& newer) {
  // Newer's fields and choices come first, and older's choices that newer lacks are appended after
  // them.
  ItemFacts merged = newer;
  for (const auto& [label, field] : labels())
    if ((merged.*field).empty()) merged.*field = older.*field;
  for (ChoiceFact& choice : merged.choices) {
    const ChoiceFact* earlier = choiceOf(older, choice);
    // Older's picture is used only when newer gives none for the same property and value.
    if (earlier && choice.picture.empty()) choice.picture = earlier->picture;
  }
  for (const ChoiceFact& choice : older.choices)
    if (!choiceOf(newer, choice)) merged.choices.push_back(choice);
  return merged;
}

ItemFacts updatedFactsFile(StoreStep& store, const Text& path, const ItemFacts& facts) {
  // A missing file reads as empty, which parses to no facts.
  const Bytes before = fileExists(path) ? readFile(path, kLongestFactsFile) : Bytes();
  const std::string earlier(before.begin(), before.end());
  const ItemFacts merged = mergedFacts(parsedFactsFile(utf8ToText(earlier)), facts);
  const std::string text = textToUtf8(factsFileText(merged));
  // An unchanged file is not written again.
  if (text != earlier) store.write(path, Bytes(text.begin(), text.end()));
  return merged;
}

}  // namespace taotu
