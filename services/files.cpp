#include "services/files.h"
