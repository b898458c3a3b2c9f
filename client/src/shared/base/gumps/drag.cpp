#include "gumps/drag.h"
