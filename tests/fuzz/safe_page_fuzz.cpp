// safePage and withoutScripts over any text, what they give read by a browser's tokenizer
// written out for this target alone: no tag that runs code or leaves the page, no event
// attribute, srcdoc or address that runs code, no "<" in raw text, no <![CDATA[; the page
// declares no other encoding by a byte order mark or ESC; and both leave their own output
// as it is.
#include <algorithm>

#include "engine/safe_page.h"
#include "tests/fuzz/browser_tokens.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using taotu::Text;
using taotu::fuzz::BrowserToken;
using taotu::fuzz::check;

bool runsCode(std::string value, bool picture) {
  value.erase(value.begin(),
              std::find_if(value.begin(), value.end(),
                           [](char c) { return static_cast<unsigned char>(c) > 0x20; }));
  std::erase_if(value, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
  for (char& c : value) c = taotu::fuzz::detail::lowered(c);
  return value.starts_with("javascript:") || value.starts_with("vbscript:") ||
         (!picture && value.starts_with("data:"));
}

void checkTokens(const Text& html, bool wholePage) {
  static const std::vector<std::string> kWholePage = {
      "iframe", "object", "embed",       "applet", "base", "frame",
      "frameset", "portal", "fencedframe", "svg",    "math", "plaintext"};
  for (const BrowserToken& token : taotu::fuzz::browserTokens(html)) {
    if (token.kind == BrowserToken::kRawText) {
      check(token.data.find('<') == std::string::npos, "raw text holds no tag");
    } else if (token.kind == BrowserToken::kBogusComment) {
      check(!token.data.starts_with("<!["), "no CDATA section");
    } else if (token.kind == BrowserToken::kStartTag || token.kind == BrowserToken::kEndTag) {
      check(token.name != "script", "no script");
      check(!wholePage || std::find(kWholePage.begin(), kWholePage.end(), token.name) ==
                              kWholePage.end(),
            "no element that runs code or leaves the page");
      const bool picture = token.name == "img" || token.name == "source";
      for (const auto& attribute : token.attributes) {
        check(!attribute.name.starts_with("on") && attribute.name != "srcdoc",
              "no event attribute, no srcdoc");
        check(!runsCode(attribute.value, picture), "no address that runs code");
        check(!wholePage || token.name != "meta" || attribute.name != "http-equiv" ||
                  attribute.value.find("refresh") == std::string::npos,
              "no refresh");
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Text input(reinterpret_cast<const char*>(data), size);
  const Text page = taotu::safePage(input);
  checkTokens(page, true);
  check(page.find('\x1B') == Text::npos, "no ESC");
  check(!page.starts_with("\xFE\xFF") && !page.starts_with("\xFF\xFE") &&
            !page.starts_with("\xEF\xBB\xBF"),
        "no byte order mark");
  check(taotu::safePage(page) == page, "a safe page stays as it is");
  check(taotu::withoutScripts(page) == page, "a safe page holds nothing withoutScripts takes");

  const Text harmless = taotu::withoutScripts(input);
  checkTokens(harmless, false);
  check(taotu::withoutScripts(harmless) == harmless, "withoutScripts leaves its output alone");
  return 0;
}
