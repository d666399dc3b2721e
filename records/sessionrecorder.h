#pragma once

#include "console/console.h"
#include "plans/identitywatcher.h"
#include "records/store.h"

#include <QObject>

namespace kestrel::records {

// Keeps each session of the console in the bench records: from the port opening to its closing,
// the port, the replies read, the money total and the tallies, and the units that identified
// themselves. Written when the port opens and when it closes (or the recorder goes). It takes each
// reply as the console decoded it.
class SessionRecorder : public QObject
{
    Q_OBJECT
public:
    SessionRecorder(Store *store, console::Console &console, QObject *parent = nullptr);
    ~SessionRecorder() override;

    const SessionRecord &record() const { return m_record; }

signals:
    void queued();

private:
    void opened();
    void closed();
    void replyRead(const console::Reply &reply);

    Store *m_store;
    console::Console &m_console;
    SessionRecord m_record;
    plans::IdentityWatcher m_identities;
    bool m_open = false;
};

} // namespace kestrel::records
