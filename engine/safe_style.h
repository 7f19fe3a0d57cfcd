// Style text (a <style> element's, a style attribute's value) read as a browser reads it,
// escapes and comments included, for what would make an opened page fetch from outside the
// item folder or run code.
#pragma once

#include <string_view>

#include "services/text.h"

namespace taotu {

// The style text reaching nothing it should not: an @import of anything outside the item
// folder taken out whole; a url() (or a string in image-set() and its kin) that is not a
// picture the page may draw made "none"; any other string naming a javascript:, vbscript:,
// file: or data: address made "none". Read both byte by byte and with double-byte characters,
// since the page may be read either way. Style text that holds none of these stays as it is.
Text safeStyle(std::string_view css);

}  // namespace taotu
