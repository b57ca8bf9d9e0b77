#include "app/InstanceMarker.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

QByteArray CInstanceMarker::ProgramName() {
    return QByteArrayLiteral("Zephyra-{819067F0-DCC7-49C5-9C61-DE96275C7787}");
}

CInstanceMarker::CInstanceMarker(const QByteArray& name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An abstract name starts with a zero byte and is not terminated.
    if (name.isEmpty() || static_cast<size_t>(name.size()) >= sizeof(address.sun_path)) {
        m_nError = ENAMETOOLONG;
        return;
    }
    std::memcpy(address.sun_path + 1, name.constData(), static_cast<size_t>(name.size()));
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 +
                                               static_cast<size_t>(name.size()));

    // Close-on-exec: a program started from here (a browser, the mail
    // program) must not keep the name after this process has ended.
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        m_nError = errno;
        return;
    }
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
        m_outcome = Outcome::Taken;
        return;
    }
    m_nError = errno;
    m_outcome = m_nError == EADDRINUSE ? Outcome::HeldElsewhere : Outcome::Failed;
    ::close(m_fd);
    m_fd = -1;
}

CInstanceMarker::~CInstanceMarker() {
    if (m_fd >= 0)
        ::close(m_fd);
}
