#pragma once

#include <QLockFile>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A working folder of the program in the system's temporary folder, named kestrava-XXXXXX.
// A lock file inside marks it as in use by this process for as long as the folder lives, so
// that a later start can tell the folders of a program that was killed from those in use.
class WorkDir
{
public:
    WorkDir();
    ~WorkDir();
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString errorString() const { return m_dir.errorString(); }
    QString path() const { return m_dir.path(); }

    // Leaves the folder on disk, no longer marked, for the user to look at.
    void keep();

    // Removes the working folders in tempPath whose process no longer runs; folders without
    // the mark (kept ones, other programs' own) stay. Returns how many went.
    static int removeAbandoned(const QString& tempPath);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QLockFile> m_lock;
};
