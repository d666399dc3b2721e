#pragma once

#include "core/table.h"

#include <QString>
#include <QtGlobal>

namespace kestrel::mdb {

// The state of a changer's tube that a coin's reply stands for: the coin count after the coin byte
// is 00 in a low tube; a full tube sends a coin on to the cash box. A reply of a coin without a
// tube, or of no coin, stands for any.
enum class Tube { Any, Low, Normal, Full };

// One reply the console understands, from the coin changer (08) or the bill validator (30). A row
// either takes money in (counts a coin or bill on its tally row, writes its name text there, adds
// its value) or gives a notice (sets the status line). Either way it logs its message.
struct ReplyRow
{
    enum class Tally { None, Coin, Bill };

    const char *reply; // compared whole with the reply code
    Tally tally;
    int row;             // the coin or bill it is about (denominations.h), its tally row; or -1
    Tube tube;           // the tube's state it stands for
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

// The row whose reply equals the code exactly (case and blanks count), or null.
const ReplyRow *findReply(const QString &code);
// The first row of the table about that coin or bill (its tally row) that stands for that state of
// its tube, or null: the reply the virtual board sends for it.
const ReplyRow *replyFor(const core::Table<ReplyRow> &table, int row, Tube tube = Tube::Any);

} // namespace kestrel::mdb
