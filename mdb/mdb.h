#pragma once

#include "core/table.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestrel::mdb {

// What the Multi-Drop Bus says, in one place: the peripherals' addresses, the status codes and
// the cashless reader's responses, the checksum, and hex as the board writes it; the commands and
// the layouts of their replies are in commandset.h, the coins and bills in denominations.h, the
// replies the console counts in replytables.h. Nothing here depends on the console; the reply
// decoder, the virtual board and the command tables read it.

enum class Peripheral { Unknown, Changer, Validator, Reader };

// The address byte's upper five bits name the peripheral; the lower three are its command.
inline constexpr quint8 kAddressMask = 0xF8;

struct Address
{
    Peripheral peripheral;
    quint8 address;
    const char *name;
};
extern const core::Table<Address> kAddresses;

// The peripheral a command or reply byte is addressed to.
Peripheral peripheralOf(quint8 byte);
quint8 addressOf(Peripheral peripheral);
// "coin changer", "bill validator", "cashless reader"; "unknown device".
QString nameOf(Peripheral peripheral);

// The MDB checksum of a block: the low byte of the sum of its bytes.
quint8 checksum(const QByteArray &bytes);

// Bytes as the board writes them: upper-case hex pairs separated by single blanks ("0F 02 02").
QString hex(const QByteArray &bytes);
QString hex(quint8 byte);
// The bytes of a reply text when it is hex bytes as the board writes them (pairs of hex digits
// between single blanks, a line end allowed); nothing for a notice's "CC" (the board's mark before
// a notice, not a byte 0xCC), noise or a fragment.
std::optional<QByteArray> replyBytes(const QString &text);
// The numbers of the bits set in `bits`, lowest first, among the lowest `width` bits.
QStringList bitsSet(quint32 bits, int width);

// The cashless reader's responses, by their first byte.
enum class ReaderData { None, Amount, Configuration, Display, Identification, ErrorCode };
struct ReaderResponse
{
    quint8 code;
    const char *name;
    ReaderData data;
    const char *amount; // what an amount is, for those that carry one
    int dataBytes;      // its data bytes after the address, the response itself included;
                        // -1: any number (a display's text)
};
extern const core::Table<ReaderResponse> kReaderResponses;
const ReaderResponse *readerResponse(quint8 code);

// The codes a peripheral answers with alone, after its address ("08 0B"): the changer's and the
// validator's status codes and the cashless reader's responses, as the virtual peripherals give
// them. kChangerStatus, kValidatorStatus and kReaderResponses name them.
enum class ChangerCode : quint8 {
    Ack = 0x00,
    PayoutBusy = 0x02,
    NoCredit = 0x03,
    JustReset = 0x0B,
    CoinJam = 0x0C,
};
enum class ValidatorCode : quint8 {
    Ack = 0x00,
    JustReset = 0x06,
    Disabled = 0x09,
    InvalidEscrow = 0x0A,
    BillRejected = 0x0B,
    DispenserDisabled = 0x29, // a recycler's
};
enum class ReaderCode : quint8 {
    JustReset = 0x00,
    Configuration = 0x01,
    VendApproved = 0x05,
    VendDenied = 0x06,
    EndSession = 0x07,
    Cancelled = 0x08,
    PeripheralId = 0x09,
    RevalueApproved = 0x0D,
    RevalueDenied = 0x0E,
    RevalueLimit = 0x0F,
};
// The reply text of a peripheral's code alone, as the board writes it: "08 0B".
QString codeReply(Peripheral peripheral, quint8 code);
template <class Code>
QString codeReply(Peripheral peripheral, Code code)
{
    return codeReply(peripheral, quint8(code));
}

// Status codes of the changer's and the validator's POLL replies, by value.
extern const core::Table<const char *> kChangerStatus;
extern const core::Table<const char *> kValidatorStatus;
// Where a deposited coin went, and what became of a bill, by the routing bits.
extern const core::Table<const char *> kCoinRouting;
extern const core::Table<const char *> kBillRouting;
// The name at `code` in a table of names, or "unknown status".
QString named(const core::Table<const char *> &names, int code);
// What a changer's or validator's reply of one status byte says ("08 0C": "coin jam"), or nothing
// for any other reply.
QString statusOf(const QByteArray &reply);

} // namespace kestrel::mdb
