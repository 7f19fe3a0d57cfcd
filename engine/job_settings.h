// What a download job is told when it starts, beyond what it reads from the window's controls.
#pragma once

#include <functional>

#include "services/text.h"

namespace taotu {

// As many connections as a browser opens to one host: what the window and taotu-cli use.
constexpr int usualParallel = 6;

// Why a page job ended before its stages ran.
enum class JobStop {
  Refused,         // the marketplace answered the item page with a login, check or denial
  UnreadablePage,  // the saved page the address names cannot be read
  Cookies,         // the cookies file no longer serves
};

struct JobSettings {
  // Transfers at once: 1 fetches one body after another, exactly when the job needs it; more
  // fetch the pictures, descriptions and style sheets ahead while every decision stays in
  // link order on the job's thread.
  int parallel = 1;
  // The rules of today's item pages instead of those the program has always had: the dispatch
  // sets it from the "新版页面" option, and for an address that names a saved page.
  bool todaysPages = false;
  // A Netscape/Mozilla cookies.txt (a Text path) whose cookies go with the requests of
  // today's pages; empty: none.
  Text cookiesFile{};
  // A CA bundle (a Text path) trusted instead of the system's by today's pages' requests;
  // empty: the system's.
  Text caFile{};
  // Called on the job's thread when it ends early, with the words the user is shown.
  std::function<void(JobStop stop, const Text& message)> stopped{};
};

}  // namespace taotu
