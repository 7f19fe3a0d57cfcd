// Writes the pages the browser check opens: for each DIR/N/vector.html, the description as
// the original rules write it (DIR/N/orig/item/详情.html), as today's rules write it
// (DIR/N/todays/item/详情.html), and as it came (DIR/N/raw/详情.html), which shows the check
// sees what runs. "item" is the picture folder inside the item folder, as in a job's tree.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "engine/safe_page.h"
#include "engine/todays/description.h"

namespace fs = std::filesystem;

namespace {

void write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_pages DIR\n";
    return 2;
  }
  const auto none = [](const taotu::Text&) { return taotu::Text(); };
  for (const auto& entry : fs::directory_iterator(argv[1])) {
    std::ifstream in(entry.path() / "vector.html", std::ios::binary);
    if (!in) continue;
    std::ostringstream vector;
    vector << in.rdbuf();
    const fs::path page = "详情.html";
    write(entry.path() / "orig" / "item" / page, taotu::safeDescriptionPage(vector.str()));
    write(entry.path() / "todays" / "item" / page,
          taotu::composeDescriptionPage(vector.str(), "https://desc.alicdn.com/1", none));
    write(entry.path() / "raw" / page, vector.str());
  }
}
