// The one translation unit that holds easylogging++'s storage and code.
#include <easylogging++.cc>

INITIALIZE_EASYLOGGINGPP
