// Start-up: the headless batch when the first argument is --batch, otherwise the window.

#include "aboutdialog.h"
#include "configdlg.h"
#include "engine.h"
#include "headlessbatch.h"
#include "langform.h"
#include "mainwindow.h"
#include "settings.h"
#include "singleinstance.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>

#include <cstdio>
#include <cstring>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

const char* const AppTitle = "Kestrava Subtitles Generator";

#ifdef Q_OS_UNIX
int interruptPipe[2] = {-1, -1};

void onInterrupt(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(interruptPipe[1], &byte, 1);
}
#endif

int runHeadless(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kestrava"));
    QCoreApplication::setApplicationName(QString::fromLatin1(AppTitle));

    HeadlessBatch batch;
    QString error;
    const QStringList args = QCoreApplication::arguments().mid(2);
    if (!batch.parse(args, loadSettings(defaultSettingsPath()), &error)) {
        std::fprintf(stderr, "%s\n\n%s", qPrintable(error), qPrintable(HeadlessBatch::usage()));
        return HeadlessBatch::BadOptions;
    }
    if (batch.helpWanted()) {
        std::fputs(qPrintable(HeadlessBatch::usage()), stdout);
        return HeadlessBatch::Done;
    }
#ifdef Q_OS_UNIX
    batch.setStreams(stdout, stderr, ::isatty(STDERR_FILENO));
    // Ctrl-C reaches the event loop through a pipe, so the engine is ended before leaving.
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, interruptPipe);
    QSocketNotifier interrupts(interruptPipe[0], QSocketNotifier::Read);
    QObject::connect(&interrupts, &QSocketNotifier::activated, &batch, [&] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(interruptPipe[0], &byte, 1);
        batch.interrupt();
    });
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
#endif
    QObject::connect(&batch, &HeadlessBatch::done, &app, &QCoreApplication::exit);
    QMetaObject::invokeMethod(&batch, &HeadlessBatch::start, Qt::QueuedConnection);
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--batch") == 0)
        return runHeadless(argc, argv);

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kestrava"));
    QApplication::setApplicationName(QString::fromLatin1(AppTitle));

    const QStringList files = QApplication::arguments().mid(1);
    // Files chosen together in a file manager may arrive as one start per file: the first
    // start keeps the window, the others hand their files over and end here.
    SingleInstance instance;
    if (instance.start(files) == SingleInstance::Role::Forwarded)
        return 0;

    TForm1 form({{}, {}, files});
    QObject::connect(&instance, &SingleInstance::filesReceived, &form, &TForm1::queueForwarded);

    // The secondary windows, in this order; each is shown by its toolbar button.
    auto* configDlg = new TConfigDlg({}, &form);
    QObject::connect(configDlg, &TConfigDlg::failed, &form, &TForm1::showError);
    auto* aboutDlg = new TAboutDlg(&form);
    auto* langForm = new TLangForm(&form);
    form.setSecondaryWindows(configDlg, aboutDlg, langForm);

    if (form.engineMissing()) {
        // Said before the window opens; the settings are still written as the form goes.
        QMessageBox::critical(nullptr, QString::fromLatin1(AppTitle), engineNotFoundMessage());
        return 1;
    }
    form.show();
    return app.exec();
}
