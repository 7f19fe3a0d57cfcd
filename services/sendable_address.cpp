#include "services/sendable_address.h"

namespace taotu {
namespace {

// The longest parts an address may have; a longer one is not fetched.
const size_t maxHost = 256;
const size_t maxPath = 2048;
const size_t maxUserOrPassword = 128;

bool startsWithNoCase(const Text& text, const char* prefix) {
  size_t i = 0;
  for (; prefix[i] != '\0'; ++i) {
    if (i >= text.size()) return false;
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

size_t schemeLength(const Text& address) {
  if (startsWithNoCase(address, "http://")) return 7;
  if (startsWithNoCase(address, "https://")) return 8;
  return 0;
}

namespace {

// The parts of the address after its scheme must fit the limits the agent has always had.
bool partsFit(const Text& rest) {
  const size_t pathStart = rest.find_first_of("/?");
  const Text authority = rest.substr(0, pathStart);
  const Text path = pathStart == Text::npos ? Text() : rest.substr(pathStart);
  const size_t at = authority.rfind('@');
  Text host = at == Text::npos ? authority : authority.substr(at + 1);
  if (at != Text::npos) {
    const Text userInfo = authority.substr(0, at);
    const size_t colon = userInfo.find(':');
    const Text user = userInfo.substr(0, colon);
    const Text password = colon == Text::npos ? Text() : userInfo.substr(colon + 1);
    if (user.size() > maxUserOrPassword || password.size() > maxUserOrPassword) return false;
  }
  if (!host.empty() && host.front() == '[') {
    host = host.substr(0, host.find(']') + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  return host.size() <= maxHost && path.size() <= maxPath;
}

// A request line cannot carry spaces, control bytes or bytes above 0x7F as they stand; they
// go percent-encoded. Escapes already in the address stay as they are.
Text percentEncoded(const Text& address) {
  return percentEscaped(address, [](unsigned char byte) { return byte <= 0x20 || byte >= 0x7F; });
}

}  // namespace

Text sendableAddress(const Text& address) {
  const Text target = address.substr(0, address.find('#'));
  const size_t scheme = schemeLength(target);
  if (scheme == 0 || !partsFit(target.substr(scheme))) return {};
  return percentEncoded(target);
}

}  // namespace taotu
