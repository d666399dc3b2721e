#include "tests/support/ptymdbusb.h"

#include "tests/support/pty.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace kestrel::test {

PtyMdbUsb::PtyMdbUsb()
{
    m_fd = openBoardPty(m_path);
    if (m_fd < 0)
        return;
    m_thread = std::thread([this] { run(); });
}

PtyMdbUsb::~PtyMdbUsb()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    vanish();
}

void PtyMdbUsb::act(const std::function<void(sim::FakeMdbUsb &)> &what)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    what(m_fake);
}

void PtyMdbUsb::say(const QByteArray &line)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_say += line + '\n';
}

void PtyMdbUsb::vanish()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

std::vector<PtyMdbUsb::Logged> PtyMdbUsb::log()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_log;
}

QByteArray PtyMdbUsb::heard()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_heard;
}

void PtyMdbUsb::writeAll(const QByteArray &bytes)
{
    const auto put = [this](const char *data, qsizetype size) {
        while (size > 0) {
            int fd;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                fd = m_fd;
            }
            if (fd < 0)
                return;
            const ssize_t n = ::write(fd, data, size_t(size));
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return;
            if (n > 0) {
                data += n;
                size -= n;
            }
        }
    };
    if (!m_split) {
        put(bytes.constData(), bytes.size());
        return;
    }
    for (qsizetype i = 0, piece = 1; i < bytes.size(); i += piece, piece = piece % 3 + 1) {
        put(bytes.constData() + i, std::min(piece, bytes.size() - i));
        std::this_thread::sleep_for(std::chrono::microseconds(700 + 400 * piece));
    }
}

void PtyMdbUsb::run()
{
    while (!m_stop) {
        int fd;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            fd = m_fd;
        }
        if (fd < 0)
            return;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, 5);
        QByteArray got;
        if (ready > 0 && (p.revents & POLLIN)) {
            char buffer[512];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, n);
        } else if (ready > 0 && (p.revents & (POLLHUP | POLLERR))) {
            // No host holds the other side: wait for one to open it.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        QByteArray out;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_heard += got;
            m_partial += got;
            for (qsizetype end; (end = m_partial.indexOf('\n')) >= 0; m_partial.remove(0, end + 1))
                m_log.push_back({std::chrono::steady_clock::now(), true, m_partial.left(end)});
            if (!m_silent)
                out = std::exchange(m_say, {}) + (got.isEmpty() ? QByteArray() : m_fake.take(got));
        }
        if (out.isEmpty())
            continue;
        if (const int slow = m_slowMs; slow > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(slow));
        writeAll(out);
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const QByteArray &line : out.split('\n'))
            if (!line.isEmpty())
                m_log.push_back({now, false, line});
    }
}

} // namespace kestrel::test
