// Runs one transcription job in a process that may not create another one, so that the
// engine's start fails inside QProcess::start() itself, and reports what the job did:
//   startfailure_driver ENGINE MEDIA
// Root is not bound by the process limit, so a driver started as root first becomes nobody.

#include "transcriptionjob.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
        std::perror("cannot become nobody");
        return 3;
    }
    QCoreApplication app(argc, argv);
    TranscriptionJob job;
    job.setEnginePath(QString::fromLocal8Bit(argv[1]));
    int failed = 0;
    int finished = 0;
    int stopped = 0;
    bool returned = false;
    bool failedBeforeReturn = false;
    QObject::connect(&job, &TranscriptionJob::failed, [&](const QString& message) {
        ++failed;
        failedBeforeReturn = failedBeforeReturn || !returned;
        std::printf("%s\n", qPrintable(message));
    });
    QObject::connect(&job, &TranscriptionJob::finished, [&] { ++finished; });
    QObject::connect(&job, &TranscriptionJob::stopped, [&] { ++stopped; });

    // Only the soft limit: it goes back up before the end, so that tools which start a thread
    // at exit (LeakSanitizer does) still can.
    rlimit old{};
    ::getrlimit(RLIMIT_NPROC, &old);
    const rlimit none{0, old.rlim_max};
    if (::setrlimit(RLIMIT_NPROC, &none) != 0) {
        std::perror("setrlimit");
        return 3;
    }
    job.ProcessFile(QString::fromLocal8Bit(argv[2]), QString());
    returned = true;
    // Long enough for anything queued to arrive, and for a double report to show.
    QTimer::singleShot(500, &app, &QCoreApplication::quit);
    app.exec();
    ::setrlimit(RLIMIT_NPROC, &old);
    std::printf("failed %d %s; finished %d; stopped %d\n", failed,
                failedBeforeReturn ? "inside the call" : "after the call", finished, stopped);
    return 0;
}
