// The item's own videos that its page names (a ".mp4" address in script data, a <video> or
// <source> element, "videoUrl" and its kin): only addresses the page holds, never a video
// service asked.
#pragma once

#include "services/text.h"

namespace taotu {

// Whether the address names a video file: its path ends in ".mp4", whatever the case.
bool isVideoAddress(std::string_view address);

// The item's videos in page order, each once (one video under several hosts, schemes or
// queries is one): not those of the drawn description, the shop's modules or decoration, nor
// another item's.
TextList itemVideos(const Text& page, const Text& pageAddress);

}  // namespace taotu
