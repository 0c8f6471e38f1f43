// A library the second probe module needs and the loader cannot find: it is
// built but never on the search path of the module.
extern "C" __attribute__((visibility("default"))) int oi_probe_missing_library() { return 1; }
