// What a download job is told when it starts, beyond what it reads from the window's controls.
#pragma once

namespace taotu {

// As many connections as a browser opens to one host: what the window and taotu-cli use.
constexpr int usualParallel = 6;

struct JobSettings {
  // Transfers at once: 1 fetches one body after another, exactly when the job needs it; more
  // fetch the pictures, descriptions and style sheets ahead while every decision stays in
  // link order on the job's thread.
  int parallel = 1;
};

}  // namespace taotu
