// An address as the fetch may send it: http or https only, in any letter case (the client
// never guesses a scheme), its parts within the bounds the agent has always had, the fragment
// dropped and the bytes a request line cannot carry percent-encoded.
#pragma once

#include <cstddef>

#include "services/text.h"

namespace taotu {

// The length of "http://" or "https://" at the start of the address, any letter case; 0 for
// anything else.
size_t schemeLength(const Text& address);

// The address as it may be sent; empty when it may not be fetched.
Text sendableAddress(const Text& address);

}  // namespace taotu
