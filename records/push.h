#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QThread;

namespace kestrel::records {

// A shop's records server: postgresql://USER[:PASSWORD]@HOST[:PORT]/DATABASE. Without a password
// in it, libpq's own ways apply (PGPASSWORD, ~/.pgpass).
struct ServerAddress
{
    QString user, password, host, database;
    int port = 5432;
    QString shown() const; // "USER@HOST:PORT/DATABASE", never the password
};
std::optional<ServerAddress> parseServer(const QString &text, QString *why = nullptr);

class PushWorker;

// Sends the bench's records to the shop's PostgreSQL server from the outbox, on a thread of its
// own, so that the bench never waits on the network: records are written locally first and pushed
// from there. Each outbox row goes in one transaction with the others of its batch and leaves the
// outbox only once the server has committed it; the server keeps each record once by its UUID
// (a newer state of a run replaces an older), so a batch sent again after a cut connection, or a
// console killed between the server's commit and its own, stores nothing twice. A server that is
// down, slow or refusing is tried again after 1, 2, 4 ... up to 60 seconds; `waiting` says so once
// until records go through again, `caughtUp` when the outbox has emptied after waiting.
class Pusher : public QObject
{
    Q_OBJECT
public:
    Pusher(const QString &recordsPath, const ServerAddress &server, const QString &bench,
           QObject *parent = nullptr);
    ~Pusher() override;

    // Records were queued: push them soon.
    void nudge();
    // Pushes what is queued and waits up to `ms` for the outbox to empty (a headless run's end).
    // True when it emptied.
    bool flush(int ms);

    const ServerAddress &server() const { return m_server; }

signals:
    void waiting(const QString &why);
    void caughtUp();

private:
    ServerAddress m_server;
    QThread *m_thread;
    PushWorker *m_worker;
};

} // namespace kestrel::records
