#include "mdb/denominations.h"

namespace kestrel::mdb {

namespace {

const Coin kCoinRows[] = {
    {"Nickel", 5, 0, true},
    {"Dime", 10, 1, true},
    {"Quarter", 25, 2, true},
    {"Canadian Dollar", 100, 4, false},
    {"Canadian Two Dollar", 200, 5, false},
};

const Bill kBillRows[] = {
    {"$1", 100, 0}, {"$2", 200, 1}, {"$5", 500, 2}, {"$10", 1000, 3}, {"$20", 2000, 4},
};

} // namespace

const core::Table<Coin> kCoins = kCoinRows;
const core::Table<Bill> kBills = kBillRows;

} // namespace kestrel::mdb
