#pragma once

namespace app {

// The program from start to exit. The window returns 0 on every path; the
// console mode returns its exit code (see UsageText).
int Run(int argc, char** argv);

}  // namespace app
