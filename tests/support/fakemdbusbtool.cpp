// kestrel_fake_mdb_usb: an MDB-USB interface with a coin changer, a bill validator and a cashless
// reader on its bus, on a pseudo-terminal, for trying the console's mdb-usb: port with no
// hardware. It prints the port to give the console, then takes commands on its input:
//
//   coin Nickel | coin Quarter | bill $5      a coin or bill put in at the machine
//   missing changer|validator|reader on|off   a peripheral taken off the bus, or put back
//   say LINE                                  a line the interface sends on its own
//   slow MS | split on|off | silent on|off    misbehaving as interfaces do
//   quit                                      the cable pulled
//
//   build/tests/support/kestrel_fake_mdb_usb
//   build/app/kestrel --com1 mdb-usb:/dev/pts/N

#include "tests/support/ptymdbusb.h"

#include <iostream>
#include <string>

using namespace kestrel;

int main()
{
    test::PtyMdbUsb fake;
    if (!fake.ok()) {
        std::cerr << "no pseudo-terminal to be had\n";
        return 1;
    }
    std::cout << "MDB-USB interface on " << fake.path().toStdString() << std::endl;
    std::string command;
    while (std::getline(std::cin, command)) {
        const QString line = QString::fromStdString(command).trimmed();
        const QString verb = line.section(QLatin1Char(' '), 0, 0);
        const QString rest = line.section(QLatin1Char(' '), 1);
        const bool on = rest.endsWith(QLatin1String(" on")) || rest == QLatin1String("on");
        bool understood = true;
        if (verb == QLatin1String("coin") || verb == QLatin1String("bill")) {
            fake.act([&](sim::FakeMdbUsb &f) {
                understood = f.answer(QStringLiteral("Insert ") + rest);
            });
        } else if (verb == QLatin1String("missing")) {
            const QString who = rest.section(QLatin1Char(' '), 0, 0);
            const mdb::Peripheral p = who == QLatin1String("changer") ? mdb::Peripheral::Changer
                                      : who == QLatin1String("validator")
                                          ? mdb::Peripheral::Validator
                                      : who == QLatin1String("reader") ? mdb::Peripheral::Reader
                                                                       : mdb::Peripheral::Unknown;
            understood = p != mdb::Peripheral::Unknown;
            fake.act([&](sim::FakeMdbUsb &f) { f.setMissing(p, on); });
        } else if (verb == QLatin1String("say")) {
            fake.say(rest.toLatin1());
        } else if (verb == QLatin1String("slow")) {
            fake.setSlow(std::chrono::milliseconds(rest.toInt()));
        } else if (verb == QLatin1String("split")) {
            fake.setSplit(on);
        } else if (verb == QLatin1String("silent")) {
            fake.setSilent(on);
        } else if (verb == QLatin1String("quit")) {
            break;
        } else {
            understood = line.isEmpty();
        }
        if (!understood)
            std::cout << "not understood: " << command << std::endl;
    }
    return 0;
}
