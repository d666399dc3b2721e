// libFuzzer target: the reader of an MDB-USB interface's sniffer lines, on any bytes a port or a
// saved log may hold (lines cut, out of order, garbage). Every line gives a block or a reason; a
// block read is written back as a line that reads the same; the blocks put back in order come out
// each once, none lost, and in order of time wherever none came later than its place.

#include "capture/snifferlog.h"

#include <cstdint>
#include <cstdlib>

using namespace kestrel::capture;

namespace {
QByteArray lineOf(const SniffedBlock &b)
{
    QByteArray line =
        "x,"
        + QByteArray::number(b.errors | (b.fromPeripheral ? 0x80 : 0), 16).rightJustified(2, '0')
        + ',' + QByteArray::number(b.tenths).rightJustified(10, '0') + ',';
    if (b.ack)
        return line + "ACK";
    if (b.fromPeripheral)
        return line + b.data.toHex();
    return line + QByteArray(1, char(b.command)).toHex() + ',' + b.data.toHex();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    SnifferOrder order(100);
    int read = 0, given = 0;
    bool late = false, unsorted = false;
    qint64 last = -1;
    const auto take = [&](const QList<SniffedBlock> &out) {
        for (const SniffedBlock &b : out) {
            if (b.tenths < last)
                unsorted = true;
            last = std::max(last, b.tenths);
            ++given;
        }
    };
    qint64 newest = -1;
    for (const QByteArray &line : bytes.split('\n')) {
        QString why;
        const std::optional<SniffedBlock> block = parseSnifferLine(line, &why);
        if (block.has_value() == !why.isEmpty())
            std::abort();
        if (!block)
            continue;
        const std::optional<SniffedBlock> again = parseSnifferLine(lineOf(*block));
        if (!again || again->tenths != block->tenths || again->data != block->data
            || again->ack != block->ack || again->command != block->command
            || again->errors != block->errors || again->fromPeripheral != block->fromPeripheral)
            std::abort();
        ++read;
        // Out of order beyond the window, a block comes out where it came: no order to check.
        if (block->tenths + 100 < newest)
            late = true;
        newest = std::max(newest, block->tenths);
        take(order.push(*block));
    }
    take(order.flush());
    if (given != read || (unsorted && !late))
        std::abort();
    return 0;
}
