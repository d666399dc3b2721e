#pragma once

namespace kestrel::app {

// The whole program, as `kestrel` runs it: the command line read, then the headless plan run, the
// history printed, or the splash and the console's windows. Returns its exit status.
int runProgram(int argc, char *argv[]);

} // namespace kestrel::app
