#include "services/encoding.h"
