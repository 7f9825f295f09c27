#include "mediafiles.h"

#include "mediatypes.h"

#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

namespace {

// The extensions of the table's types that pass the test, in the table's order.
template <typename Test> QStringList extensionsWhere(Test test)
{
    QStringList list;
    for (const MediaType& type : mediaTypes)
        if (test(type))
            list << QString::fromLatin1(type.extension.data(), qsizetype(type.extension.size()));
    return list;
}

} // namespace

const QStringList& videoExtensions()
{
    static const QStringList list =
        extensionsWhere([](const MediaType& type) { return type.kind == MediaKind::Video; });
    return list;
}

const QStringList& audioExtensions()
{
    static const QStringList list =
        extensionsWhere([](const MediaType& type) { return type.kind == MediaKind::Audio; });
    return list;
}

const QStringList& mediaExtensions()
{
    // The types the program was made for first, as the file dialog's filter has always begun.
    static const QStringList list =
        extensionsWhere([](const MediaType& type) { return type.menuPlace > 0; }) +
        extensionsWhere([](const MediaType& type) { return type.menuPlace == 0; });
    return list;
}

bool isMediaFile(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot >= 0 && mediaExtensions().contains(path.mid(dot + 1), Qt::CaseInsensitive);
}

bool naturalLess(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            // Two runs of digits compare by value: without leading zeros, the longer run is
            // the larger number, and runs of one length compare digit by digit.
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            QStringView da = a.sliced(i, ei - i);
            QStringView db = b.sliced(j, ej - j);
            while (da.size() > 1 && da.front() == u'0')
                da = da.sliced(1);
            while (db.size() > 1 && db.front() == u'0')
                db = db.sliced(1);
            if (da.size() != db.size())
                return da.size() < db.size();
            if (const int c = da.compare(db); c != 0)
                return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        const char32_t ca = a[i].toCaseFolded().unicode();
        const char32_t cb = b[j].toCaseFolded().unicode();
        if (ca != cb)
            return ca < cb;
        ++i;
        ++j;
    }
    if (a.size() - i != b.size() - j)
        return a.size() - i < b.size() - j;
    // Equal but for letter case or leading zeros: any fixed order will do.
    return a < b;
}

QStringList expandMediaPaths(const QStringList& paths)
{
    QStringList result;
    for (const QString& path : paths) {
        if (!QFileInfo(path).isDir()) {
            result << path;
            continue;
        }
        QStringList found;
        QDirIterator it(path, QDir::Files | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        while (it.hasNext()) {
            const QString file = it.next();
            if (isMediaFile(file))
                found << file;
        }
        std::sort(found.begin(), found.end(),
                  [](const QString& a, const QString& b) { return naturalLess(a, b); });
        result << found;
    }
    return result;
}
