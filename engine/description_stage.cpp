/*
 * Runs one step of the description stage: when the rules give a DescriptionWork for the step, its
 * pictures are stored into a new stage folder, each result is reported back to the work, and the
 * work then finishes with that folder.
 */
#include "engine/description_stage.h"

namespace taotu {

void descriptionStage(PageJobState& job, PageRules& rules, int step) {
  const std::unique_ptr<DescriptionWork> description = rules.description(job, step);
  if (!description) return;
  job.stageCounter = 1;
  const Text folder = makeStageFolder(job, "\\宝贝描述");
  job.plan.storeAll(job, description->pictures(job, folder),
                    [&](const Candidate& picture, const Text& name, bool written) {
                      description->stored(job, picture, name, written);
                    });
  description->finish(job, folder);
}

}  // namespace taotu
