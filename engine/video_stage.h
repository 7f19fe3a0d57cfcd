// The item's videos, after its pictures: those the rules give, stored in "\宝贝视频" by
// position (1.mp4, 2.mp4 …); no folder is made for an item without one.
#pragma once

#include "engine/page_rules.h"

namespace taotu {

void videoStage(PageJobState& job, PageRules& rules);

}  // namespace taotu
