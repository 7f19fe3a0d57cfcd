// Regular-expression search over the bytes of a Text (Boost.Regex, Perl syntax): every
// successive match, each search starting where the previous match ended.
#pragma once

#include <memory>
#include <vector>

#include "services/text.h"

namespace taotu {

// One capture of a match: byte offset from the start of the whole text, and length.
struct SubMatch {
  int offset = 0;
  int length = 0;
  bool matched = false;
};
// The whole match first, then each group in the order of its opening parenthesis.
using Match = std::vector<SubMatch>;
using MatchList = std::vector<Match>;

// One compiled expression, or nothing.
class Pattern {
 public:
  struct Compiled;
  std::shared_ptr<const Compiled> compiled;
};

// False, and the pattern unchanged, when the source is not a valid expression.
bool compilePattern(Pattern& pattern, const Text& source, bool caseSensitive = true);
// Every match in order; an engine error ends the list early and goes no further.
MatchList searchAll(const Pattern& pattern, const Text& subject);
// The text of the whole match, taken from the same subject that was searched.
Text matchText(const Match& match, const Text& subject);

int itemCount(const MatchList& list);
// Element i (1-based), or an empty Match outside 1..itemCount.
Match itemAt(const MatchList& list, int i);

}  // namespace taotu
