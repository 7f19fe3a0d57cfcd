#include "services/clock.h"
