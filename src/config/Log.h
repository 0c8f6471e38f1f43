#pragma once
// The log moved to the leaf src/log; this name stays for code not yet switched.
#include "log/Log.h"
