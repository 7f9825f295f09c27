// Edits a transcript with its edits kept in a recovery file, then waits to be killed:
//   recovery_driver RECOVERY_FILE
// Some edits are made at once and the last one a little later, as a user types on.

#include "recovery.h"
#include "recoverydriver.h"

#include <QCoreApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    ReviewDocument doc;
    doc.setCues(recoveryDriverCues());
    RecoveryKeeper keeper(&doc, QString::fromLocal8Bit(argv[1]), QStringLiteral("/media/talk.srt"),
                          QStringLiteral("/media/talk.mp4"));
    QObject::connect(&keeper, &RecoveryKeeper::failed, &app, [](const QString& reason) {
        qCritical("%s", qPrintable(reason));
        QCoreApplication::exit(3);
    });
    recoveryDriverFirstEdits(doc);
    QTimer::singleShot(300, &app, [&doc] { recoveryDriverLastEdit(doc); });
    // Not left behind should the test that starts it be gone.
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    return app.exec();
}
