// The services alone under the page job: fetchUrl and, unless told "fetch", writeFile for
// each address of a curl config list, one after another. Prints the seconds taken, so that
// the page job's cost over curl can be split between the services and the job's own logic.
#include <chrono>
#include <fstream>
#include <iostream>
#include <string>

#include "services/encoding.h"
#include "services/files.h"
#include "services/http_fetch.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: fetch_loop CURL-CONFIG FOLDER [fetch]\n";
    return 2;
  }
  const bool write = argc < 4 || std::string(argv[3]) != "fetch";
  const taotu::Text folder = taotu::utf8ToText(argv[2]);
  taotu::openHttpAgent();
  std::ifstream list(argv[1]);
  std::string line;
  int n = 0;
  const auto start = std::chrono::steady_clock::now();
  while (std::getline(list, line)) {
    if (line.rfind("url = \"", 0) != 0) continue;
    const taotu::Text address = line.substr(7, line.size() - 8);
    const taotu::Bytes body = taotu::fetchUrl(address);
    if (write) taotu::writeFile(folder + "\\" + std::to_string(++n) + ".jpg", body);
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::cout << took.count() << "\n";
  return 0;
}
