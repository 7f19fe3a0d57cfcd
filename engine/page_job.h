// The item-page job: set-up, the per-item folder, the stages in order with their progress
// checkpoints, and tear-down; and the store-if-absent step and the naming the stages share.
#pragma once

#include "engine/main_form.h"

namespace taotu {

void pageJob(MainForm& form);

}  // namespace taotu
