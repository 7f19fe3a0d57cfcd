// The jobs of the window's batch (批量下载): each item a page job with today's rules and the
// window's cookies, run on the batch's thread, its pictures counted as they are told.
#pragma once

#include "shell/batch_dialog.h"
#include "shell/window_form.h"

namespace taotu {

BatchDialogJobs windowBatchJobs(const Text& cookiesFile);

// The advert panel's "批量下载" opens the batch's dialog (one for the window's life), which
// saves where the window saves, with the window's cookies file of the moment.
void bindBatchDialog(MainWindow& window, MainForm& form);

}  // namespace taotu
