#include "engine/page_job.h"

namespace taotu {

void pageJob(MainForm&) {}

}  // namespace taotu
