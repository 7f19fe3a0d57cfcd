#include "services/pattern.h"
