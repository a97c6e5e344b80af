#include "platform/host.h"

// Arguments are ignored: the run works on fixed names in the current folder.
int main() { return cnfconv::platform::run_on_host(); }
