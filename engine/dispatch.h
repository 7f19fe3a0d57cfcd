// The engine's entrance: decide from the address whether it names one picture or an item
// page, and run that job. Also the single-picture job itself.
#pragma once

#include "engine/job_events.h"
#include "engine/job_request.h"
#include "engine/page_job.h"

namespace taotu {

// The item-URL box's text while no address has been given.
extern const Text itemUrlPlaceholder;

// What the item-URL box holds once the focus leaves it: an empty box shows the placeholder
// again; otherwise every "http://" is removed and one put in front. An address that begins
// with "https://", or one that names a saved page, is kept exactly as it is (a "http://" in
// front would make it unfetchable).
Text addressAfterFocusOut(const Text& typed);

// The job an address makes: none without a "."; one picture when it ends in ".jpg", ".gif",
// ".png" or "_.webp" and names no saved page; else an item page.
JobKind jobKindOf(const Text& address);
// What "宝贝链接还未输入！" says of an address without a ".".
extern const Text noAddressMessage;

// Runs the job the request's address makes on this thread, telling the events, and says which
// it ran (JobKind::None runs nothing and tells nothing). A page job takes today's rules when
// the settings ask for them or the address names a saved page.
JobKind runJob(const JobRequest& request, JobEvents& events, const JobPlace& place = {});

// Fetches the one picture the address names into the save folder, unless its name exists.
void singlePictureJob(const JobRequest& request, JobEvents& events);

}  // namespace taotu
