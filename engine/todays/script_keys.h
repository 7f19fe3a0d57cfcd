// What stands before an address in markup and script data: its quote in any form, the key
// or the list it is the value of, the attribute or the CSS function it is written in.
#pragma once

#include <string_view>
#include <vector>

#include "engine/todays/address_forms.h"

namespace taotu {

// The length of a quote written in any form that ends at `end`: ", ', \" or a character
// reference; 0 when none does.
size_t quoteBefore(std::string_view text, size_t end);
// The key written before a ":" (or "=") at `separator`: quoted in any form, or a bare name.
std::string_view keyBefore(std::string_view text, size_t separator);
// ";1627207:43602;": the key of one attribute value's pictures in a property-picture map.
bool isPropertyPathKey(std::string_view key);
// The keys under which item pages keep their pictures in script data.
bool isPictureKey(std::string_view key);

// The context of an address that is the value of the attribute whose "=" is at `equals`.
AddressContext attributeContext(std::string_view text, size_t equals);
// url( or image-set( (with or without a vendor prefix) ends at `paren`.
bool isUrlFunction(std::string_view text, size_t paren);
bool isImageSetFunction(std::string_view text, size_t paren);

// The keys a script value starting at `start` (its opening quote included or not) stands
// under, innermost first, at most `levels`: "a":{"b":["x"]} gives b, a for x. A list passes
// its key on to its values and records; the walk stops at anything else.
std::vector<std::string_view> keyPath(std::string_view text, size_t start, size_t levels);

}  // namespace taotu
