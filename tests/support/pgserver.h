#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace kestrel::test {

// A real PostgreSQL server of the test's own, from Debian's postgresql package: a scratch data
// folder made by initdb, listening on 127.0.0.1 and a free port, stopped and started as the test
// says and removed at the end. As root it runs as `nobody`, since the server refuses root. The
// superuser is "kestrel" with a password; logins from the network need it.
class PgServer
{
public:
    static constexpr char kUser[] = "kestrel";
    static constexpr char kPassword[] = "bench-secret";
    static constexpr char kDatabase[] = "shop";

    PgServer();
    ~PgServer();

    // Makes the data folder and the database; false (and why in `error`) when no server can run here.
    bool setUp();
    bool start();
    bool stop();
    int port() const { return m_port; }
    // postgresql://kestrel:PASSWORD@127.0.0.1:PORT/shop, or with another password.
    QString url(const QString &password = QLatin1String(kPassword)) const;
    // One value of a query run on the server (in the shop database), or an error text.
    QString query(const QString &sql) const;

    QString error;

private:
    int run(const QString &program, const QStringList &arguments, QString *output = nullptr) const;

    QTemporaryDir m_dir;
    QString m_bin;
    int m_port = 0;
    bool m_asNobody = false;
    bool m_running = false;
};

} // namespace kestrel::test
