#include "programs/cnfconv/version.h"

#ifndef CNFCONV_VERSION
#error "CNFCONV_VERSION is set by the build: the project's version, such as \"1.0.0\""
#endif

namespace cnfconv {

// External linkage, so the compiler keeps it although nothing reads it, and
// linked into the program as an object of its own, so the linker keeps it.
const char kVersionText[] = "cnfconv " CNFCONV_VERSION;

}  // namespace cnfconv
