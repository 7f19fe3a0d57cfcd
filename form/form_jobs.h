// The download button's action as the window has it: decide from the item-URL box whether it
// names one picture or an item page, and start that job on a worker thread, its events shown
// on the form.
#pragma once

#include <functional>

#include "engine/dispatch.h"
#include "form/form_events.h"
#include "form/main_form.h"

namespace taotu {

// Refuses an address without "." (JobKind::None, after the message box); otherwise starts
// the job through platform.startWorker and returns at once, saying which job it started.
// A page job runs with the settings given, with today's rules when the "新版页面" option is
// ticked or the address names a saved page; a page job that stops early shows why through
// platform.showMessageBox (on the job's thread) before the listeners' own stopped hears it
// (which alone hears of a page that holds no picture of the item).
JobKind dispatchDownload(MainForm& form, const Platform& platform, const JobSettings& settings = {},
                         const FormListeners& listeners = {});

// The item-page job on the form's choices, with the settings' rules.
void pageJob(MainForm& form, const JobSettings& settings = {}, const FormListeners& listeners = {});
// Fetches the one picture the item-URL box names into the save folder, unless its name exists.
void singleImageJob(MainForm& form, const JobSettings& settings = {});

// Reads the smart-sorting option and, when ticked, the item-URL box: the job folder a page
// job would make (see jobKey).
Text makeJobFolder(MainForm& form, const Text& pageKey = {});

// Runs a worker on a detached std::thread: what the window uses.
void startDetachedWorker(std::function<void()> job);

}  // namespace taotu
