// The last stage of a page job: every style sheet among the page's links listed in the
// style-sheet box, followed, and the pictures it names stored in "\其他图片".
#pragma once

#include "engine/page_rules.h"

namespace taotu {

void styleSheetStage(PageJobState& job, PageRules& rules);

}  // namespace taotu
