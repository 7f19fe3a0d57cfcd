// The last stage of a page job: fetch the item page again, follow every link that names a
// style sheet, list it in the style-sheet box and store the pictures the sheet addresses
// absolutely, numbered from 1 for each sheet in "\其他图片".
#pragma once

#include "engine/page_job.h"

namespace taotu {

void styleSheetStage(PageJobState& job);

}  // namespace taotu
