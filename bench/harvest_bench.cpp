// Harvest throughput: linkPattern over one large page with searchAll, or with "todays" the
// scanner of today's address forms, and the memory the search takes beyond the page itself.
// Prints "seconds matches MB/s extraKiB firstMB/s": the median of the runs, and the first run
// alone (the process's first search, as grep's only one).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string_view>
#include <vector>

#include "engine/todays/address_forms.h"
#include "engine/original/links.h"
#include "services/pattern.h"

namespace {

long peakKiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: harvest_bench PAGE [RUNS] [todays]\n";
    return 2;
  }
  const int runs = std::max(1, argc > 2 ? std::atoi(argv[2]) : 5);
  const bool todays = argc > 3 && std::string_view(argv[3]) == "todays";
  taotu::Text page;
  {
    // Read at its exact size, so that the peak before the search is one page.
    std::ifstream file(argv[1], std::ios::binary | std::ios::ate);
    page.resize(static_cast<size_t>(file.tellg()));
    file.seekg(0);
    file.read(page.data(), static_cast<std::streamsize>(page.size()));
  }
  const long beforeKiB = peakKiB();

  std::vector<double> times;
  size_t matches = 0;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    if (todays) {
      matches = taotu::findAddresses(page, "https://item.taobao.com/item.htm?id=1").size();
    } else {
      taotu::Pattern pattern;
      taotu::compilePattern(pattern, taotu::linkPattern);
      matches = taotu::searchAll(pattern, page).size();
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    times.push_back(took.count());
  }
  const double first = times.front();
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  const double megabytes = static_cast<double>(page.size()) / (1 << 20);
  std::cout << median << " " << matches << " " << megabytes / median << " " << peakKiB() - beforeKiB
            << " " << megabytes / first << "\n";
  return 0;
}
