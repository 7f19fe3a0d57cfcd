// The item number a page or an address names, for the per-item folder when the item address
// carries no "id=" (a saved page) and to tell the item's own pictures from other items'.
#pragma once

#include <string_view>

#include "services/text.h"

namespace taotu {

// The digits of the address's "id" parameter, or of a 1688 "/offer/NNN.html" path; empty
// when it names neither.
Text itemIdOfAddress(std::string_view address);

// The digits of `key` written as a script key at `at`: "key":"N", key: N, \"key\":\"N\",
// &quot;key&quot;:N. Empty when it is part of a longer name or not followed that way.
Text keyedDigits(std::string_view text, size_t at, std::string_view key);
// The first number written under `key` anywhere in the text; empty when there is none.
Text scriptKeyedId(std::string_view text, std::string_view key);

// The desktop page's address of an item whose mobile page the address is (detail.m.tmall.com,
// h5.m.taobao.com and Taobao's other m. hosts, m.1688.com): one address for the item whichever
// page showed it. Any other address as it is.
Text desktopItemAddress(const Text& address);

// The first item number written in script data: "itemId":"N", itemId: N, "offerId":N, in
// any quoting. Digits only; empty when there is none.
Text scriptItemId(std::string_view text);

// The page's own item number: its address's (above), else that of the address a saved page
// was saved from (savedPageAddress: the browser's comment, a canonical link), else the script
// data's. Digits only, fit to name a folder; empty when the page names none.
Text pageItemId(const Text& page, const Text& pageAddress);

}  // namespace taotu
