// Finding picture and style-sheet addresses in fetched text without parsing it: two
// patterns, fixed clean-up lists, substring tests, and the file name an address gives.
#pragma once

#include "services/text.h"

namespace taotu {

// "http", the shortest run up to a double quote, and that quote.
extern const Text linkPattern;
// "http://", the shortest run up to a ")", and that ")".
extern const Text sheetImagePattern;

// Size suffixes that follow a picture's own name in a thumbnail address, in removal order.
extern const TextList itemPageSuffixes;
extern const TextList pageLinkSuffixes;

// Every match of the pattern in the text, in order of appearance.
TextList harvestLinks(const Text& text, const Text& pattern);
// Removes every ")", then every "'", then every double quote.
Text stripQuotes(const Text& link);
// Removes every occurrence of each suffix in list order, then every "_.webp".
Text stripThumbSuffixes(const Text& link, const TextList& suffixes);
// The link contains ".jpg", ".gif" or ".png".
bool isImageLink(const Text& link);
// ".jpg" before ".gif" before ".png", wherever they stand in the link.
Text imageKind(const Text& link);
// The last piece of the address split at "/" (a trailing "/" makes no empty piece).
Text fileNameFromAddress(const Text& address);
// The folder with a backslash after it, unless its last character (by the character walk)
// already is one.
Text folderWithBackslash(const Text& folder);
// Every slash or backslash (as the file system reads the decoded name) made "_".
Text withoutSeparators(const Text& name);
// A name from the network made one path element: withoutSeparators, and empty when the
// result is still no usable name (empty, "." or "..").
Text pathElement(const Text& name);

}  // namespace taotu
