#include "commands/commandtables.h"
#include "mdb/commandset.h"

#include <QTest>

using namespace kestrel;

// The command buttons' table against the command set, and the captions the window takes from it.
class CommandTablesTest : public QObject
{
    Q_OBJECT
private slots:
    // Each button names the command of the bus its frame is, so that it and the composer agree.
    void everyCommandButtonIsTheCommandItNames()
    {
        for (const core::Table<commands::CommandRow> &table :
             {commands::kCoinChanger, commands::kBillValidator, commands::kCashless})
            for (const commands::CommandRow &row : table)
                QVERIFY2(mdb::commandOf(row.frame.toBytes()) == &mdb::command(row.command),
                         row.control);
        QCOMPARE(mdb::commandOf(commands::kEscrowOn.frame.toBytes()),
                 &mdb::command(commands::kEscrowOn.command));
        QCOMPARE(mdb::commandOf(commands::kEscrowOff.frame.toBytes()),
                 &mdb::command(commands::kEscrowOff.command));
    }

    void aButtonsCaptionIsItsRows()
    {
        QCOMPARE(QString::fromLatin1(commands::buttonCaption("cmdDispenseDime")),
                 QStringLiteral("Dispense Dime"));
        QCOMPARE(QString::fromLatin1(commands::buttonCaption("Command9")), QStringLiteral("17 00"));
        QCOMPARE(QString::fromLatin1(commands::buttonCaption("cmdDTRtoggle")),
                 QStringLiteral("Enable Escrow"));
        QVERIFY(!commands::buttonCaption("cmdClearAll")); // no command button
    }
};

QTEST_GUILESS_MAIN(CommandTablesTest)
#include "tst_commandtables.moc"
