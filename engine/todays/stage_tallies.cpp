/*
 * Counts each stored picture against its stage and turns the counts into the closing log lines.
 * count marks its stage as run, so summary includes it even when ran was never called. summary
 * walks Item, Video, Description and StyleSheets in that fixed order.
 */
#include "engine/todays/stage_tallies.h"

#include <utility>

namespace taotu {

// Every outcome raises found as well as one of the three outcome counts, so found stays equal to
// written plus existing plus failed; two Written and one Failed give found 3.
void StageTallies::count(PageStage stage, Outcome outcome) {
  Tally& tally = at(stage);
  tally.ran = true;
  ++tally.found;
  switch (outcome) {
    case Outcome::Written:
      ++tally.written;
      break;
    case Outcome::Existing:
      ++tally.existing;
      break;
    case Outcome::Failed:
      ++tally.failed;
      break;
  }
}

TextList StageTallies::summary() const {
  const std::array<std::pair<PageStage, Text>, 4> stages = {{{PageStage::Item, "主图及属性图"},
                                                             {PageStage::Video, "宝贝视频"},
                                                             {PageStage::Description, "宝贝描述"},
                                                             {PageStage::StyleSheets, "其他图片"}}};
  TextList lines;
  for (const auto& [stage, name] : stages) {
    const Tally& tally = at(stage);
    // A stage that never ran is left out; a stage marked by ran with nothing counted still gets a
    // line of zeros.
    if (!tally.ran) continue;
    lines.push_back(concatText(name, "：找到", intToText(tally.found), "，新下载",
                               intToText(tally.written), "，已存在", intToText(tally.existing),
                               "，失败", intToText(tally.failed)));
  }
  return lines;
}

}  // namespace taotu
