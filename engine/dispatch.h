// The download button's action: decide from the address whether it names one picture or an
// item page, and start that job on a worker thread. Also the single-picture job itself.
#pragma once

#include "engine/job_settings.h"
#include "engine/main_form.h"

namespace taotu {

// The item-URL box's text while no address has been given.
extern const Text itemUrlPlaceholder;

// What the item-URL box holds once the focus leaves it: an empty box shows the placeholder
// again; otherwise every "http://" is removed and one put in front. An address that begins
// with "https://", or one that names a saved page, is kept exactly as it is (a "http://" in
// front would make it unfetchable).
Text addressAfterFocusOut(const Text& typed);

enum class JobKind { None, SingleImage, Page };

// Refuses an address without "." (JobKind::None, after the message box); otherwise starts
// the job through platform.startWorker and returns at once, saying which job it started.
// A page job runs with the settings given, with today's rules when the "新版页面" option is
// ticked or the address names a saved page; a page job that stops early shows why through
// platform.showMessageBox (on the job's thread) before the settings' own stopped hears it
// (which alone hears of a page that holds no picture of the item).
JobKind dispatchDownload(MainForm& form, const Platform& platform,
                         const JobSettings& settings = {});

// Fetches the one picture the item-URL box names into the save folder, unless its name exists.
void singleImageJob(MainForm& form, const JobSettings& settings = {});

// Runs a worker on a detached std::thread: what the window uses.
void startDetachedWorker(std::function<void()> job);

}  // namespace taotu
