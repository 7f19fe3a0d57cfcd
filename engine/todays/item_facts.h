// What an item page says of the item beside its pictures: its title, shop, the price as shown,
// and its attribute choices with the picture of each, read from the page's markup and script
// data as the marketplaces write them.
#pragma once

#include "engine/job_settings.h"
#include "engine/todays/saved_copies.h"
#include "services/text.h"

namespace taotu {

// The facts the page gives; each is empty when the page does not say. A choice whose picture a
// saved page keeps only as its copy (copies) has that copy's address.
ItemFacts itemFacts(const Text& page, const Text& pageAddress, const SavedCopies& copies = {});

}  // namespace taotu
