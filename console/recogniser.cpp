#include "console/recogniser.h"

#include "console/money.h"
#include "console/tallies.h"
#include "core/text.h"
#include "mdb/denominations.h"

#include <QLocale>

namespace kestrel::console {

namespace {

using Kind = decode::details::Event::Kind;

// The reply's text after its code holds nothing but blanks and line ends.
bool nothingAfterCode(const QString &text)
{
    for (qsizetype i = 8; i < text.size(); ++i)
        if (text[i] != QLatin1Char(' ') && text[i] != QLatin1Char('\r')
            && text[i] != QLatin1Char('\n'))
            return false;
    return true;
}

// An event's own code, as read: the address, then the event's bytes ("08 50 07").
QString codeOf(const decode::details::Decoded &scanned, const decode::details::Event &event)
{
    QByteArray bytes(1, char(scanned.bytes.first()));
    for (int i = event.offset; i < event.offset + event.length; ++i)
        bytes.append(char(scanned.bytes.at(i)));
    return mdb::hex(bytes);
}

} // namespace

bool ReplyRecogniser::recognise(const Reply &reply, const QString &code, const QString &noticeText,
                                const mdb::Known &known, core::Trap &trap)
{
    const bool matched = carryOut(reply, code, noticeText, known, trap);
    // The money label after every reply: "Total Money Received so far: " and the plain total.
    trap([&] {
        m_s.lblTotalReceived.setText(QStringLiteral("Total Money Received so far: ")
                                     + money::plain(m_s.TotalReceived.cents()));
    });
    return matched;
}

bool ReplyRecogniser::carryOut(const Reply &reply, const QString &code, const QString &noticeText,
                               const mdb::Known &known, core::Trap &trap)
{
    if (code == QLatin1String(mdb::kFreeText)) {
        const QString text = core::trimSpaces(noticeText.left(mdb::kFreeTextLength));
        trap([&] { m_s.lblSpecialInstruction.setText(text); });
        trap([&] { m_s.log.appendQuietly(m_s.lblSpecialInstruction.text()); });
        return true;
    }
    // A code the tables list, alone: its row, as it always was.
    const mdb::ReplyRow *row = mdb::findReply(code);
    if (row && nothingAfterCode(reply.text)) {
        if (row->tally != mdb::ReplyRow::Tally::Coin
            || worthItsRow(*row, mdb::kCoins[std::size_t(row->row)].coinType, known, trap))
            carryOutRow(*row, QString::fromLatin1(row->reply), trap);
        return true;
    }
    if (byEvents(reply, known, trap))
        return true;
    // Text that is no reply of the changer's or the validator's: the code as the tables have it.
    if (!row)
        return false;
    carryOutRow(*row, QString::fromLatin1(row->reply), trap);
    return true;
}

bool ReplyRecogniser::byEvents(const Reply &reply, const mdb::Known &known, core::Trap &trap)
{
    const decode::details::Decoded &scanned = reply.scanned;
    if (!reply.whole() || scanned.events.isEmpty() || scanned.bytes.isEmpty()
        || mdb::peripheralOf(scanned.bytes.first()) == mdb::Peripheral::Unknown
        || (scanned.bytes.first() & ~mdb::kAddressMask))
        return false;
    // A status code alone is taken only as the tables list it.
    const bool money = std::any_of(scanned.events.begin(), scanned.events.end(), [](const auto &e) {
        return e.kind == Kind::Coin || e.kind == Kind::CoinsDispensed || e.kind == Kind::Bill;
    });
    if (!money && scanned.events.size() < 2)
        return false;
    bool matched = false;
    for (const decode::details::Event &event : scanned.events) {
        const QString code = codeOf(scanned, event);
        const mdb::ReplyRow *row = nullptr;
        switch (event.kind) {
        case Kind::Coin:
        case Kind::CoinsDispensed: {
            const int count = event.kind == Kind::Coin ? event.count : event.left;
            if (count < 0)
                break; // a coin's byte without its count: cut off, never counted
            if (event.kind == Kind::CoinsDispensed && event.count == 0)
                break; // no coin paid out
            row = mdb::coinRow(scanned.bytes.at(event.offset), count);
            if (row && row->tally == mdb::ReplyRow::Tally::Coin
                && !worthItsRow(*row, event.type, known, trap))
                row = nullptr;
            break;
        }
        case Kind::Bill:
            // Only a bill stacked is counted: one escrowed or returned is not money taken in.
            if (event.routing == 0)
                row = mdb::billRow(event.type);
            break;
        default:
            row = mdb::findReply(code);
            break;
        }
        if (!row)
            continue;
        carryOutRow(*row, code, trap);
        matched = true;
    }
    return matched;
}

bool ReplyRecogniser::worthItsRow(const mdb::ReplyRow &row, int coinType, const mdb::Known &known,
                                  core::Trap &trap)
{
    if (!known.changer || coinType < 0 || coinType >= int(known.changer->credits.size()))
        return true;
    const mdb::MoneySetup &setup = *known.changer;
    const int credit = setup.credits[std::size_t(coinType)];
    if (credit <= 0)
        return true; // no value given for the type (a token, or a type it does not take)
    const qint64 cents = mdb::cents(credit, setup);
    const mdb::Coin &coin = mdb::kCoins[std::size_t(row.row)];
    if (cents == coin.cents)
        return true;
    if (m_toldTypes.insert(coinType).second) {
        const QLocale c = QLocale::c();
        const QString line =
            QStringLiteral("Coin type %1 not counted: the changer's SETUP makes it "
                           "%2, a %3 is %4")
                .arg(coinType)
                .arg(money::plain(cents, c), QLatin1String(coin.name), money::plain(coin.cents, c));
        trap([&] { m_s.log.appendQuietly(line); });
    }
    return false;
}

void ReplyRecogniser::carryOutRow(const mdb::ReplyRow &row, const QString &codeAsRead,
                                  core::Trap &trap)
{
    if (row.tally == mdb::ReplyRow::Tally::None)
        notice(QString::fromLatin1(row.notice), mdb::messageFor(row, codeAsRead), trap);
    else
        takeIn(row, trap);
}

void ReplyRecogniser::takeIn(const mdb::ReplyRow &row, core::Trap &trap)
{
    const bool coin = row.tally == mdb::ReplyRow::Tally::Coin;
    core::ListRows &names = coin ? m_s.lstCoin : m_s.lstBill;
    core::ListRows &counts = coin ? m_s.lstCoinCount : m_s.lstBillCount;
    trap([&] { names.setRow(row.row, QString::fromLatin1(row.name)); });
    trap([&] { Tallies::countUp(counts, row.row); });
    trap([&] { m_s.TotalReceived.add(row.cents()); });
    trap([&] { m_s.log.appendQuietly(QString::fromLatin1(row.message)); });
}

void ReplyRecogniser::notice(const QString &notice, const QString &message, core::Trap &trap)
{
    trap([&] { m_s.lblSpecialInstruction.setText(notice); });
    trap([&] { m_s.log.appendQuietly(message); });
}

} // namespace kestrel::console
