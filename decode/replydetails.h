#pragma once

#include "mdb/compose.h"
#include "mdb/mdb.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestrel::decode::details {

// Every byte of a peripheral's reply, decoded as the MDB standard lays out the coin changer's,
// the bill validator's and the cashless reader's replies. Nothing here changes what the console
// does with a reply (the reply tables do that); this only explains it, for the "Reply details"
// window and for any tool that wants the same.

using Device = mdb::Peripheral;

// What a device's SETUP reply says about its money and its level.
using MoneySetup = mdb::MoneySetup;

// What the decoder knows beyond the reply itself: the frame that asked for it (the last frame sent
// to its peripheral, not yet answered), the frame last sent to any peripheral (for a reply with no
// address byte), and the SETUP replies seen so far in this run.
struct Context
{
    QByteArray asked;
    QByteArray pendingFrame;
    mdb::Known known;
};

// One field of a reply: where it stands (byte offset and length in the reply, the address byte
// being byte 0), what it is, and what it says.
struct Field
{
    int offset;
    int length;
    QString name;
    QString value;
    mdb::FieldId id = mdb::FieldId::Other;
    int type = -1;     // the coin or bill type a per-type field is of
    qint64 number = 0; // what a numeric field says
};

// One event of a changer's or a validator's POLL activity, in the order it stands in the reply: a
// coin deposited or returned, coins paid out, slugs, a bill and where it went, a status code. A
// POLL reply may hold several.
struct Event
{
    enum class Kind {
        Coin,           // deposited or returned: its type, routing and the count in its tube
        CoinsDispensed, // paid out: how many, of which type, and the count left in its tube
        Slugs,
        ChangerStatus,
        Bill, // its type and routing
        AttemptsWhileDisabled,
        ValidatorStatus,
        RecyclerStatus,
    };
    Kind kind;
    int offset;       // its first byte in the reply (the address byte being byte 0)
    int length;       // its bytes: 2 for a coin with its tube count, else 1
    int type = -1;    // the coin or bill type
    int routing = -1; // a coin: 0 cash box, 1 tubes, 3 returned; a bill: 0 stacked, 1 escrow ...
    int count = -1;   // the coins now in the tube (-1: cut off); paid out: how many; slugs
    int status = -1;  // a status code's byte
    int left = -1;    // coins paid out: the coins left in the tube (-1: cut off)
};

struct Decoded
{
    // Put in words: the fields, the reasons, the notes. A reply only scanned (scan()) holds its
    // bytes, layout and events without them.
    bool worded = false;
    QString text;        // the reply text as received
    QList<quint8> bytes; // the bytes the text spells
    int stoppedAt = -1;  // the character where reading the text stopped, or -1
    QString stopReason;

    Device device = Device::Unknown;
    QString deviceName;                        // "coin changer (08)"
    QString reply;                             // "POLL", "TUBE STATUS", ...
    const mdb::CommandSpec *command = nullptr; // the command that asked for it, when one did
    mdb::Layout layout = mdb::Layout::Unknown; // how its data bytes were read
    int layoutBytes = -1;                      // the data bytes its layout has (-1: any number)
    QStringList why;                           // how the device and the reply were told
    QList<Field> fields;
    QList<Event> events; // a POLL reply's activity, in order
    QStringList notes;   // too short, money in units, ...
    // The reply ends before its layout does: a piece of a reply that the line cut off (a coin's
    // byte without the tube count after it, a data block short of its length). A reply of one
    // byte after the address is a status code, never a cut block.
    bool cutShort = false;

    std::optional<MoneySetup> setup; // when the reply is a SETUP reply
};

// Decodes one reply text, in words.
Decoded decode(const QString &text, const Context &context = {});
// Reads one reply as far as the console needs at once: its bytes, whose it is, the command it
// answers, its layout, its events and whether it is cut short. A POLL reply (coins, bills, status
// codes: the stream at line speed) is left without words, which decode() makes when asked; any
// other reply is put in words at once (a SETUP's money comes with them).
Decoded scan(const QString &text, const Context &context = {});
// How many replies have been put in words, and scanned, since the program started: the tests and
// the benchmarks check with them that the console reads each reply once, and words it at most once.
quint64 decodeCount();
quint64 scanCount();
// The events of a changer's or a validator's POLL activity in `bytes`, from the byte at `from`.
QList<Event> pollEvents(const QList<quint8> &bytes, int from, Device device);
// The first field of that kind (and coin or bill type, when given), or nullptr.
const Field *fieldOf(const Decoded &decoded, mdb::FieldId id, int type = -1);

// The decoded reply as lines of text, for a window or a log.
QStringList describe(const Decoded &decoded);

// A currency code as a technician reads it: "1840 (ISO 4217 840, US dollar)" or "0001
// (telephone code 1, USA)".
QString currencyName(quint16 code);

} // namespace kestrel::decode::details
