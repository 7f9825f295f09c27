#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <csignal>
#include <sys/types.h>

// The whole content of a file, or nothing when it cannot be read.
inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Whether the process whose id the fake engine wrote to pidFile still runs.
inline bool processAlive(const QString& pidFile)
{
    const pid_t pid = pid_t(readFile(pidFile).trimmed().toInt());
    return pid > 0 && ::kill(pid, 0) == 0;
}
