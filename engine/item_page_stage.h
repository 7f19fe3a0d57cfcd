// The first stage of a page job: fetch the item page, keep it for the description stage, and
// store every ".jpg" picture it links to as 1.jpg, 2.jpg … in "\主图及属性图".
#pragma once

#include "engine/store_plan.h"

namespace taotu {

void itemPageStage(PageJobState& job);

// The pictures the item page (as kept in pageText) links to, as this stage stores them.
StoreList itemList(const Text& pageText, const Text& folder);

}  // namespace taotu
