// The description stage: the three ways an item page names its description document, each
// fetched, cleaned through the description box, its pictures stored under letter-digit
// names and, with a job folder, written back as "详情.html" pointing at the local files.
#pragma once

#include "engine/store_plan.h"

namespace taotu {

enum class DescriptionSource { DynamicScript, DescUrl, TfsUrl };

void descriptionSource(PageJobState& job, DescriptionSource source);

// The address of the description document the source's marker names in the page; false when
// the marker is missing or no address can be cut out after it.
bool descriptionAddress(const Text& pageText, DescriptionSource source, Text& address);
// The pictures a description document links to, as the source stores them.
StoreList descriptionList(DescriptionSource source, const Text& document, const Text& folder);

// Sets the description box to the document, strips its script wrapping there step by step
// and returns what the box hands back.
Text cleanDescription(MainForm& form, const Text& document);

}  // namespace taotu
