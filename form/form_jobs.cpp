#include "form/form_jobs.h"

#include <system_error>
#include <thread>

#include "engine/batch.h"
#include "engine/page_job.h"
#include "engine/saved_page.h"

namespace taotu {
namespace {

// Each test reads the box afresh, as the window's own handler always has.
bool namesOneImage(MainForm& form) {
  const auto endsWith = [&form](const Text& ending) {
    return textRight(form.readText(Control::ItemUrlBox), textLength(ending)) == ending;
  };
  return endsWith("_.webp") || endsWith(".jpg") || endsWith(".gif") || endsWith(".png");
}

// The window's job: a batch of one, its events shown on the form.
class OneItem final : public BatchEvents {
 public:
  explicit OneItem(JobEvents& events) : events_(events) {}
  JobEvents& itemEvents(size_t) override { return events_; }

 private:
  JobEvents& events_;
};

void windowJob(MainForm& form, const Text& address, const JobSettings& settings,
               const FormListeners& listeners) {
  FormEvents events(form, listeners);
  OneItem one(events);
  runBatch({{.choices = {.address = address}, .settings = settings}}, settings.parallel, one);
}

}  // namespace

JobKind dispatchDownload(MainForm& form, const Platform& platform, const JobSettings& settings,
                         const FormListeners& listeners) {
  const Text address = form.readText(Control::ItemUrlBox);
  if (findText(address, ".") == -1) {
    platform.showMessageBox(noAddressMessage);
    return JobKind::None;
  }
  // A saved page's name may end in anything after its ".htm" or ".html" (a file address's
  // query): it is an item page all the same.
  if (namesOneImage(form) && !namesSavedPage(form.readText(Control::ItemUrlBox))) {
    platform.startWorker([&form, address, settings] { windowJob(form, address, settings, {}); });
    return JobKind::SingleImage;
  }
  JobSettings job = settings;
  // The original rules cannot read a file, so a saved page always takes today's.
  job.todaysPages = settings.todaysPages || form.isTicked(Control::TodaysPagesOption) ||
                    namesSavedPage(form.readText(Control::ItemUrlBox));
  // Only today's rules store videos: the original rules' job reads nothing more.
  if (job.todaysPages) job.videos = form.isTicked(Control::VideosOption);
  FormListeners told = listeners;
  told.stopped = [show = platform.showMessageBox, told = listeners.stopped](JobStop stop,
                                                                            const Text& message) {
    // A page without the item's pictures is said in the log and the status label alone.
    if (show && stop != JobStop::NoItemPictures) show(message);
    if (told) told(stop, message);
  };
  platform.startWorker([&form, address, job, told] { windowJob(form, address, job, told); });
  return JobKind::Page;
}

void pageJob(MainForm& form, const JobSettings& settings, const FormListeners& listeners) {
  FormEvents events(form, listeners);
  itemPageJob({.settings = settings}, events);
}

void singleImageJob(MainForm& form, const JobSettings& settings) {
  FormEvents events(form);
  singlePictureJob({.settings = settings}, events);
}

Text makeJobFolder(MainForm& form, const Text& pageKey) {
  if (!form.isTicked(Control::SmartSortingOption)) return {};
  return jobFolderOf(jobKey(form.readText(Control::ItemUrlBox), pageKey));
}

void startDetachedWorker(std::function<void()> job) {
  try {
    std::thread(std::move(job)).detach();
  } catch (const std::system_error&) {
    // No thread could be had: the job does not run, as if the click had not happened.
  }
}

}  // namespace taotu
