// The program as the benchmarks run it: the installed console in every way but the serial
// handler's empty loop, whose count is set when this program is built (KESTREL_BENCH_PAUSE, 0 by
// default). bench/replycost.py runs it beside the installed program, so that the console's own
// work is measured directly, with no loop to take off a figure that moves with the machine.
#include "app/program.h"
#include "console/linepause.h"

#ifndef KESTREL_BENCH_PAUSE
#define KESTREL_BENCH_PAUSE 0
#endif

int main(int argc, char *argv[])
{
    kestrel::console::setBuiltInPause(KESTREL_BENCH_PAUSE);
    return kestrel::app::runProgram(argc, argv);
}
