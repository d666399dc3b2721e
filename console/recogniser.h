#pragma once

#include "console/reply.h"
#include "console/replystate.h"
#include "mdb/compose.h"
#include "mdb/replytables.h"

#include <set>

namespace kestrel::console {

// Carries out the rows of the reply tables that a reply stands for: counts the coin or bill,
// writes its name text, adds its value to the total and logs its message; or sets the status line
// and logs its message. Then, matched or not, the money label shows the total. Each of those is
// one step of the caller's trap, so a tally count that overflows costs only the count: the money
// and the message still follow.
//
// A reply the tables list, alone (blanks and line ends aside), takes its row as it always has. Any
// other reply of the changer or the validator read whole is taken event by event, in order: a coin
// by its byte, whatever the count of its tube (mdb::coinRow), a bill stacked whatever status bytes
// follow it (mdb::billRow), and each status byte by the status rows. A reply of one status code
// alone takes a row only as the tables list it ("08 01" followed at once by a carriage return takes
// none). Never counted: a bill escrowed, returned or routed anywhere but the stacker, a coin type
// with no tally row, a coin whose value the changer's SETUP gives otherwise than its tally row's
// coin (told once per coin type in the action log), a reply cut short.
class ReplyRecogniser
{
public:
    explicit ReplyRecogniser(ReplyState &state)
        : m_s(state)
    {
    }

    // `code` is the reply code (its first eight characters, blanks trimmed); `noticeText` what the
    // receive path read after a free-text notice's "CC" (the status line keeps its first 17
    // characters); `known` what the peripherals' SETUP replies said in this session. Returns
    // whether the reply took a row.
    bool recognise(const Reply &reply, const QString &code, const QString &noticeText,
                   const mdb::Known &known, core::Trap &trap);
    // A new session: a coin type's value is told again when its SETUP disagrees.
    void forgetToldTypes() { m_toldTypes.clear(); }

private:
    bool carryOut(const Reply &reply, const QString &code, const QString &noticeText,
                  const mdb::Known &known, core::Trap &trap);
    bool byEvents(const Reply &reply, const mdb::Known &known, core::Trap &trap);
    void carryOutRow(const mdb::ReplyRow &row, const QString &codeAsRead, core::Trap &trap);
    void takeIn(const mdb::ReplyRow &row, core::Trap &trap);
    void notice(const QString &notice, const QString &message, core::Trap &trap);
    // Whether the changer's SETUP makes the coin's type worth what its tally row's coin is worth;
    // told once per coin type when it does not.
    bool worthItsRow(const mdb::ReplyRow &row, int coinType, const mdb::Known &known,
                     core::Trap &trap);

    ReplyState &m_s;
    std::set<int> m_toldTypes; // coin types whose SETUP value was told not to match
};

} // namespace kestrel::console
