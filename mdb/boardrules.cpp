#include "mdb/boardrules.h"

#include "mdb/commandset.h"

namespace kestrel::mdb {

namespace {
// A byte below this, alone after the address, is a status code; the changer's coin bytes and the
// validator's bill bytes lie above it.
constexpr quint8 kFirstEventByte = 0x40;
constexpr quint8 kAck = 0x00;
} // namespace

QString boardReply(Peripheral peripheral, const QByteArray &data)
{
    const QString text = hex(QByteArray(1, char(addressOf(peripheral))) + data);
    if (data.size() == 1 && quint8(data[0]) < kFirstEventByte)
        return text;
    return text + QStringLiteral("\r\n");
}

std::optional<QString> forwarded(Peripheral peripheral, const BusAnswer &answer, bool boardsPoll)
{
    switch (answer.kind) {
    case BusAnswer::Kind::Ack:
        if (boardsPoll)
            return std::nullopt;
        return boardReply(peripheral, QByteArray(1, char(kAck)));
    case BusAnswer::Kind::Data:
        if (answer.data.isEmpty())
            return std::nullopt;
        return boardReply(peripheral, answer.data);
    case BusAnswer::Kind::None:
        break;
    }
    return std::nullopt;
}

BusAnswer answerOf(Peripheral peripheral, const QString &replyText)
{
    const std::optional<QByteArray> bytes = replyBytes(replyText);
    if (!bytes || bytes->isEmpty() || peripheralOf(quint8(bytes->at(0))) != peripheral)
        return BusAnswer::none();
    const QByteArray data = bytes->mid(1);
    if (data.isEmpty() || (data.size() == 1 && quint8(data[0]) == kAck))
        return BusAnswer::ack();
    return BusAnswer::of(data);
}

quint8 pollByte(Peripheral peripheral)
{
    for (const CommandSpec &spec : kCommandSet)
        if (spec.peripheral == peripheral && spec.vmcCommand && spec.sub < 0
            && (spec.id == Cmd::ChangerPoll || spec.id == Cmd::ValidatorPoll
                || spec.id == Cmd::ReaderPoll))
            return spec.command;
    return 0;
}

bool isPoll(quint8 request)
{
    const Peripheral peripheral = peripheralOf(request);
    return peripheral != Peripheral::Unknown && request == pollByte(peripheral);
}

std::chrono::milliseconds nonResponseTime(Peripheral peripheral)
{
    using std::chrono::milliseconds;
    return peripheral == Peripheral::Changer ? milliseconds(2000) : milliseconds(5000);
}

} // namespace kestrel::mdb
