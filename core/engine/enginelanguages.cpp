#include "enginelanguages.h"

#include "languages.h"

#include <QProcess>
#include <QTimer>

namespace {

const QString ListOption = QStringLiteral("--list-languages");

} // namespace

std::optional<QStringList> parseEngineLanguages(int exitCode, const QByteArray& output)
{
    if (exitCode != 0)
        return std::nullopt;
    QStringList named;
    for (const QByteArray& line : output.split('\n')) {
        const OutputLanguage* language = languageForName(QString::fromUtf8(line).trimmed());
        if (language && !language->engineName.isEmpty())
            named << language->engineName;
    }
    QStringList known;
    for (const OutputLanguage& language : outputLanguages())
        if (!language.engineName.isEmpty() && named.contains(language.engineName))
            known << language.engineName;
    if (known.isEmpty())
        return std::nullopt;
    return known;
}

std::optional<QStringList> queryEngineLanguages(const QString& enginePath, int timeoutMs)
{
    QProcess engine;
    engine.setStandardInputFile(QProcess::nullDevice());
    engine.setStandardErrorFile(QProcess::nullDevice());
    engine.start(enginePath, {ListOption});
    if (!engine.waitForFinished(timeoutMs)) {
        engine.kill();
        engine.waitForFinished(1000);
        return std::nullopt;
    }
    if (engine.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return parseEngineLanguages(engine.exitCode(), engine.readAllStandardOutput());
}

void askEngineLanguages(const QString& enginePath, QObject* context,
                        std::function<void(const std::optional<QStringList>&)> answered,
                        int timeoutMs)
{
    // The engine and its timer belong to a ticket in the context. Whatever ends the ticket
    // cuts its connections before it ends the engine, so an engine ended with a context that
    // is going away never calls back into it.
    auto* ticket = new QObject(context);
    auto* engine = new QProcess(ticket);
    auto* timer = new QTimer(ticket);
    // Called once, whichever comes first: the answer, a failure to start, the time limit.
    auto finish = [ticket, timer, answered](const std::optional<QStringList>& languages) {
        timer->stop();
        ticket->deleteLater();
        answered(languages);
    };
    QObject::connect(engine, &QProcess::finished, ticket,
                     [engine, finish](int exitCode, QProcess::ExitStatus status) {
                         engine->disconnect();
                         finish(
                             status == QProcess::NormalExit
                                 ? parseEngineLanguages(exitCode, engine->readAllStandardOutput())
                                 : std::nullopt);
                     });
    QObject::connect(engine, &QProcess::errorOccurred, ticket,
                     [engine, finish](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         engine->disconnect();
                         finish(std::nullopt);
                     });
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, ticket, [engine, finish] {
        engine->disconnect();
        engine->kill();
        finish(std::nullopt);
    });
    engine->setStandardInputFile(QProcess::nullDevice());
    engine->setStandardErrorFile(QProcess::nullDevice());
    timer->start(timeoutMs);
    // Started from the event loop, so that even a failure to start is heard after this call.
    QMetaObject::invokeMethod(
        ticket, [engine, enginePath] { engine->start(enginePath, {ListOption}); },
        Qt::QueuedConnection);
}

bool engineKnows(const std::optional<QStringList>& languages, const QString& engineName)
{
    return engineName.isEmpty() || !languages ||
           languages->contains(engineName, Qt::CaseInsensitive);
}
