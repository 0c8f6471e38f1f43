#pragma once
// The program's only log: easylogging++'s logger "default", information level.
// Use: LOG(INFO) << " text " << value;   (messages begin with a blank)
#include <easylogging++.h>
