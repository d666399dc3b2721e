#include "sim/fakemdbusb.h"

#include "mdb/boardrules.h"

#include <QRegularExpression>

namespace kestrel::sim {

namespace {
QByteArray answerLine(const mdb::BusAnswer &answer)
{
    switch (answer.kind) {
    case mdb::BusAnswer::Kind::Ack:
        return QByteArrayLiteral("p,ACK\n");
    case mdb::BusAnswer::Kind::Data:
        return "p," + answer.data.toHex().toUpper() + '\n';
    case mdb::BusAnswer::Kind::None:
        break;
    }
    return QByteArrayLiteral("p,NACK\n");
}
} // namespace

QByteArray FakeMdbUsb::take(const QByteArray &fromHost)
{
    m_partial += fromHost;
    QByteArray out;
    qsizetype end;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        QByteArray got = m_partial.left(end).trimmed();
        m_partial.remove(0, end + 1);
        if (!got.isEmpty())
            out += line(got);
    }
    return out;
}

QByteArray FakeMdbUsb::line(const QByteArray &got)
{
    if (got == "V")
        return QByteArray("v,") + kVersion + '\n';
    if (got == "M,1" || got == "M,0") {
        m_master = got == "M,1";
        return QByteArrayLiteral("m,ACK\n");
    }
    if (got.startsWith("M,"))
        return QByteArrayLiteral("m,NACK\n");
    if (got == "R,RESET") {
        // Every peripheral resets: what waited for a poll is gone, and each says so at its next.
        ++m_resets;
        m_activity.clear();
        m_changer = CoinChanger();
        m_validator = BillValidator();
        m_reader = CashlessReader();
        m_activity[mdb::Peripheral::Changer] = QByteArray(1, char(mdb::ChangerCode::JustReset));
        m_activity[mdb::Peripheral::Validator] = QByteArray(1, char(mdb::ValidatorCode::JustReset));
        m_activity[mdb::Peripheral::Reader] = QByteArray(1, char(mdb::ReaderCode::JustReset));
        return QByteArrayLiteral("p,ACK\n");
    }
    static const QRegularExpression request(
        QStringLiteral("^R,([0-9A-Fa-f]{2})(?:,((?:[0-9A-Fa-f]{2})*))?$"));
    const QRegularExpressionMatch m = request.match(QString::fromLatin1(got));
    if (!m.hasMatch() || !m_master)
        return QByteArrayLiteral("p,NACK\n");
    ++m_requests;
    return this->request(QByteArray::fromHex((m.captured(1) + m.captured(2)).toLatin1()));
}

QByteArray FakeMdbUsb::request(const QByteArray &frame)
{
    const mdb::Peripheral peripheral = mdb::peripheralOf(quint8(frame[0]));
    if (peripheral == mdb::Peripheral::Unknown || m_missing.contains(peripheral))
        return QByteArrayLiteral("p,NACK\n");
    if (mdb::isPoll(quint8(frame[0])) && !m_activity.value(peripheral).isEmpty())
        return answerLine(mdb::BusAnswer::of(m_activity.take(peripheral)));
    Saids saids;
    if (m_changer.handles(frame))
        saids = m_changer.handle(frame);
    else if (m_validator.handles(frame))
        saids = m_validator.handle(frame);
    else if (m_reader.handles(frame))
        saids = m_reader.handle(frame);
    if (saids.isEmpty())
        return QByteArrayLiteral("p,NACK\n");
    // The command's answer is the first of what the peripheral says that is no activity; its
    // activity waits for the next POLL.
    mdb::BusAnswer answer = mdb::BusAnswer::ack();
    bool answered = false;
    for (const Said &said : std::as_const(saids)) {
        if (!said.activity && !answered) {
            answer = mdb::answerOf(peripheral, said.text);
            answered = true;
        } else {
            queue(said);
        }
    }
    return answerLine(answer);
}

void FakeMdbUsb::queue(const Said &said)
{
    const std::optional<QByteArray> bytes = mdb::replyBytes(said.text);
    if (!bytes || bytes->size() < 2)
        return;
    m_activity[mdb::peripheralOf(quint8(bytes->at(0)))] += bytes->mid(1);
}

void FakeMdbUsb::insertCoin(CoinChanger::Coin coin)
{
    queue(m_changer.insert(coin));
}

void FakeMdbUsb::insertBill(BillValidator::Bill bill)
{
    queue(m_validator.insert(bill));
}

bool FakeMdbUsb::answer(const QString &prompt)
{
    return insertPrompted(*this, prompt);
}

void FakeMdbUsb::setMissing(mdb::Peripheral peripheral, bool missing)
{
    m_missing.removeAll(peripheral);
    if (missing)
        m_missing.append(peripheral);
}

} // namespace kestrel::sim
