// Replacements at offsets of a text, made in one pass, and text made safe inside a quoted
// HTML attribute: how a description becomes the local "详情.html".
#pragma once

#include <vector>

#include "services/text.h"

namespace taotu {

struct TextEdit {
  size_t offset;  // where the replaced bytes start …
  size_t length;  // … and how many
  Text with;
};

// The text with every edit made; edits are given in any order and never overlap.
Text applyEdits(const Text& text, std::vector<TextEdit> edits);
// & " < > as character references.
Text escapedForHtml(const Text& text);

}  // namespace taotu
