// Where a listing goes on: the address of its next page, for following a shop's item list
// over several pages.
#pragma once

#include "services/text.h"

namespace taotu {

// The listing's next page: a rel="next" link, the pager's next link (a class "next" or
// "…-next", or the words "下一页"), else the page number moved on when the script data says
// more pages follow ("currentPage" below "totalPage"). Absolute http or https; empty on the
// last page, when the next link is disabled, or when the page names none. pageAddress is
// where the page came from; a saved page's path takes the address it was saved from.
Text nextListingPage(const Text& page, const Text& pageAddress);

// Where a shop's search page (Taobao's and Tmall's search.htm and categories) loads its item
// list from once in the browser: the value of its hidden J_ShopAsynSearchURL, made absolute;
// empty when the page has none.
Text asyncListAddress(const Text& page, const Text& pageAddress);

// Such a list as it arrives, its quotes and slashes escaped for a script (\" \/ \n), made
// markup again.
Text unescapedList(const Text& body);

}  // namespace taotu
