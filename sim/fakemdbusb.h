#pragma once

#include "mdb/mdb.h"
#include "sim/peripherals.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

namespace kestrel::sim {

// An MDB-USB interface in master mode with the virtual peripherals on its bus, as a program on
// the far side of a serial port meets it: lines in, lines out, no port of its own (a pseudo-
// terminal runner or a test drives it). It answers V, M,1 and M,0, R,AA[,DATA] and R,RESET as the
// interface's public API pages describe them ("General", "Generic Master"). A peripheral's
// activity (a coin in, a bill stacked, a coin paid out) waits for its next POLL, and the POLL's
// answer carries all of it packed, as a real peripheral's does: "p,50155115".
class FakeMdbUsb
{
public:
    static constexpr char kVersion[] = "3.2.0,0xKESTREL";

    // Lines from the host, as they arrive (a line may come in pieces): the lines to send back.
    QByteArray take(const QByteArray &fromHost);

    // What a technician does at the machine.
    void insertCoin(CoinChanger::Coin coin);
    void insertBill(BillValidator::Bill bill);
    // A peripheral's activity as the board writes it ("08 50 06"), given at its next POLL.
    void atNextPoll(const QString &replyText) { queue(Said(replyText, true)); }
    // Inserts the coin or bill a test plan's request names; false when it names none.
    bool answer(const QString &prompt);

    // A peripheral taken off the bus (answered p,NACK) or put back.
    void setMissing(mdb::Peripheral peripheral, bool missing);
    bool master() const { return m_master; }
    int requests() const { return m_requests; }
    int resets() const { return m_resets; }

    CoinChanger &changer() { return m_changer; }
    BillValidator &validator() { return m_validator; }

private:
    QByteArray line(const QByteArray &request);
    QByteArray request(const QByteArray &frame);
    void queue(const Said &said);

    QByteArray m_partial;
    bool m_master = false;
    int m_requests = 0;
    int m_resets = 0;
    QList<mdb::Peripheral> m_missing;
    QMap<mdb::Peripheral, QByteArray> m_activity; // each peripheral's data for its next POLL
    CoinChanger m_changer;
    BillValidator m_validator;
    CashlessReader m_reader;
};

} // namespace kestrel::sim
