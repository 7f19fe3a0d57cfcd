/*
 * Rebuilds a text with its edits made in one forward pass over offsets, and escapes & " < > for
 * use inside a quoted attribute.
 */
#include "engine/text_edits.h"

#include <algorithm>

namespace taotu {

Text applyEdits(const Text& text, std::vector<TextEdit> edits) {
  // Stable, so edits at the same offset keep their given order, such as an insertion of length 0
  // before a replacement there.
  std::stable_sort(edits.begin(), edits.end(),
                   [](const TextEdit& a, const TextEdit& b) { return a.offset < b.offset; });
  Text out;
  size_t at = 0;
  for (const TextEdit& edit : edits) {
    out.append(text, at, edit.offset - at);
    out += edit.with;
    at = edit.offset + edit.length;
  }
  // The bytes after the last edit, or the whole text when there are no edits.
  out.append(text, at, Text::npos);
  return out;
}

Text escapedForHtml(const Text& text) {
  Text out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace taotu
