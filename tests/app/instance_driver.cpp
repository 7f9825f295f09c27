// Starts as the program does: decides its role through SingleInstance. A process that
// becomes the listener collects the paths it is sent for a while and prints them.
//   instance_driver SOCKET WAIT_MS [FILE...]

#include "singleinstance.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3)
        return 2;
    SingleInstance instance(args.at(1));
    QStringList queue = args.mid(3);
    const SingleInstance::Role role = instance.start(queue);
    if (role == SingleInstance::Role::Forwarded) {
        std::puts("forwarded");
        return 0;
    }
    if (role == SingleInstance::Role::Standalone) {
        std::puts("standalone");
        return 0;
    }
    QObject::connect(&instance, &SingleInstance::filesReceived,
                     [&](const QStringList& paths) { queue += paths; });
    QTimer::singleShot(args.at(2).toInt(), &app, &QCoreApplication::quit);
    app.exec();
    std::puts("primary");
    for (const QString& path : queue)
        std::puts(qPrintable(QFileInfo(path).absoluteFilePath()));
    return 0;
}
