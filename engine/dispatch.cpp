#include "engine/dispatch.h"
