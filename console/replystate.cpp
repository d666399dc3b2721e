#include "console/replystate.h"

#include "console/pairedlists.h"

namespace kestrel::console {

ReplyState::ReplyState()
{
    alignPair(lstCoin, lstCoinCount);
    alignPair(lstBill, lstBillCount);
    alignPair(lstDebugging, lstDebuggingValue);
}

} // namespace kestrel::console
