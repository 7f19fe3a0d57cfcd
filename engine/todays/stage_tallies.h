// What each stage of a job of today's pages found and stored, and the summary the image-URL
// log closes with: "主图及属性图：找到12，新下载10，已存在1，失败1", one line per stage that ran.
#pragma once

#include <array>

#include "engine/job_settings.h"
#include "services/text.h"

namespace taotu {

class StageTallies {
 public:
  enum class Outcome { Written, Existing, Failed };

  void ran(PageStage stage) { at(stage).ran = true; }
  // One more picture of the stage (which has then run).
  void count(PageStage stage, Outcome outcome);
  bool hasRun(PageStage stage) const { return at(stage).ran; }
  int found(PageStage stage) const { return at(stage).found; }
  // The lines (without their line break) of the stages that ran, in the order their folders fill: the item's pictures,
  // its videos, the description, the style sheets.
  TextList summary() const;

 private:
  struct Tally {
    bool ran = false;
    int found = 0;
    int written = 0;
    int existing = 0;
    int failed = 0;
  };
  Tally& at(PageStage stage) { return tallies_[static_cast<size_t>(stage)]; }
  const Tally& at(PageStage stage) const { return tallies_[static_cast<size_t>(stage)]; }

  std::array<Tally, 5> tallies_{};  // by PageStage
};

}  // namespace taotu
