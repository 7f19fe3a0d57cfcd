#include "services/http_fetch.h"
