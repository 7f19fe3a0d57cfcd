#include "services/pattern.h"

#include <boost/regex.hpp>

#include <climits>
#include <exception>

namespace taotu {

struct Pattern::Compiled {
  boost::regex expression;
};

bool compilePattern(Pattern& pattern, const Text& source, bool caseSensitive) {
  auto compiled = std::make_shared<Pattern::Compiled>();
  try {
    const auto options =
        caseSensitive ? boost::regex::perl : boost::regex::perl | boost::regex::icase;
    compiled->expression.assign(source.data(), source.data() + source.size(), options);
  } catch (const std::exception&) {
    return false;  // regex_error for a bad expression; the pattern keeps what it held
  }
  pattern.compiled = std::move(compiled);
  return true;
}

MatchList searchAll(const Pattern& pattern, const Text& subject) {
  MatchList list;
  // Offsets are 32-bit; a text beyond that has no matches rather than wrong ones.
  if (!pattern.compiled || subject.empty() || subject.size() > INT_MAX) return list;
  const boost::regex& expression = pattern.compiled->expression;
  const auto flags = boost::match_default | boost::format_all;
  // The search runs over the caller's own bytes: a page of many megabytes is not copied.
  const char* const begin = subject.data();
  const char* const end = begin + subject.size();
  const char* resume = begin;
  try {
    boost::cmatch found;
    // Each search treats the resume point as the start of the text: no flag tells the
    // engine that bytes stand before it.
    while (boost::regex_search(resume, end, found, expression, flags)) {
      Match match;
      for (size_t i = 0; i < found.size(); ++i) {
        SubMatch sub;
        if (found[i].matched) {
          sub.offset = static_cast<int>(found[i].first - begin);
          sub.length = static_cast<int>(found[i].length());
          sub.matched = true;
        }
        match.push_back(sub);
      }
      list.push_back(std::move(match));
      // An empty match would be found again at the same place forever, so it ends the
      // search wherever it stands.
      if (found[0].second == begin || found[0].length() == 0) break;
      resume = found[0].second;
    }
  } catch (const std::exception&) {
    // The engine gave up (complexity or stack limits): what was found so far stands.
  }
  return list;
}

Text matchText(const Match& match, const Text& subject) {
  if (match.empty() || !match[0].matched || match[0].length <= 0) return {};
  const SubMatch& whole = match[0];
  if (whole.offset < 0 || static_cast<size_t>(whole.offset) >= subject.size()) return {};
  return subject.substr(static_cast<size_t>(whole.offset), static_cast<size_t>(whole.length));
}

int itemCount(const MatchList& list) {
  return static_cast<int>(list.size());
}

Match itemAt(const MatchList& list, int i) {
  if (i < 1 || i > itemCount(list)) return {};
  return list[static_cast<size_t>(i - 1)];
}

}  // namespace taotu
