// The engine's standard output on a pipe of its own. QProcess learns that a child's output
// has closed only when the child exits, so the job hands the engine a pipe that it watches
// itself and sees the end of file the moment the engine closes it.

#include "engineoutput.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

struct EngineOutput::Private
{
    int readFd = -1;
    int childFd = -1; // the engine's end, open in this process until the engine has it
    QSocketNotifier* notifier = nullptr;

    void closeChildEnd()
    {
        if (childFd >= 0)
            ::close(childFd);
        childFd = -1;
    }
};

EngineOutput::EngineOutput(QProcess* process)
    : QObject(process), m_process(process), d(std::make_unique<Private>())
{}

EngineOutput::~EngineOutput()
{
    close();
}

bool EngineOutput::attach(QString* error)
{
    int fds[2];
    // Close-on-exec from the start: no other child may inherit either end.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        if (error)
            *error = QCoreApplication::translate(
                "EngineOutput", "Cannot create a pipe for the speech engine's output.");
        return false;
    }
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    d->readFd = fds[0];
    d->childFd = fds[1];
    m_process->setStandardOutputFile(QProcess::nullDevice());
    // dup2 clears close-on-exec on the copy, so the engine keeps its end across exec.
    m_process->setChildProcessModifier([fd = fds[1]] {
        ::dup2(fd, STDOUT_FILENO);
#ifdef Q_OS_LINUX
        // Should this program be killed outright, the engine goes with it, as a job object
        // does it on Windows.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    });
    d->notifier = new QSocketNotifier(d->readFd, QSocketNotifier::Read, this);
    connect(d->notifier, &QSocketNotifier::activated, this, &EngineOutput::drain);
    return true;
}

void EngineOutput::started()
{
    // Once the engine holds its end, ours must go, or the end of file would never come.
    d->closeChildEnd();
}

void EngineOutput::drain()
{
    char buffer[64 * 1024];
    while (d->readFd >= 0) {
        const ssize_t n = ::read(d->readFd, buffer, sizeof buffer);
        if (n > 0) {
            emit received(QByteArray(buffer, n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        close();
        emit ended();
        return;
    }
}

void EngineOutput::close()
{
    delete std::exchange(d->notifier, nullptr);
    if (d->readFd >= 0)
        ::close(d->readFd);
    d->readFd = -1;
    d->closeChildEnd();
}

void EngineOutput::kill()
{
    m_process->kill();
}

bool EngineOutput::endSeenBeforeExit()
{
    return true;
}
