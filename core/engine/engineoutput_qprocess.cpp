// The engine's standard output through QProcess's own pipe. Its end is known only when the
// engine exits, so an engine that lingers after writing its result holds up the job.

#include "engineoutput.h"

#include <QProcess>

struct EngineOutput::Private
{
    bool open = true;
};

EngineOutput::EngineOutput(QProcess* process)
    : QObject(process), m_process(process), d(std::make_unique<Private>())
{}

EngineOutput::~EngineOutput() = default;

bool EngineOutput::attach(QString*)
{
    connect(m_process, &QProcess::readyReadStandardOutput, this, &EngineOutput::drain);
    connect(m_process, &QProcess::finished, this, &EngineOutput::drain);
    return true;
}

void EngineOutput::started() {}

void EngineOutput::drain()
{
    if (!d->open)
        return;
    const QByteArray data = m_process->readAllStandardOutput();
    if (!data.isEmpty())
        emit received(data);
    if (d->open && m_process->state() == QProcess::NotRunning) {
        close();
        emit ended();
    }
}

void EngineOutput::close()
{
    d->open = false;
}

void EngineOutput::kill()
{
    m_process->kill();
}

bool EngineOutput::endSeenBeforeExit()
{
    return false;
}
