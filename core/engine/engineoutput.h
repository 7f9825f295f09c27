#pragma once

#include <QByteArray>
#include <QObject>

#include <memory>

class QProcess;

// The engine's standard output, read as it arrives, and its end, reported as soon as the
// engine closes it: the result is complete then, which may be well before the engine exits.
// Each platform has its own implementation file, chosen by the build.
class EngineOutput final : public QObject
{
    Q_OBJECT

public:
    // Lives as a child of the process it reads.
    explicit EngineOutput(QProcess* process);
    ~EngineOutput() override;

    // Before the process starts: routes its standard output here. False with *error set
    // when that is not possible.
    bool attach(QString* error);
    // Right after QProcess::start() returned, whatever its outcome.
    void started();
    // Reads whatever is waiting, then reports the end if the output is over.
    void drain();
    // Stops reading and reporting; nothing is emitted afterwards.
    void close();
    // Ends the engine at once, and where the platform keeps track of them (Windows) every
    // process it started.
    void kill();

    // Whether the end is seen when the engine closes its output, before it exits.
    static bool endSeenBeforeExit();

signals:
    void received(const QByteArray& data);
    void ended();

private:
    struct Private;
    QProcess* m_process;
    std::unique_ptr<Private> d;
};
