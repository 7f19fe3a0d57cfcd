// An item page the user saved from the browser and gives in place of its web address:
// which item addresses name one on this machine, reading it, and the web address the
// browser saved it from.
#pragma once

#include "services/text.h"

namespace taotu {

// The largest saved page that is read; browsers save item pages of a few MB.
extern const size_t maxSavedPageBytes;

// The path (Text, as the file layer reads it) of the ".htm" or ".html" page the item address
// names: a file address (file:///abs, file://localhost/abs, file:/abs; percent-encoded UTF-8;
// its query and fragment dropped), an absolute path, or a relative path of a file that exists
// (made absolute), so that "item.taobao.com/item.htm" stays a web address. Empty when the
// address names no saved page.
Text savedPagePath(const Text& address);
bool namesSavedPage(const Text& address);

// The page's bytes; empty when it cannot be read or is larger than maxSavedPageBytes.
Bytes readSavedPage(const Text& path);
// What the user reads when a saved page cannot be read, naming it.
Text unreadableSavedPageMessage(const Text& path);

// The http or https address the page was saved from, where the browser left one: the
// "saved from url" comment, else a canonical link, else og:url; a protocol-relative one
// takes https. Empty when the page names none.
Text savedPageAddress(const Text& page);

}  // namespace taotu
