// framefloor PTY_PATH LOG_PATH
// The floor program with a frame: what bench/floor/floor.c does for each reply (wait for the first
// character, sleep a 3.5-character gap at a time until the line is quiet, read, append one dated
// line to a log file opened and closed per line), and then what any Qt window has to do to show
// that reply within a frame: a list moves its rows up by one (blitted, on the X server's side), the
// new row is painted selected and the row before it plain, and a label shows a new amount. No
// decoding, no models, no tallies, and none of the console's own savings (rows drawn once and kept
// as images, amounts drawn from cached glyphs): what a plain Qt Widgets program on this display
// spends to show a reply. It runs until it is killed; bench/replycost.py measures it from outside,
// as it measures the console.
#include <QApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QSocketNotifier>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// Rows of text, the last one selected, kept scrolled to the bottom as rows come.
class Rows : public QWidget
{
public:
    Rows()
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        m_rowHeight = fontMetrics().height();
        setFixedSize(295, 100);
    }

    void append(const QString &text)
    {
        m_rows << text;
        const int full = height() / m_rowHeight;
        const int shown = qMin<int>(m_rows.size(), full);
        if (m_rows.size() > full) {
            // Only the full rows move; the part row below them stays blank at the bottom.
            scroll(0, -m_rowHeight, QRect(0, 0, width(), full * m_rowHeight));
        }
        // The row that was selected loses its highlight, the new one gains it.
        update(QRect(0, (shown - 2) * m_rowHeight, width(), 2 * m_rowHeight));
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        const int full = height() / m_rowHeight;
        const int top = qMax<int>(0, m_rows.size() - full);
        painter.fillRect(event->rect(), palette().base());
        for (int i = top; i < m_rows.size(); ++i) {
            const QRect row(0, (i - top) * m_rowHeight, width(), m_rowHeight);
            if (!row.intersects(event->rect()))
                continue;
            const bool selected = i == m_rows.size() - 1;
            if (selected)
                painter.fillRect(row, palette().highlight());
            painter.setPen(selected ? palette().highlightedText().color()
                                    : palette().text().color());
            painter.drawText(row.adjusted(2, 0, 0, 0), Qt::AlignVCenter, m_rows[i]);
        }
    }

private:
    QStringList m_rows;
    int m_rowHeight = 13;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const int fd = ::open(argv[1], O_RDWR | O_NOCTTY);
    if (fd < 0) {
        std::perror("open");
        return 2;
    }
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::cfsetspeed(&t, B9600);
    ::tcsetattr(fd, TCSANOW, &t);
    const QByteArray logPath = argv[2];

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *rows = new Rows;
    auto *amount = new QLabel(QStringLiteral("$0.00"));
    amount->setFixedSize(60, 25);
    layout->addWidget(rows);
    layout->addWidget(amount);
    window.show();

    int cents = 0;
    QSocketNotifier notifier(fd, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        const timespec gap{0, 3645833};
        int have = 0;
        int before = -1;
        ::ioctl(fd, FIONREAD, &have);
        while (have != before) {
            before = have;
            ::nanosleep(&gap, nullptr);
            ::ioctl(fd, FIONREAD, &have);
        }
        char buffer[4096];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            return;
        const time_t now = ::time(nullptr);
        tm local{};
        ::localtime_r(&now, &local);
        char line[4200];
        int length = int(::strftime(line, 32, "%m-%d-%Y%H:%M:%S", &local));
        std::memcpy(line + length, buffer, size_t(got));
        length += int(got);
        line[length++] = '\r';
        line[length++] = '\n';
        const int log = ::open(logPath.constData(), O_WRONLY | O_APPEND | O_CREAT, 0644);
        if (log >= 0) {
            const ssize_t written = ::write(log, line, size_t(length));
            (void)written;
            ::close(log);
        }
        rows->append(QString::fromLatin1(buffer, int(got)).trimmed());
        cents += 5;
        amount->setText(
            QStringLiteral("$%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0')));
    });
    return app.exec();
}
