#include "engine/page_job.h"
