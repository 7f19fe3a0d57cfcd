// The item page a job of today's rules reads when it begins: a saved page from disk, or the
// page fetched with the job's request; a mobile Taobao page fetched as the app's empty shell
// gives way to the desktop page of the same item.
#pragma once

#include <optional>

#include "engine/job_events.h"
#include "engine/job_settings.h"
#include "engine/todays/description.h"
#include "engine/todays/saved_copies.h"
#include "services/http_fetch.h"

namespace taotu {

struct ItemPage {
  Text page;               // made Text
  Text address;            // what its addresses resolve against
  SavedCopies copies;      // a saved page's own copies of its pictures
  RequestOptions options;  // the job's request, with the page as the pictures' Referer
  // The description the page holds drawn, when it holds one with pictures.
  DescriptionDocument drawn;
};

// The page at the address, or none once the job has been stopped (an unusable cookies file, an
// unreadable saved page, a refusal, no answer), the events told why.
// Its requests run on `connections` when given (a batch's), else on the job's own.
std::optional<ItemPage> readItemPage(const Text& address, const JobSettings& settings,
                                     JobEvents& events,
                                     std::shared_ptr<JobMulti> connections = nullptr);

// Where the desktop page of a mobile Taobao item page (h5.m.taobao.com, main.m.taobao.com,
// a.m.taobao.com, m.intl.taobao.com) is fetched, by the mobile address's scheme and port;
// empty for any other address.
Text desktopPageInstead(const Text& mobileAddress);

}  // namespace taotu
