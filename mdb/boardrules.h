#pragma once

#include "mdb/mdb.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

namespace kestrel::mdb {

// How an interface board turns what a peripheral answered on the bus into the reply text the
// console reads, in one place for every board: the virtual board, and the board the console plays
// itself over an MDB-USB interface. A peripheral answers a request with ACK (nothing to say), with
// data (its reply), or not at all (NAK on the interface's side: no peripheral there, or one that
// is busy). The board polls each peripheral on its own; the console's own frames go out between
// its polls.

struct BusAnswer
{
    enum class Kind { Ack, Data, None };
    Kind kind = Kind::None;
    QByteArray data; // the peripheral's data bytes, without its checksum (Kind::Data)

    static BusAnswer ack() { return {Kind::Ack, {}}; }
    static BusAnswer none() { return {Kind::None, {}}; }
    static BusAnswer of(QByteArray data) { return {Kind::Data, std::move(data)}; }
};

// The reply text of a peripheral's data, as the board writes it: its address, then the data in
// hex, with CR LF after it ("08 50 07\r\n"); one status code alone (a byte below 0x40) goes with
// no line end ("08 0B"), as the console reads the board's codes.
QString boardReply(Peripheral peripheral, const QByteArray &data);

// What the board forwards of a peripheral's answer to a request, if anything. An ACK to a command
// the console sent is the peripheral's ACK code ("08 00"); an ACK to a poll of the board's own says
// only that the peripheral has nothing to report, and is not forwarded; an answer that never came
// is not forwarded (the console's answer bound tells it).
std::optional<QString> forwarded(Peripheral peripheral, const BusAnswer &answer, bool boardsPoll);

// The other way, for a board that stands in for the bus (the fake interface in the tests): the
// answer on the bus that a peripheral's reply text stands for. "08 00" is an ACK; "08 50 07" the
// data 50 07; text that is no reply of that peripheral is no answer.
BusAnswer answerOf(Peripheral peripheral, const QString &replyText);

// The byte that polls a peripheral: its address with the POLL command (0B, 33, 12).
quint8 pollByte(Peripheral peripheral);
// Whether a request's first byte polls its peripheral.
bool isPoll(quint8 request);

// The longest a peripheral may stay silent before the bus master takes it for gone: a coin
// changer 2 s, a bill validator 5 s, a cashless reader 5 s (its SETUP may give another; the board
// does not read it).
std::chrono::milliseconds nonResponseTime(Peripheral peripheral);

} // namespace kestrel::mdb
