#include "decode/replyreading.h"

namespace kestrel::decode::details {

// The coin changer's replies: what it reports unasked (coins in and out, status codes), its SETUP,
// TUBE STATUS, identification and payout replies.

void changerPoll(Reading &r)
{
    // The fields of the activity's events, as the scan read them.
    using Kind = Event::Kind;
    for (const Event &e : std::as_const(r.decoded().events)) {
        QString count;
        if (e.kind == Kind::Coin || e.kind == Kind::CoinsDispensed) {
            const int tube = e.kind == Kind::Coin ? e.count : e.left;
            count = tube < 0 ? QStringLiteral(", tube count missing")
                             : QStringLiteral("; coins now in the tube: %1").arg(tube);
        }
        switch (e.kind) {
        case Kind::CoinsDispensed:
            r.field(e.length, QStringLiteral("coins dispensed by hand"),
                    counted(e.count, "coin", "coins") + QStringLiteral(" of ") + coinName(e.type)
                        + count,
                    mdb::FieldId::CoinsDispensedByHand, e.type, e.count);
            break;
        case Kind::Coin:
            r.field(e.length, QStringLiteral("coin deposited"),
                    QStringLiteral("%1 to the %2")
                            .arg(coinName(e.type), mdb::named(mdb::kCoinRouting, e.routing))
                        + count);
            break;
        case Kind::Slugs:
            r.field(1, QStringLiteral("slug"), QStringLiteral("%1 slug(s)").arg(e.count));
            break;
        default:
            r.field(1, QStringLiteral("status"),
                    QStringLiteral("%1: %2").arg(mdb::hex(quint8(e.status)),
                                                 mdb::named(mdb::kChangerStatus, e.status)));
            break;
        }
    }
}

void changerTubeStatus(Reading &r)
{
    r.expect();
    if (r.left() < 2)
        return;
    const quint16 full = r.word(r.at());
    const QStringList fullTubes = mdb::bitsSet(full, 16);
    r.field(2, QStringLiteral("tubes full"),
            fullTubes.isEmpty()
                ? QStringLiteral("none")
                : QStringLiteral("coin types ") + fullTubes.join(QStringLiteral(", ")));
    for (int t = 0; t < 16 && r.left() > 0; ++t) {
        const int count = r.byte(r.at());
        QString value = counted(count, "coin", "coins");
        if ((full & (1u << t)) && count == 0)
            value += QStringLiteral(": flagged full with none in it, a faulty tube sensor");
        r.field(1, QStringLiteral("tube of %1").arg(coinName(t)), value, mdb::FieldId::TubeCount, t,
                count);
    }
}

void changerSetup(Reading &r)
{
    r.expect();
    if (r.left() < 5) {
        r.rest();
        return;
    }
    MoneySetup setup = setupHead(r, 1, QStringLiteral("coin scaling factor"));
    if (r.left() >= 2) {
        const quint16 routing = r.word(r.at());
        const QStringList types = mdb::bitsSet(routing, 16);
        r.field(2, QStringLiteral("coins routed to tubes"),
                types.isEmpty() ? QStringLiteral("none")
                                : QStringLiteral("coin types ") + types.join(QStringLiteral(", ")));
    }
    for (int t = 0; t < 16 && r.left() > 0; ++t) {
        const int credit = r.byte(r.at());
        if (credit != 0xFF)
            setup.credits[std::size_t(t)] = credit;
        r.field(1, QStringLiteral("credit of %1").arg(coinName(t)),
                credit == 0xFF ? QStringLiteral("a token")
                               : QStringLiteral("%1: %2").arg(credit).arg(r.money(credit, setup)));
    }
    r.decoded().setup = setup;
}

void changerIdentification(Reading &r)
{
    identification(r, r.decoded().layoutBytes, true);
}

namespace {
// A count of coins per coin type, coin type 0 first; a reply may end before coin type 15.
void coinsPerType(Reading &r, const char *what, mdb::FieldId id = mdb::FieldId::Other)
{
    if (r.left() == 0)
        r.decoded().notes << QStringLiteral("No coins reported (no data bytes).");
    for (int t = 0; t < 16 && r.left() > 0; ++t) {
        const int coins = r.byte(r.at());
        r.field(1, QStringLiteral("%1 %2").arg(QLatin1String(what), coinName(t)),
                counted(coins, "coin", "coins"), id, t, coins);
    }
}
} // namespace

void changerPayoutStatus(Reading &r)
{
    coinsPerType(r, "paid out of", mdb::FieldId::CoinsPaidOut);
}

void changerPayoutValuePoll(Reading &r)
{
    if (r.left() > 0)
        r.field(1, QStringLiteral("paid out so far"), r.money(r.byte(r.at())));
}

void changerManualFillReport(Reading &r)
{
    coinsPerType(r, "filled into the tube of");
}

void changerManualPayoutReport(Reading &r)
{
    coinsPerType(r, "paid out by hand of");
}

void changerDiagnostics(Reading &r)
{
    // Up to eight codes of two bytes: a main code and a sub-code.
    if (r.left() < 2)
        r.decoded().notes << QStringLiteral(
            "Too short: a diagnostic status has at least one code of 2 bytes.");
    for (int n = 1; r.left() >= 2 && n <= 8; ++n)
        r.field(2, QStringLiteral("diagnostic code %1").arg(n),
                QStringLiteral("%1 %2: %3")
                    .arg(mdb::hex(r.byte(r.at())), mdb::hex(r.byte(r.at() + 1)),
                         mdb::diagnosticName(r.byte(r.at()), r.byte(r.at() + 1))),
                mdb::FieldId::DiagnosticCode, -1, r.word(r.at()));
}

} // namespace kestrel::decode::details
