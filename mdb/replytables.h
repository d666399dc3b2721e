#pragma once

#include "core/table.h"

#include <QString>
#include <QtGlobal>

namespace kestrel::mdb {

// One reply the console understands, from the coin changer (08) or the bill validator (30). A row
// either takes money in (counts a coin or bill on its tally row, writes its name text there, adds
// its value) or gives a notice (sets the status line). Either way it logs its message.
struct ReplyRow
{
    enum class Tally { None, Coin, Bill };

    const char *reply; // compared whole with the reply code
    Tally tally;
    int row;             // the coin or bill it is about (denominations.h), its tally row; or -1
    const char *name;    // written to the tally's name list, for money rows
    const char *notice;  // status line, for notice rows
    const char *message; // action-log line

    // What a money row adds to the total: the value of its coin or bill.
    qint64 cents() const;
};

extern const core::Table<ReplyRow> kCoinsTakenIn;
extern const core::Table<ReplyRow> kCoinsPaidOut;
extern const core::Table<ReplyRow> kCoinsRejected;
extern const core::Table<ReplyRow> kChangerStatusReplies;
extern const core::Table<ReplyRow> kBillsTakenIn;
extern const core::Table<ReplyRow> kValidatorStatusReplies;

// The free-text notice: the reply "CC" is followed by up to 17 characters for the status line.
inline constexpr char kFreeText[] = "CC";
inline constexpr int kFreeTextLength = 17;

// The row whose reply equals the code exactly (case and blanks count), or null. One lookup in an
// index of the tables, made once: the receive path asks it of every byte of a long read.
const ReplyRow *findReply(QStringView code);
// A real changer reports the count in a coin's tube after each coin, so the rows of coins taken
// in, paid out and returned are found by the coin's byte (01rrtttt in, 1nnntttt out, 0111tttt
// returned), whatever the count: a count a row lists takes that row; a count of 00 the byte's
// "(Tube Low)" row where it has one; any other count the byte's first row with a count in its
// tube. A coin paid out is found as one coin of its type (1001tttt), however many the byte says.
// Null for a byte no row has: a coin type with no tally row, a coin routed nowhere the rows know.
const ReplyRow *coinRow(quint8 coinByte, int tubeCount);
// A bill stacked (1000tttt): its row of the bills taken in, whatever status bytes follow it; null
// for a bill type with no tally row.
const ReplyRow *billRow(int billType);
// The row's message with the code it lists replaced by the code as read ("Dispensing Dime - Code
// (08 91 12)"); a message without the code is the row's own.
QString messageFor(const ReplyRow &row, const QString &codeAsRead);

} // namespace kestrel::mdb
