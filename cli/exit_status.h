// taotu-cli's exit statuses, and how the outcomes of a batch's addresses make one of them.
#pragma once

#include "engine/job_settings.h"

namespace taotu::exitStatus {

constexpr int ok = 0;          // every picture stored or already there
constexpr int unreadable = 1;  // a batch file, saved page, cookies file or the save folder
constexpr int usage = 2;       // a wrong option, or an address refused before any job
constexpr int refused = 3;     // an item page refused or not fetched
constexpr int failed = 4;      // a picture, description or style sheet that failed

// Why a page job stopped early, as an exit status; a reason added later counts as a refused
// page unless named here.
int ofStop(JobStop stop);

// Of two statuses, the one a batch ends with: 3 over 4 over 2 over 1 over 0.
int worse(int a, int b);

}  // namespace taotu::exitStatus
