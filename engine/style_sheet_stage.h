// The last stage of a page job: fetch the item page again, follow every link that names a
// style sheet, list it in the style-sheet box and store the pictures the sheet addresses
// absolutely, numbered from 1 for each sheet in "\其他图片".
#pragma once

#include "engine/store_plan.h"

namespace taotu {

void styleSheetStage(PageJobState& job);

// The pictures a style sheet addresses absolutely, as this stage stores them.
StoreList sheetList(const Text& sheet, const Text& folder);
// Announces every style sheet the page links to and foresees each one's pictures.
void foreseeSheets(StorePlan::Foresight& ahead, const Text& page, const Text& folder);

}  // namespace taotu
