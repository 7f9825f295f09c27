#include "workdir.h"

#include <QDir>
#include <QFile>

namespace {

const QString Prefix = QStringLiteral("kestrava-");
const QString LockName = QStringLiteral(".kestrava-owner.lock");

} // namespace

WorkDir::WorkDir() : m_dir(QDir::tempPath() + u'/' + Prefix + QStringLiteral("XXXXXX"))
{
    if (!m_dir.isValid())
        return;
    m_lock = std::make_unique<QLockFile>(QDir(m_dir.path()).filePath(LockName));
    // Held for as long as the folder lives, however long a file takes.
    m_lock->setStaleLockTime(0);
    m_lock->tryLock(0);
}

WorkDir::~WorkDir()
{
    // The mark goes first, then the folder with it.
    m_lock.reset();
}

void WorkDir::keep()
{
    m_dir.setAutoRemove(false);
    m_lock.reset();
}

int WorkDir::removeAbandoned(const QString& tempPath)
{
    int removed = 0;
    const QDir temp(tempPath);
    const QStringList folders =
        temp.entryList({Prefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& name : folders) {
        const QString folder = temp.filePath(name);
        const QString lockPath = QDir(folder).filePath(LockName);
        if (!QFile::exists(lockPath))
            continue;
        // A lock whose process is gone can be taken; one in use cannot.
        QLockFile lock(lockPath);
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0))
            continue;
        lock.unlock();
        if (QDir(folder).removeRecursively())
            ++removed;
    }
    return removed;
}
