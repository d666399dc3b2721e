#include "capture/snifferlog.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace kestrel::capture {

namespace {

std::optional<QByteArray> hexBytes(QByteArrayView digits)
{
    if (digits.size() % 2)
        return std::nullopt;
    for (char c : digits)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    return QByteArray::fromHex(digits.toByteArray());
}

std::optional<SniffedBlock> fail(QString *why, const QString &reason)
{
    if (why)
        *why = reason;
    return std::nullopt;
}

} // namespace

std::optional<SniffedBlock> parseSnifferLine(QByteArrayView line, QString *why)
{
    while (!line.isEmpty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
        line.chop(1);
    const QList<QByteArray> fields = line.toByteArray().split(',');
    if (fields.size() < 4 || fields[0] != "x")
        return fail(why, QStringLiteral("not a sniffer line (x,STATUS,TIME,...)"));
    const std::optional<QByteArray> status = hexBytes(fields[1]);
    if (!status || status->size() != 1)
        return fail(why, QStringLiteral("the block status is not one hex byte"));
    if (fields[2].size() != 10 || !std::all_of(fields[2].begin(), fields[2].end(), [](char c) {
            return c >= '0' && c <= '9';
        }))
        return fail(why, QStringLiteral("the time is not 10 digits"));
    SniffedBlock block;
    block.tenths = fields[2].toLongLong();
    block.fromPeripheral = quint8(status->at(0)) & 0x80;
    block.errors = quint8(status->at(0)) & 0x7F;
    if (fields[3] == "ACK") {
        if (fields.size() != 4)
            return fail(why, QStringLiteral("an ACK with more after it"));
        block.ack = true;
        return block;
    }
    if (block.fromPeripheral) {
        if (fields.size() != 4)
            return fail(why, QStringLiteral("a peripheral's block has one data field"));
        const std::optional<QByteArray> data = hexBytes(fields[3]);
        if (!data || data->isEmpty())
            return fail(why, QStringLiteral("a peripheral's data are not hex bytes"));
        block.data = *data;
        return block;
    }
    const std::optional<QByteArray> command = hexBytes(fields[3]);
    if (!command || command->size() != 1)
        return fail(why, QStringLiteral("the command is not one hex byte"));
    block.command = quint8(command->at(0));
    if (fields.size() > 5)
        return fail(why, QStringLiteral("a controller's block has one data field"));
    if (fields.size() == 5) {
        const std::optional<QByteArray> data = hexBytes(fields[4]);
        if (!data)
            return fail(why, QStringLiteral("the controller's data are not hex bytes"));
        block.data = *data;
    }
    return block;
}

QList<SniffedBlock> SnifferOrder::push(const SniffedBlock &block)
{
    if (m_given >= 0 && block.tenths < m_given)
        return {block}; // later than its place: given out as it came
    const auto at = std::upper_bound(
        m_held.begin(), m_held.end(), block.tenths,
        [](qint64 tenths, const SniffedBlock &held) { return tenths < held.tenths; });
    m_held.insert(at, block);
    QList<SniffedBlock> due;
    const qint64 newest = m_held.back().tenths;
    while (!m_held.isEmpty() && newest - m_held.front().tenths > m_window) {
        m_given = m_held.front().tenths;
        due.append(m_held.takeFirst());
    }
    return due;
}

QList<SniffedBlock> SnifferOrder::flush()
{
    if (!m_held.isEmpty())
        m_given = m_held.back().tenths;
    return std::exchange(m_held, {});
}

} // namespace kestrel::capture
