#pragma once

#include <cstdint>

namespace kestrel::link {
class CommControl;
}

namespace kestrel::console {

// The serial handler's pauses. Each runs an empty counted loop of 500,000 iterations that never
// sleeps and never lets the window process messages, so the window freezes while it runs; the
// counter is volatile so that an optimising build keeps every iteration. On today's processors the
// loop alone lasts well under a millisecond, far less than the line needs, so each pause then goes
// on waiting on the port itself (still handling no event) for as long as the line needs: before a
// read, until the reply has arrived whole (CommControl::readWhole); after a write, until the frame
// has left.
constexpr std::int32_t kPauseIterations = 500000;

// The count a console is built with when nothing else is asked: kPauseIterations. The benchmarks'
// own build of the program (bench/console/) sets its own once as it starts, so that a benchmark
// measures the console's work with no loop to take off; the installed program never sets it.
std::int32_t builtInPause();
void setBuiltInPause(std::int32_t iterations);

// The empty counted loop alone, from 1 to `iterations`.
void busyPause(std::int32_t iterations = kPauseIterations);

// The pause after a frame is written: until the driver has put the frame's last byte on the wire,
// and at least the loop, so that DTR never falls while the frame is still going out.
void pauseAfterWrite(link::CommControl &comInterface, std::int32_t iterations = kPauseIterations);

} // namespace kestrel::console
