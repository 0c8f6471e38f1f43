#pragma once

namespace app {

// The program from start to exit; returns 0 on every path.
int Run(int argc, char** argv);

}  // namespace app
