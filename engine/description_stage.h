// The description stage: each description the rules find for a step, its pictures stored in
// "\宝贝描述" under letter-digit names, and its local page "详情.html" pointing at them.
#pragma once

#include "engine/page_rules.h"

namespace taotu {

// Step 0, 1 or 2 of the stage; the frame raises the progress bar after the first two.
void descriptionStage(PageJobState& job, PageRules& rules, int step);

}  // namespace taotu
