// safePage and withoutScripts over any text, what they give read by a browser's tokenizer
// and style reader written out for the targets alone (page_checks): no tag that runs code or
// leaves the page, no event attribute, srcdoc or address that runs code, no "<" in raw text,
// no <![CDATA[, and in the page nothing that reaches outside the item folder; the page
// declares no other encoding by a byte order mark or ESC; and both leave their own output
// as it is.
#include "engine/safe_page.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/page_checks.h"

namespace {

using taotu::Text;
using taotu::fuzz::check;

void checkPage(const Text& html, bool wholePage) {
  const std::string fault = taotu::fuzz::pageFault(html, wholePage);
  if (!fault.empty()) std::fprintf(stderr, "%s\n", fault.c_str());
  check(fault.empty(),
        wholePage ? "nothing runs code or reaches outside the folder" : "nothing runs code");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Text input(reinterpret_cast<const char*>(data), size);
  const Text page = taotu::safePage(input);
  checkPage(page, true);
  check(page.find('\x1B') == Text::npos, "no ESC");
  check(!page.starts_with("\xFE\xFF") && !page.starts_with("\xFF\xFE") &&
            !page.starts_with("\xEF\xBB\xBF"),
        "no byte order mark");
  check(taotu::safePage(page) == page, "a safe page stays as it is");
  check(taotu::withoutScripts(page) == page, "a safe page holds nothing withoutScripts takes");

  const Text harmless = taotu::withoutScripts(input);
  checkPage(harmless, false);
  check(taotu::withoutScripts(harmless) == harmless, "withoutScripts leaves its output alone");
  return 0;
}
