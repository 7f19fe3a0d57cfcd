// The first stage of a page job: the item page read as its rules read it, kept for the later
// stages, and its pictures stored in "\主图及属性图".
#pragma once

#include "engine/page_rules.h"

namespace taotu {

void itemPageStage(PageJobState& job, PageRules& rules);

}  // namespace taotu
