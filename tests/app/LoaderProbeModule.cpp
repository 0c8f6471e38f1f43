// A small module for the loader tests: one C entry point and a constructor
// that runs when it is loaded.
#include <cstdlib>

namespace {
int loaded = 0;
__attribute__((constructor)) void OnLoad() { loaded = 41; }
}  // namespace

extern "C" __attribute__((visibility("default"))) int oi_probe_answer() { return loaded + 1; }
