// The program's entry into the shell: it hands control to `run`, which never returns. The
// window shell's launcher calls it (by this unmangled name, the one symbol the window-shell module
// exports) once it knows that this start is not a second one.
#include "lib/run.h"

extern "C" __attribute__((visibility("default"))) void knb_main() { knb::run(); }
