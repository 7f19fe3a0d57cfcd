// The original rules' "详情.html" (safeDescriptionPage) over any description, read by the
// targets' own browser tokenizer and style reader (page_checks): nothing runs code, nothing
// reaches outside the item folder but pictures and links, no ESC and no byte order mark; the
// page it writes it leaves as it is, and a description with nothing live it leaves alone.
#include "engine/safe_page.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/page_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using taotu::fuzz::check;
  const taotu::Text input(reinterpret_cast<const char*>(data), size);
  const taotu::Text page = taotu::safeDescriptionPage(input);
  const std::string fault = taotu::fuzz::pageFault(page, true);
  if (!fault.empty()) std::fprintf(stderr, "%s\n", fault.c_str());
  check(fault.empty(), "nothing runs code or reaches outside the folder");
  check(page.find('\x1B') == taotu::Text::npos, "no ESC");
  check(!page.starts_with("\xFE\xFF") && !page.starts_with("\xFF\xFE") &&
            !page.starts_with("\xEF\xBB\xBF"),
        "no byte order mark");
  check(taotu::safeDescriptionPage(page) == page, "a written page stays as it is");
  if (input.find('<') == taotu::Text::npos && taotu::fuzz::pageFault(input, true).empty())
    check(page == input || input.find('\x1B') != taotu::Text::npos ||
              input.starts_with("\xEF\xBB\xBF") || input.starts_with("\xFE\xFF") ||
              input.starts_with("\xFF\xFE"),
          "text without markup stays byte for byte");
  return 0;
}
