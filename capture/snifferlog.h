#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace kestrel::capture {

// What an MDB-USB interface in sniffer mode reports of a bus that another controller drives: one
// line per block (its maker's API pages, "Sniff (Telemetry)"):
//   x,SS,TTTTTTTTTT,AA,DATA   a block from the controller: AA its address-and-command byte, DATA
//                             its data bytes in hex (none for a POLL), or ACK alone in place of
//                             AA,DATA for the controller's ACK of a peripheral's data
//   x,SS,TTTTTTTTTT,DATA      a block from a peripheral: its data in hex, or ACK
// SS is the block's status in hex: 0x80 set for a peripheral's block, clear for the controller's,
// the low bits the interface's error flags. TTTTTTTTTT is when the block began, in tenths of a
// millisecond. Lines reach the host a few milliseconds out of order: order blocks by their time.
struct SniffedBlock
{
    qint64 tenths = 0; // when the block began, in 0.1 ms
    bool fromPeripheral = false;
    quint8 errors = 0;  // the status's low bits
    bool ack = false;   // an ACK alone
    quint8 command = 0; // a controller's block: its address-and-command byte
    QByteArray data;    // its data bytes (the peripheral's block: all of it)
};

// The block a sniffer line gives, or nothing with the reason (`why`) for a line that is none:
// cut short, a status or time that is no number, digits that are no bytes.
std::optional<SniffedBlock> parseSnifferLine(QByteArrayView line, QString *why = nullptr);

// Puts blocks that arrive out of order back in order of their time: a block is given out once a
// block more than `window` later has come (or at flush()), so that lines a few milliseconds late
// still take their place. A block older than one already given out is given out at once, in the
// order it came: nothing is dropped.
class SnifferOrder
{
public:
    explicit SnifferOrder(qint64 windowTenths = 100)
        : m_window(windowTenths)
    {
    }
    // Takes a block; returns those now due, in order.
    QList<SniffedBlock> push(const SniffedBlock &block);
    // Everything held, in order.
    QList<SniffedBlock> flush();
    int held() const { return int(m_held.size()); }

private:
    qint64 m_window;
    qint64 m_given = -1;        // the time of the last block given out
    QList<SniffedBlock> m_held; // in order of time
};

} // namespace kestrel::capture
