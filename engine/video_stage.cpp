/*
 * Runs the video stage only when the rules list at least one video, then restores the job's
 * previous stage.
 */
#include "engine/video_stage.h"

namespace taotu {

void videoStage(PageJobState& job, PageRules& rules) {
  // The first listing uses a foreseen folder, so no folder is made on disk for an item without
  // videos; only after that is the real folder made and the list taken again.
  if (rules.videoList(job, foreseenStageFolder(job, "\\宝贝视频")).candidates.empty()) return;
  const PageStage before = job.stage;
  job.stage = PageStage::Video;
  job.stageCounter = 1;
  const StoreList list = rules.videoList(job, makeStageFolder(job, "\\宝贝视频"));
  job.plan.storeAll(job, list, [&](const Candidate& video, const Text& name, bool written) {
    rules.stored(job, PageStage::Video, list, video, name, written);
  });
  job.stage = before;
}

}  // namespace taotu
