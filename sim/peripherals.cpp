#include "sim/peripherals.h"

#include "mdb/commandset.h"
#include "mdb/denominations.h"
#include "mdb/mdb.h"
#include "mdb/replytables.h"

#include <QRegularExpression>

#include <algorithm>
#include <numeric>
#include <vector>

namespace kestrel::sim {

namespace {

using mdb::Cmd;

unsigned char at(const QByteArray &frame, int i)
{
    return i < frame.size() ? static_cast<unsigned char>(frame[i]) : 0;
}

quint16 word(const QByteArray &frame, int i)
{
    return quint16(at(frame, i) << 8 | at(frame, i + 1));
}

// The command a frame is, when it is one of this peripheral's.
const mdb::CommandSpec *commandFor(const QByteArray &frame, mdb::Peripheral peripheral)
{
    const mdb::CommandSpec *spec = mdb::commandOf(frame);
    return spec && spec->peripheral == peripheral ? spec : nullptr;
}

using mdb::kBills;
using mdb::kCoins;
using mdb::Peripheral;
using ChangerCode = mdb::ChangerCode;
using ValidatorCode = mdb::ValidatorCode;
using ReaderCode = mdb::ReaderCode;

// The changer pays out in units of 5 cents (its set-up data says so).
constexpr qint64 kScalingCents = 5;

// A reply of data bytes ends with CR LF; a code alone goes without one, as the console reads it.
QString line(const QString &reply)
{
    return reply + QStringLiteral("\r\n");
}
template <class Code>
QString status(Peripheral peripheral, Code code)
{
    return mdb::codeReply(peripheral, code);
}
QString changer(ChangerCode code)
{
    return status(Peripheral::Changer, code);
}
QString validator(ValidatorCode code)
{
    return status(Peripheral::Validator, code);
}
QString reader(ReaderCode code)
{
    return status(Peripheral::Reader, code);
}
QString text(Peripheral peripheral, const QByteArray &data)
{
    return line(mdb::hex(QByteArray(1, char(mdb::addressOf(peripheral))) + data));
}
QByteArray words(const std::array<int, 16> &counts)
{
    QByteArray data;
    for (int count : counts)
        data.append(char(count >> 8)).append(char(count & 0xFF));
    return data;
}
QByteArray bytes(const std::array<int, 16> &counts)
{
    QByteArray data;
    for (int count : counts)
        data.append(char(qMin(count, 255)));
    return data;
}
QByteArray be32(quint32 v)
{
    return QByteArray(1, char(v >> 24)) + char(v >> 16) + char(v >> 8) + char(v);
}

} // namespace

// ---- coin changer ----------------------------------------------------------------------------

CoinChanger::CoinChanger()
    : m_tubes{20, 20, 20}
{
}

CoinChanger::TubeState CoinChanger::tubeState(int tube) const
{
    if (m_tubes[tube] >= kCapacity[tube])
        return TubeState::Full;
    return m_tubes[tube] < kLowBelow ? TubeState::Low : TubeState::Normal;
}

bool CoinChanger::handles(const QByteArray &frame) const
{
    return commandFor(frame, mdb::Peripheral::Changer) != nullptr;
}

Saids CoinChanger::handle(const QByteArray &frame)
{
    const mdb::CommandSpec *spec = commandFor(frame, mdb::Peripheral::Changer);
    if (!spec)
        return {};
    switch (spec->id) {
    case Cmd::ChangerReset:
        return {changer(ChangerCode::JustReset)}; // just reset
    case Cmd::ChangerSetup:
        // Level 3, US dollars (telephone code 0001), 5 cents a unit, 2 decimals, nickel to quarter
        // routed to tubes, coin types 0 to 5 worth 1, 2, 5, 0, 20 and 40 units, no others.
        return {text(Peripheral::Changer,
                     QByteArray::fromHex("03000105020007010205001428") + QByteArray(10, '\0'))};
    case Cmd::TubeStatus: {
        QByteArray data(18, '\0');
        quint16 full = 0;
        for (int t = 0; t < kTubes; ++t) {
            if (tubeState(t) == TubeState::Full)
                full |= quint16(1u << t);
            data[2 + t] = char(qMin(m_tubes[t], 255));
        }
        data[0] = char(full >> 8);
        data[1] = char(full & 0xFF);
        return {text(Peripheral::Changer, data)};
    }
    case Cmd::ChangerPoll:
        return {
            changer(ChangerCode::Ack)}; // nothing to report: the board reports activity as it comes
    case Cmd::CoinType:
        if (frame.size() >= 5) {
            m_accept = word(frame, 1);
            m_manualDispense = word(frame, 3);
        }
        return {changer(ChangerCode::Ack)}; // ACK
    case Cmd::Dispense:
        if (frame.size() < 2)
            return {changer(ChangerCode::NoCredit)};
        return dispense(at(frame, 1) & 0x0F, at(frame, 1) >> 4);
    case Cmd::ChangerIdentification:
        // Maker, serial number, model, software version 1.02 (BCD), and its optional features:
        // alternative payout, extended diagnostic, controlled manual fill and payout.
        return {text(Peripheral::Changer, QByteArray("VLM000000000001CHNG-3000   ")
                                              + QByteArray::fromHex("0102") + be32(0x00000007))};
    case Cmd::ChangerFeatureEnable:
        m_features = quint32(word(frame, 2)) << 16 | word(frame, 4);
        return {changer(ChangerCode::Ack)};
    case Cmd::Payout:
        // The console's "Payout Level2" button sends the command with no value.
        if (frame.size() <= 2)
            return {QString::fromLatin1(mdb::kCoinsPaidOut[0].reply)}; // "Dispensing coin"
        return payValue(at(frame, 2));
    case Cmd::PayoutStatus: {
        const QString reply = text(Peripheral::Changer, bytes(m_paidOut));
        m_paidOut = {};
        return {reply};
    }
    case Cmd::PayoutValuePoll: {
        const QString reply =
            text(Peripheral::Changer, QByteArray(1, char(qMin(m_paidValue, 255))));
        m_paidValue = 0;
        return {reply};
    }
    case Cmd::SendDiagnosticStatus:
        return {diagnostics()};
    case Cmd::ManualFillReport:
    case Cmd::ManualPayoutReport:
        return {
            text(Peripheral::Changer, QByteArray(16, '\0'))}; // nothing filled or paid out by hand
    default:
        return {};
    }
}

QString CoinChanger::diagnostics() const
{
    // The faults switched on on the board, as the changer's diagnostic codes; else all is well.
    QByteArray codes;
    if (m_jammed)
        codes += QByteArray::fromHex("1130"); // discriminator: coin jam in sensor
    if (m_shortPayout)
        codes += QByteArray::fromHex("1400"); // dispenser module error
    if (codes.isEmpty())
        codes = QByteArray::fromHex("0300"); // changer OK
    return text(Peripheral::Changer, codes);
}

QString CoinChanger::payOne(int tube)
{
    if (m_tubes[tube] == 0)
        return {};
    if (!m_shortPayout)
        --m_tubes[tube];
    ++m_paidOut[std::size_t(kCoins[std::size_t(tube)].coinType)];
    m_paidValue += int(kCoins[std::size_t(tube)].cents / kScalingCents);
    return coinReply(quint8(0x90 | kCoins[std::size_t(tube)].coinType), tube);
}

Saids CoinChanger::dispense(int type, int count)
{
    // A coin type with a tube pays out its coins, each reported as it goes; an empty tube, or a type
    // with no tube, cannot: the changer reports "No credit".
    Saids replies;
    for (int tube = 0; tube < kTubes; ++tube) {
        if (kCoins[std::size_t(tube)].coinType != type)
            continue;
        for (int i = 0; i < count; ++i) {
            const QString paid = payOne(tube);
            if (paid.isEmpty())
                break;
            replies << Said(paid, true);
        }
    }
    return replies.isEmpty() ? Saids{changer(ChangerCode::NoCredit)} : replies;
}

Saids CoinChanger::payValue(int units)
{
    // The value paid from the tubes, the largest coins first, each coin reported as it goes. What
    // the tubes cannot make up is not paid; with nothing paid at all the changer says "No credit".
    Saids replies;
    int left = units;
    for (int tube = kTubes - 1; tube >= 0; --tube) {
        const int worth = int(kCoins[std::size_t(tube)].cents / kScalingCents);
        while (left >= worth) {
            const QString paid = payOne(tube);
            if (paid.isEmpty())
                break;
            replies << Said(paid, true);
            left -= worth;
        }
    }
    return replies.isEmpty() ? Saids{changer(ChangerCode::NoCredit)} : replies;
}

QString CoinChanger::coinReply(quint8 coinByte, int tube) const
{
    const int count = tube < kTubes ? qMin(m_tubes[tube], 255) : 0;
    return text(Peripheral::Changer, QByteArray(1, char(coinByte)) + char(count));
}

Said CoinChanger::insert(Coin coin)
{
    if (m_jammed)
        return {changer(ChangerCode::CoinJam), true};
    const mdb::Coin &kind = kCoins[std::size_t(coin)];
    const bool accepted = m_accept & (1u << kind.coinType);
    const int tube = kind.hasTube ? int(coin) : kTubes;
    // Routed: 01 to its tube, 00 to the cash box (a coin with no tube, or a full tube), 11 returned.
    int routing = 0;
    if (!accepted)
        routing = 3;
    else if (kind.hasTube && tubeState(tube) != TubeState::Full)
        routing = 1;
    if (routing == 1)
        ++m_tubes[tube];
    return {coinReply(quint8(0x40 | routing << 4 | kind.coinType), tube), true};
}

// ---- bill validator --------------------------------------------------------------------------

Said BillValidator::billReply(int bill, Routing routing) const
{
    // The bill's byte (its routing and type) after the validator's address; while no bill type is
    // enabled, its status after it: "validator disabled".
    const quint8 billByte = quint8(0x80 | int(routing) << 4 | kBills[std::size_t(bill)].billType);
    QByteArray data(1, char(billByte));
    if (m_enable == 0)
        data += char(ValidatorCode::Disabled);
    return {text(Peripheral::Validator, data), true};
}

BillValidator::BillValidator()
{
    m_recycler[std::size_t(kBills[One].billType)] = 20;
    m_recycler[std::size_t(kBills[Five].billType)] = 10;
}

bool BillValidator::handles(const QByteArray &frame) const
{
    return commandFor(frame, mdb::Peripheral::Validator) != nullptr;
}

Saids BillValidator::handle(const QByteArray &frame)
{
    const mdb::CommandSpec *spec = commandFor(frame, mdb::Peripheral::Validator);
    if (!spec)
        return {};
    switch (spec->id) {
    case Cmd::ValidatorReset:
        m_enable = m_escrow = 0;
        m_inEscrow = -1;
        return {validator(ValidatorCode::JustReset)}; // validator was reset
    case Cmd::ValidatorSetup:
        // Level 2, US dollars, scaling 100, 2 decimals, a stacker of 500, no high security,
        // escrow, bill types 0 to 4 worth 1, 2, 5, 10 and 20 dollars, no others.
        return {text(Peripheral::Validator, QByteArray::fromHex("020001006402"
                                                                "01F4"
                                                                "0000"
                                                                "FF"
                                                                "0102050A14")
                                                + QByteArray(11, '\0'))};
    case Cmd::Security:
        m_security = word(frame, 1);
        return {validator(ValidatorCode::Ack)};
    case Cmd::ValidatorPoll:
        return {validator(ValidatorCode::Ack)};
    case Cmd::BillType:
        if (frame.size() >= 5) {
            m_enable = word(frame, 1);
            m_escrow = word(frame, 3);
        }
        return {validator(ValidatorCode::Ack)}; // ACK
    case Cmd::Escrow: {
        if (m_inEscrow < 0)
            return {
                validator(ValidatorCode::InvalidEscrow)}; // invalid escrow request: nothing is held
        const int bill = m_inEscrow;
        m_inEscrow = -1;
        if (at(frame, 1) == 0x01) {
            ++m_stacked;
            return {billReply(bill, Routing::Stacked)};
        }
        return {billReply(bill, Routing::Returned)};
    }
    case Cmd::Stacker:
        return {text(Peripheral::Validator,
                     QByteArray(1, char(m_stacked >> 8)) + char(m_stacked & 0xFF))};
    case Cmd::ValidatorIdentification:
        return {text(Peripheral::Validator,
                     QByteArray("VLM000000000002BILL-500    ") + QByteArray::fromHex("0100"))};
    case Cmd::ValidatorFeatureEnable:
        m_features = quint32(word(frame, 2)) << 16 | word(frame, 4);
        return {validator(ValidatorCode::Ack)};
    case Cmd::ValidatorIdentificationOptions:
        // Level 2 with bill recycling among its optional features.
        return {text(Peripheral::Validator, QByteArray("VLM000000000002BILL-500    ")
                                                + QByteArray::fromHex("0100") + be32(0x00000002))};
    case Cmd::RecyclerSetup:
        return {text(Peripheral::Validator,
                     QByteArray(1, char(kRecycled >> 8)) + char(kRecycled & 0xFF))};
    case Cmd::RecyclerEnable:
        m_recycleEnabled = 0;
        for (int t = 0; t < 16; ++t)
            if (at(frame, 4 + t))
                m_recycleEnabled |= quint16(1u << t);
        return {validator(ValidatorCode::Ack)};
    case Cmd::BillDispenseStatus:
        return {text(Peripheral::Validator, QByteArray(2, '\0') + words(m_recycler))};
    case Cmd::DispenseBill:
        return payBills(at(frame, 2) & 0x0F, word(frame, 3));
    case Cmd::DispenseValue: {
        // The value paid from the recycler, the largest bills first.
        int left = word(frame, 2);
        Saids replies;
        for (int b = BillCount - 1; b >= 0 && left > 0; --b) {
            const int type = kBills[std::size_t(b)].billType;
            const int worth = int(kBills[std::size_t(b)].cents / 100);
            const int count = qMin(left / worth, m_recycler[std::size_t(type)]);
            if (count > 0 && (m_recycleEnabled & (1u << type))) {
                replies << payBills(type, count);
                left -= count * worth;
            }
        }
        return replies.isEmpty() ? Saids{validator(ValidatorCode::DispenserDisabled)}
                                 : Saids{validator(ValidatorCode::Ack)};
    }
    case Cmd::RecyclerPayoutStatus: {
        const QString reply = text(Peripheral::Validator, words(m_paidOut));
        m_paidOut = {};
        return {reply};
    }
    case Cmd::RecyclerPayoutValuePoll: {
        const QString reply = text(Peripheral::Validator, QByteArray(1, char(m_paidValue >> 8))
                                                              + char(m_paidValue & 0xFF));
        m_paidValue = 0;
        return {reply};
    }
    case Cmd::RecyclerPayoutCancel:
        return {validator(ValidatorCode::Ack)};
    default:
        return {};
    }
}

Saids BillValidator::payBills(int type, int count)
{
    // Bills of a type the recycler keeps and has been enabled for; else the dispenser is disabled.
    if (!(kRecycled & m_recycleEnabled & (1u << type)) || m_recycler[std::size_t(type)] < count
        || count < 1)
        return {validator(ValidatorCode::DispenserDisabled)};
    m_recycler[std::size_t(type)] -= count;
    m_paidOut[std::size_t(type)] += count;
    for (const mdb::Bill &bill : kBills)
        if (bill.billType == type)
            m_paidValue += count * int(bill.cents / 100);
    return {validator(ValidatorCode::Ack)};
}

Said BillValidator::insert(Bill bill)
{
    if (m_disabled)
        return {validator(ValidatorCode::Disabled), true}; // validator disabled
    const quint16 bit = quint16(1u << kBills[std::size_t(bill)].billType);
    if (!(m_enable & bit) || ((m_escrow & bit) && m_inEscrow >= 0))
        return {validator(ValidatorCode::BillRejected), true}; // bill rejected
    if (m_escrow & bit) {
        m_inEscrow = bill;
        return billReply(bill, Routing::Escrow);
    }
    ++m_stacked;
    return billReply(bill, Routing::Stacked);
}

// ---- cashless reader -------------------------------------------------------------------------

bool CashlessReader::handles(const QByteArray &frame) const
{
    return commandFor(frame, mdb::Peripheral::Reader) != nullptr;
}

Saids CashlessReader::handle(const QByteArray &frame)
{
    const mdb::CommandSpec *spec = commandFor(frame, mdb::Peripheral::Reader);
    if (!spec)
        return {};
    const auto amount = [](int units) {
        return QByteArray(1, char(units >> 8)) + char(units & 0xFF);
    };
    switch (spec->id) {
    case Cmd::ReaderReset:
        m_enabled = false;
        m_vending = 0;
        return {reader(ReaderCode::JustReset)}; // just reset
    case Cmd::SetupConfigData:
        // Reader configuration: level 2, US dollars, 5 cents a unit, 2 decimals, answers within
        // 5 s, no options.
        return {text(Peripheral::Reader, QByteArray::fromHex("0102000105020500"))};
    case Cmd::SetupPrices:
    case Cmd::ReaderPoll:
    case Cmd::CashSale:
        return {reader(ReaderCode::JustReset)};
    case Cmd::VendRequest: {
        if (!m_enabled)
            return {reader(ReaderCode::VendDenied)}; // vend denied
        // The console's "Request Vend" button sends no price: a vend of one unit is approved.
        const int price = frame.size() >= 4 ? word(frame, 2) : 1;
        if (price > m_funds)
            return {reader(ReaderCode::VendDenied)};
        m_vending = price;
        return {text(Peripheral::Reader, QByteArray(1, '\x05') + amount(price))};
    }
    case Cmd::VendCancel:
        m_vending = 0;
        return {reader(ReaderCode::VendDenied)};
    case Cmd::VendSuccess:
        m_funds -= m_vending; // the vend approved is taken from the card
        m_vending = 0;
        return {reader(ReaderCode::JustReset)};
    case Cmd::VendFailure:
        m_vending = 0; // nothing taken
        return {reader(ReaderCode::JustReset)};
    case Cmd::SessionComplete:
        return {reader(ReaderCode::EndSession)}; // end session
    case Cmd::ReaderDisable:
    case Cmd::ReaderEnable:
        m_enabled = spec->id == Cmd::ReaderEnable;
        return {reader(ReaderCode::JustReset)};
    case Cmd::ReaderCancel:
        return {reader(ReaderCode::Cancelled)}; // cancelled
    case Cmd::RevalueRequest: {
        // The console's "Request Revalue" button sends no amount: it is approved.
        const int value = frame.size() >= 4 ? word(frame, 2) : 0;
        if (m_funds + value > kRevalueLimit)
            return {reader(ReaderCode::RevalueDenied)}; // revalue denied
        m_funds += value;
        return {reader(ReaderCode::RevalueApproved)}; // revalue approved
    }
    case Cmd::RevalueLimitRequest:
        return {text(Peripheral::Reader, QByteArray(1, '\x0F') + amount(kRevalueLimit - m_funds))};
    case Cmd::RequestId:
        return {text(Peripheral::Reader, QByteArray::fromHex("09")
                                             + QByteArray("VLM000000000003CASH-10     ")
                                             + QByteArray::fromHex("0100"))};
    default:
        return {};
    }
}

Prompted prompted(const QString &prompt)
{
    // Bills by their tally names ("$5"); coins by theirs, the longer names first so that "Canadian
    // Two Dollar" is not read as "Canadian Dollar".
    static const QRegularExpression bill(QStringLiteral("\\$([0-9]+)\\b"));
    if (const QRegularExpressionMatch m = bill.match(prompt); m.hasMatch()) {
        for (std::size_t b = 0; b < mdb::kBills.size(); ++b)
            if (m.captured(0) == QLatin1String(mdb::kBills[b].name))
                return {std::nullopt, BillValidator::Bill(b)};
        return {};
    }
    std::vector<std::size_t> coins(mdb::kCoins.size());
    std::iota(coins.begin(), coins.end(), 0);
    std::sort(coins.begin(), coins.end(), [](std::size_t a, std::size_t b) {
        return qstrlen(mdb::kCoins[a].name) > qstrlen(mdb::kCoins[b].name);
    });
    for (std::size_t c : coins)
        if (prompt.contains(QLatin1String(mdb::kCoins[c].name), Qt::CaseInsensitive))
            return {CoinChanger::Coin(c), std::nullopt};
    return {};
}

} // namespace kestrel::sim
