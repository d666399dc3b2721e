#include "mdb/replytables.h"

#include "mdb/denominations.h"

#include <optional>
#include <unordered_map>

namespace kestrel::mdb {

using T = ReplyRow::Tally;

// Coins taken in. Two-piece names are joined with nothing between ("Nickel " "(Tube Low)").
// clang-format off
const ReplyRow kCoinsTakenInRows[] = {
    {"08 50 00", T::Coin, 0, "Nickel " "(Tube Low)", nullptr, "Received a Nickel, Warning Nickel Tube Low"},
    {"08 50 06", T::Coin, 0, "Nickel received", nullptr, "Received a Nickel"},
    {"08 40 4C", T::Coin, 0, "Nickel received " "(Tube Full)", nullptr, "Received a Nickel, Nickel Tube Full"},
    {"08 51 00", T::Coin, 1, "Dime " "(Tube Low)", nullptr, "Received a Dime, Warning Dime Tube Low"},
    {"08 51 08", T::Coin, 1, "Dime received ", nullptr, "Received a Dime"},
    {"08 41 6B", T::Coin, 1, "Dime received " "(Tube Full)", nullptr, "Received a Dime, Dime Tube Full"},
    {"08 52 00", T::Coin, 2, "Quarter " "(Tube Low)", nullptr, "Received a Quarter, Warning Quarter Tube Low"},
    {"08 52 06", T::Coin, 2, "Quarter ", nullptr, "Received a Quarter"},
    {"08 42 4B", T::Coin, 2, "Quarter " "(Tube Full)", nullptr, "Received a Quarter, Quarter Tube Full"},
    {"08 42 15", T::Coin, 2, "Quarter received " "(Tube Full)", nullptr, "Received a Quarter, Quarter Tube Full"},
    {"08 44 00", T::Coin, 3, "Canadian Dollar ", nullptr, "Received a Canadian Dollar Coin"},
    {"08 45 00", T::Coin, 4, "Canadian Two Dollar", nullptr, "Received a Canadian Two Dollar Coin"},
};
// clang-format on

// Coins paid out: a notice only; a payout does not reduce the total.
// clang-format off
const ReplyRow kCoinsPaidOutRows[] = {
    {"02", T::None, -1, nullptr, "Dispensing coin", "Dispensing coin"},
    {"08 90 00", T::None, 0, nullptr, "Dispensing Nickel", "Dispensing Nickel - Code (08 90 00) "},
    {"08 90 06", T::None, 0, nullptr, "Dispensing Nickel", "Dispensing Nickel - Code (08 90 06)"},
    {"08 90 4C", T::None, 0, nullptr, "Dispensing Nickel", "Dispensing Nickel - Code (08 90 4C)"},
    {"08 91 00", T::None, 1, nullptr, "Dispensing Dime", "Dispensing Dime - Code (08 91 00)"},
    {"08 91 08", T::None, 1, nullptr, "Dispensing Dime", "Dispensing Dime - Code (08 91 08)"},
    {"08 91 6B", T::None, 1, nullptr, "Dispensing Dime", "Dispensing Dime - Code (08 91 6B)"},
    {"08 92 00", T::None, 2, nullptr, "Dispensing Quarter", "Dispensing Quarter - Code (08 92 00)"},
    {"08 92 06", T::None, 2, nullptr, "Dispensing Quarter", "Dispensing Quarter - Code (08 92 06)"},
    {"08 92 4B", T::None, 2, nullptr, "Dispensing Quarter", "Dispensing Quarter - Code (08 92 4B)"},
    {"08 92 15", T::None, 2, nullptr, "Dispensing Quarter", "Dispensing Quarter - Code (08 92 15)"},
};
// clang-format on

// clang-format off
const ReplyRow kCoinsRejectedRows[] = {
    {"08 70 00", T::None, 0, nullptr, "Nickel rejected", "Nickel rejected - Code (08 70 00)"},
    {"08 70 06", T::None, 0, nullptr, "Nickel rejected", "Nickel rejected - Code (08 70 06)"},
    {"08 70 4C", T::None, 0, nullptr, "Nickel rejected", "Nickel rejected - Code (08 70 4C)"},
    {"08 71 00", T::None, 1, nullptr, "Dime rejected", "Dime rejected - Code (08 71 00)"},
    {"08 71 08", T::None, 1, nullptr, "Dime rejected", "Dime rejected - Code (08 71 08)"},
    {"08 71 6B", T::None, 1, nullptr, "Dime rejected", "Dime rejected - Code (08 71 6B)"},
    {"08 72 00", T::None, 2, nullptr, "Quarter rejected", "Quarter rejected - Code (08 72 00)"},
    {"08 72 06", T::None, 2, nullptr, "Quarter rejected", "Quarter rejected - Code (08 72 06)"},
    {"08 72 4B", T::None, 2, nullptr, "Quarter rejected", "Quarter rejected - Code (08 72 4B)"},
    {"08 74 00", T::None, 3, nullptr, "Dollar Coin rejected", "Dollar Coin rejected - Code (08 74 00)"},
    {"08 75 00", T::None, 4, nullptr, "Two Dollar Coin rejected", "Two Dollar Coin rejected - Code (08 75 00)"},
};
// clang-format on

// Two-byte status codes: they match only when nothing but blanks follows within the first eight
// characters received.
// clang-format off
const ReplyRow kChangerStatusRows[] = {
    {"08 01", T::None, -1, nullptr, "Coin Returned", "Coin Returned - Code (08 01)"},
    {"08 21", T::None, -1, nullptr, "Bad Coin or Slug", "Coin Returned - Code (08 21)"},
    {"08 03", T::None, -1, nullptr, "No credit", "No credit- Code (08 03)"},
    {"08 04", T::None, -1, nullptr, "Defective sensor", "Defective sensor - Code (08 04)"},
    {"08 05", T::None, -1, nullptr, "Double Arrival", "Double Arrival - Code (08 05)"},
    {"08 06", T::None, -1, nullptr, "Acceptor unplugged", "Acceptor unplugged - Code (08 06)"},
    {"08 07", T::None, -1, nullptr, "Tube Jam", "Tube Jam - Code (08 07)"},
    {"08 08", T::None, -1, nullptr, "Checksum error", "Checksum error - Code (08 08)"},
    {"08 09", T::None, -1, nullptr, "Routing error", "Routing error - Code (08 09)"},
    {"08 0A", T::None, -1, nullptr, "Changer busy", "Changer busy - Code (08 0A)"},
    {"08 0C", T::None, -1, nullptr, "Coin jam", "Coin jam - Code (08 0C)"},
};
// clang-format on

const ReplyRow kBillsTakenInRows[] = {
    {"30 80 09", T::Bill, 0, "$1", nullptr, "Received a One Dollar Bill - ($1)"},
    {"30 81 09", T::Bill, 1, "$2", nullptr, "Received a Two Dollar Bill - ($2)"},
    {"30 82 09", T::Bill, 2, "$5", nullptr, "Received a Five Dollar Bill - ($5)"},
    {"30 83 09", T::Bill, 3, "$10", nullptr, "Received a Ten Dollar Bill - ($10)"},
    {"30 84 09", T::Bill, 4, "$20", nullptr, "Received a Twenty Dollar Bill - ($20)"},
};

// clang-format off
const ReplyRow kValidatorStatusRows[] = {
    {"30 01", T::None, -1, nullptr, "Defective motor", "Defective motor - Code (30 01)"},
    {"30 02", T::None, -1, nullptr, "Sensor problem", "Sensor problem - Code (30 02)"},
    {"30 03", T::None, -1, nullptr, "Validator Busy", "Validator Busy - Code (30 03)"},
    {"30 04", T::None, -1, nullptr, "ROM Checksum Error", "ROM Checksum Error - Code (30 04)"},
    {"30 05", T::None, -1, nullptr, "Validator jammed", "Validator jammed - Code (30 05)"},
    {"30 06", T::None, -1, nullptr, "Validator was reset", "Validator was reset - Code (30 06)"},
    {"30 07", T::None, -1, nullptr, "Bill Removed", "Bill Removed - Code (30 07)"},
    {"30 08", T::None, -1, nullptr, "Cash box out of position", "Cash box out of position - Code (30 08)"},
    {"30 0A", T::None, -1, nullptr, "Invalid escrow request", "Invalid escrow request - Code (30 0A)"},
    {"30 0B", T::None, -1, nullptr, "Bill rejected", "Bill rejected - Code (30 0B)"},
    {"30 14", T::None, -1, nullptr, "Bill not accepted", "Bill not accepted - Code (30 14)"},
};
// clang-format on

const core::Table<ReplyRow> kCoinsTakenIn = kCoinsTakenInRows;
const core::Table<ReplyRow> kCoinsPaidOut = kCoinsPaidOutRows;
const core::Table<ReplyRow> kCoinsRejected = kCoinsRejectedRows;
const core::Table<ReplyRow> kChangerStatusReplies = kChangerStatusRows;
const core::Table<ReplyRow> kBillsTakenIn = kBillsTakenInRows;
const core::Table<ReplyRow> kValidatorStatusReplies = kValidatorStatusRows;

namespace {
const core::Table<ReplyRow> kTables[] = {kCoinsTakenIn,  kCoinsPaidOut,
                                         kCoinsRejected, kChangerStatusReplies,
                                         kBillsTakenIn,  kValidatorStatusReplies};
} // namespace

namespace {
// A listed reply's bytes after the address: its coin or bill byte and the count after it (-1: none).
struct Listed
{
    int code = -1;
    int count = -1;
};
Listed listed(const ReplyRow &row)
{
    const QByteArray text(row.reply);
    Listed l;
    if (text.size() >= 5)
        l.code = text.mid(3, 2).toInt(nullptr, 16);
    if (text.size() >= 8)
        l.count = text.mid(6, 2).toInt(nullptr, 16);
    return l;
}
} // namespace

const ReplyRow *coinRow(quint8 coinByte, int tubeCount)
{
    // A coin paid out is found as one coin of its type.
    if (coinByte & 0x80)
        coinByte = quint8(0x90 | (coinByte & 0x0F));
    const ReplyRow *exact = nullptr;
    const ReplyRow *low = nullptr;
    const ReplyRow *counted = nullptr;
    const ReplyRow *first = nullptr;
    for (const core::Table<ReplyRow> &table : {kCoinsTakenIn, kCoinsPaidOut, kCoinsRejected})
        for (const ReplyRow &row : table) {
            const Listed l = listed(row);
            if (l.code != coinByte)
                continue;
            if (!first)
                first = &row;
            if (l.count == tubeCount && !exact)
                exact = &row;
            if (l.count == 0 && !low)
                low = &row;
            if (l.count > 0 && !counted)
                counted = &row;
        }
    if (exact)
        return exact;
    if (tubeCount == 0 && low)
        return low;
    return counted ? counted : first;
}

const ReplyRow *billRow(int billType)
{
    for (const ReplyRow &row : kBillsTakenIn)
        if (listed(row).code == (0x80 | billType))
            return &row;
    return nullptr;
}

QString messageFor(const ReplyRow &row, const QString &codeAsRead)
{
    QString message = QString::fromLatin1(row.message);
    const QString listedCode = QStringLiteral("(%1)").arg(QLatin1String(row.reply));
    if (codeAsRead != QLatin1String(row.reply))
        message.replace(listedCode, QStringLiteral("(%1)").arg(codeAsRead));
    return message;
}

namespace {

// A code of at most 8 Latin-1 characters as one number. Codes hold no NUL, so no two differ only
// in leading zeros.
std::optional<quint64> codeKey(QStringView code)
{
    if (code.size() > 8)
        return std::nullopt;
    quint64 key = 0;
    for (const QChar c : code) {
        if (c.unicode() == 0 || c.unicode() > 0xFF)
            return std::nullopt;
        key = key << 8 | c.unicode();
    }
    return key;
}

} // namespace

const ReplyRow *findReply(QStringView code)
{
    // The first listed row of a code wins, as a search through the tables in order finds it.
    static const std::unordered_map<quint64, const ReplyRow *> index = [] {
        std::unordered_map<quint64, const ReplyRow *> rows;
        for (const core::Table<ReplyRow> &table : kTables)
            for (const ReplyRow &row : table)
                rows.emplace(*codeKey(QString::fromLatin1(row.reply)), &row);
        return rows;
    }();
    const std::optional<quint64> key = codeKey(code);
    if (!key)
        return nullptr;
    const auto found = index.find(*key);
    return found == index.end() ? nullptr : found->second;
}

qint64 ReplyRow::cents() const
{
    switch (tally) {
    case Tally::Coin:
        return kCoins[std::size_t(row)].cents;
    case Tally::Bill:
        return kBills[std::size_t(row)].cents;
    case Tally::None:
        break;
    }
    return 0;
}

} // namespace kestrel::mdb
