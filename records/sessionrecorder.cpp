#include "records/sessionrecorder.h"

#include "records/runrecorder.h"

namespace kestrel::records {

namespace {
void addTallies(QList<QPair<QString, int>> &tallies, const core::LineListModel &names,
                const core::LineListModel &counts)
{
    for (int i = 0; i < names.count() && i < counts.count(); ++i)
        tallies.append({names.row(i), counts.row(i).toInt()});
}
} // namespace

SessionRecorder::SessionRecorder(Store *store, console::Console &console, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_console(console)
{
    connect(&console, &console::Console::portOpened, this, &SessionRecorder::opened);
    connect(&console, &console::Console::portClosed, this, &SessionRecorder::closed);
    connect(&console, &console::Console::replyRead, this, &SessionRecorder::replyRead);
}

SessionRecorder::~SessionRecorder()
{
    closed();
}

void SessionRecorder::opened()
{
    m_open = true;
    m_record = SessionRecord{};
    m_record.uuid = newUuid();
    m_record.port = m_console.portName();
    m_record.started = QDateTime::currentDateTime();
    m_identities = plans::IdentityWatcher{};
    if (m_store && m_store->isOpen())
        m_store->saveSession(m_record, false);
}

void SessionRecorder::replyRead(const console::Reply &reply)
{
    if (!m_open)
        return;
    ++m_record.replies;
    m_identities.replyRead(
        reply.scanned); // an identification is never a POLL reply: it is in words
}

void SessionRecorder::closed()
{
    if (!m_open)
        return;
    m_open = false;
    m_record.ended = QDateTime::currentDateTime();
    m_record.totalCents = m_console.totalCents();
    m_record.tallies.clear();
    const console::ReplyState &shown = m_console.state();
    addTallies(m_record.tallies, shown.lstCoin, shown.lstCoinCount);
    addTallies(m_record.tallies, shown.lstBill, shown.lstBillCount);
    m_record.units.clear();
    for (const auto &identity : m_identities.identities()) {
        const Unit unit = unitOf(identity);
        if (unit.identified() && unit.peripheral != mdb::Peripheral::Unknown)
            m_record.units.append(unit);
    }
    if (m_store && m_store->isOpen() && m_store->saveSession(m_record, true))
        emit queued();
}

} // namespace kestrel::records
