// The download button's action: decide from the address whether it names one picture or an
// item page, and start that job on a worker thread. Also the single-picture job itself.
#pragma once

#include "engine/main_form.h"

namespace taotu {

enum class JobKind { None, SingleImage, Page };

// Refuses an address without "." (JobKind::None, after the message box); otherwise starts
// the job through platform.startWorker and returns at once, saying which job it started.
JobKind dispatchDownload(MainForm& form, const Platform& platform);

// Fetches the one picture the item-URL box names into the save folder, unless its name exists.
void singleImageJob(MainForm& form);

// Runs a worker on a detached std::thread: what the window uses.
void startDetachedWorker(std::function<void()> job);

}  // namespace taotu
