// What a job is asked to do: the address, where it saves, the user's choices and the rules,
// all given once when it starts.
#pragma once

#include "engine/job_settings.h"
#include "services/text.h"

namespace taotu {

// What the user chose for this address.
struct JobChoices {
  // An item page, one picture, or a saved page (its path or file address).
  Text address{};
  // The folder every file goes under, as typed (a backslash between names).
  Text saveFolder{};
  // Store the item page's and the description's pictures, not only the style sheets'.
  bool pageImages = true;
  // A folder per item with a sub-folder per stage and pictures named in order; off, every
  // picture goes into the save folder under its own name.
  bool smartSorting = true;
};

struct JobRequest {
  JobChoices choices{};
  JobSettings settings{};
};

}  // namespace taotu
