#include "console/linepause.h"

#include "link/commcontrol.h"

namespace kestrel::console {

namespace {
std::int32_t g_builtInPause = kPauseIterations;
} // namespace

std::int32_t builtInPause()
{
    return g_builtInPause;
}

void setBuiltInPause(std::int32_t iterations)
{
    g_builtInPause = iterations;
}

void busyPause(std::int32_t iterations)
{
    for (volatile std::int32_t i = 1; i <= iterations; i = i + 1) { }
}

void pauseAfterWrite(link::CommControl &comInterface, std::int32_t iterations)
{
    comInterface.drainOutput();
    busyPause(iterations);
}

} // namespace kestrel::console
