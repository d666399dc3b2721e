#pragma once

#include "link/portmap.h"
#include "tests/support/fakeserialdevice.h"

namespace kestrel::test {

// Delivers every queued serial event, as the event loop would between handlers.
void deliverEvents();

// A fake device behind each of the four ports.
struct FakePorts
{
    FakePorts();
    FakeSerialDevice &device(int port = 1) { return *fakes[port - 1]; }

    FakeSerialDevice *fakes[4];
    link::PortMap ports;
};

} // namespace kestrel::test
