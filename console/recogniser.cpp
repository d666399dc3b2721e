#include "console/recogniser.h"

#include "console/money.h"
#include "console/tallies.h"
#include "core/text.h"

namespace kestrel::console {

bool ReplyRecogniser::recognise(const QString &code, const QString &noticeText, core::Trap &trap)
{
    const bool matched = carryOut(code, noticeText, trap);
    // The money label after every reply: "Total Money Received so far: " and the plain total.
    trap([&] {
        m_s.lblTotalReceived.setText(QStringLiteral("Total Money Received so far: ")
                                     + money::plain(m_s.TotalReceived.cents()));
    });
    return matched;
}

bool ReplyRecogniser::carryOut(const QString &code, const QString &noticeText, core::Trap &trap)
{
    if (code == QLatin1String(mdb::kFreeText)) {
        const QString text = core::trimSpaces(noticeText.left(mdb::kFreeTextLength));
        trap([&] { m_s.lblSpecialInstruction.setText(text); });
        trap([&] { m_s.log.appendQuietly(m_s.lblSpecialInstruction.text()); });
        return true;
    }
    const mdb::ReplyRow *row = mdb::findReply(code);
    if (!row)
        return false;
    if (row->tally == mdb::ReplyRow::Tally::None)
        notice(QString::fromLatin1(row->notice), QString::fromLatin1(row->message), trap);
    else
        takeIn(*row, trap);
    return true;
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
