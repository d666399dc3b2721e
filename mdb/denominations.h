#pragma once

#include "core/table.h"

#include <QtGlobal>

namespace kestrel::mdb {

// The coins and bills the console counts: how the tally lists name them, what each is worth and the
// type the peripheral reports it as. The tallies, the reply rows (replytables.h, which say which
// reply counts which), the virtual board and its window all read them here.

struct Coin
{
    const char *name; // as the coin tally lists it
    qint64 cents;
    int coinType; // the changer's coin type (0 to 15)
    bool hasTube; // the Canadian dollar coins go to the cash box
};

struct Bill
{
    const char *name; // as the bill tally lists it
    qint64 cents;
    int billType; // the validator's bill type (0 to 15)
};

// In tally order: row i of the tally lists is coin or bill i.
extern const core::Table<Coin> kCoins;
extern const core::Table<Bill> kBills;

} // namespace kestrel::mdb
