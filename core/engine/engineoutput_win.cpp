// The engine's standard output on a pipe of its own, read with overlapped I/O so that the
// end of file is seen the moment the engine closes it: QProcess learns of a child's closed
// output only when the child exits. The engine also runs in a job object, so that stopping
// it ends every process it started.

#include "engineoutput.h"

#include <QCoreApplication>
#include <QProcess>
#include <QWinEventNotifier>

#include <windows.h>

#include <atomic>

namespace {

std::atomic<unsigned> g_pipeCounter{0};

} // namespace

struct EngineOutput::Private
{
    HANDLE readPipe = INVALID_HANDLE_VALUE;
    HANDLE childPipe = INVALID_HANDLE_VALUE; // inheritable: the engine's standard output
    HANDLE job = nullptr;
    PROCESS_INFORMATION* info = nullptr; // filled in by CreateProcess
    bool inJob = false;
    OVERLAPPED overlapped{};
    QWinEventNotifier* notifier = nullptr;
    bool pending = false; // a read is under way and owns buffer and overlapped
    char buffer[64 * 1024];

    void closeChildEnd()
    {
        if (childPipe != INVALID_HANDLE_VALUE)
            CloseHandle(childPipe);
        childPipe = INVALID_HANDLE_VALUE;
    }
};

EngineOutput::EngineOutput(QProcess* process)
    : QObject(process), m_process(process), d(std::make_unique<Private>())
{}

EngineOutput::~EngineOutput()
{
    close();
    // The job stays until the process object goes, which is after the engine has ended.
    if (d->job)
        CloseHandle(d->job);
}

bool EngineOutput::attach(QString* error)
{
    const auto fail = [error] {
        if (error)
            *error = QCoreApplication::translate(
                "EngineOutput", "Cannot create a pipe for the speech engine's output.");
        return false;
    };
    const std::wstring name =
        L"\\\\.\\pipe\\kestrava-engine-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
        std::to_wstring(++g_pipeCounter) + L"-" + std::to_wstring(GetTickCount64());
    d->readPipe = CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
        sizeof d->buffer, 0, nullptr);
    if (d->readPipe == INVALID_HANDLE_VALUE)
        return fail();
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    d->childPipe = CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    d->overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (d->childPipe == INVALID_HANDLE_VALUE || !d->overlapped.hEvent)
        return fail();

    d->job = CreateJobObjectW(nullptr, nullptr);
    if (d->job) {
        // Should this program die, the engine and its children go with it.
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(d->job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }

    m_process->setStandardOutputFile(QProcess::nullDevice());
    Private* p = d.get();
    m_process->setCreateProcessArgumentsModifier([p](QProcess::CreateProcessArguments* args) {
        args->startupInfo->hStdOutput = p->childPipe;
        // Suspended until it is in the job, so that nothing it starts can escape the job.
        args->flags |= CREATE_SUSPENDED;
        p->info = reinterpret_cast<PROCESS_INFORMATION*>(args->processInformation);
    });
    d->notifier = new QWinEventNotifier(d->overlapped.hEvent, this);
    connect(d->notifier, &QWinEventNotifier::activated, this, &EngineOutput::drain);
    return true;
}

void EngineOutput::started()
{
    if (m_process->state() != QProcess::NotRunning && d->info && d->info->hProcess) {
        d->inJob = d->job && AssignProcessToJobObject(d->job, d->info->hProcess);
        ResumeThread(d->info->hThread);
    }
    // Once the engine holds its end, ours must go, or the end of file would never come.
    d->closeChildEnd();
    drain();
}

void EngineOutput::drain()
{
    while (d->readPipe != INVALID_HANDLE_VALUE) {
        DWORD n = 0;
        if (d->pending) {
            if (!GetOverlappedResult(d->readPipe, &d->overlapped, &n, FALSE)) {
                if (GetLastError() == ERROR_IO_INCOMPLETE)
                    return; // the notifier calls again when the read completes
                break;      // broken pipe: the engine closed its output
            }
            d->pending = false;
            if (n > 0)
                emit received(QByteArray(d->buffer, int(n)));
            continue;
        }
        ResetEvent(d->overlapped.hEvent);
        if (ReadFile(d->readPipe, d->buffer, sizeof d->buffer, &n, &d->overlapped)) {
            if (n > 0)
                emit received(QByteArray(d->buffer, int(n)));
            continue;
        }
        if (GetLastError() == ERROR_IO_PENDING) {
            d->pending = true;
            continue; // it may have completed already
        }
        break;
    }
    if (d->readPipe == INVALID_HANDLE_VALUE)
        return;
    close();
    emit ended();
}

void EngineOutput::close()
{
    delete std::exchange(d->notifier, nullptr);
    if (d->readPipe != INVALID_HANDLE_VALUE) {
        if (d->pending) {
            // The buffer belongs to the read until the cancellation is through.
            DWORD n = 0;
            CancelIoEx(d->readPipe, &d->overlapped);
            GetOverlappedResult(d->readPipe, &d->overlapped, &n, TRUE);
            d->pending = false;
        }
        CloseHandle(d->readPipe);
        d->readPipe = INVALID_HANDLE_VALUE;
    }
    if (d->overlapped.hEvent) {
        CloseHandle(d->overlapped.hEvent);
        d->overlapped.hEvent = nullptr;
    }
    d->closeChildEnd();
}

void EngineOutput::kill()
{
    if (d->inJob)
        TerminateJobObject(d->job, 1);
    else
        m_process->kill();
}

bool EngineOutput::endSeenBeforeExit()
{
    return true;
}
