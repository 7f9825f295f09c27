// Ctrl-C, Ctrl-Break and closing the console reach the event loop from the console's own
// handler thread. Closing the console ends the process once the handler returns, so the
// handler waits a moment for the batch to end its engine and remove its working folder.

#include "interrupts.h"

#include <QMetaObject>

#include <windows.h>

#include <atomic>

namespace {

std::atomic<InterruptWatcher*> g_watcher{nullptr};
HANDLE g_cleanedUp = nullptr; // set when the watcher goes, that is, when main() is ending

BOOL WINAPI onConsoleEvent(DWORD event)
{
    InterruptWatcher* watcher = g_watcher.load();
    if (!watcher)
        return FALSE;
    QMetaObject::invokeMethod(watcher, &InterruptWatcher::interrupted, Qt::QueuedConnection);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        WaitForSingleObject(g_cleanedUp, 4000);
    return TRUE;
}

} // namespace

InterruptWatcher::InterruptWatcher(QObject* parent) : QObject(parent)
{
    g_cleanedUp = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_watcher = this;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

InterruptWatcher::~InterruptWatcher()
{
    g_watcher = nullptr;
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    SetEvent(g_cleanedUp);
}
