#pragma once

#include <QString>
#include <QStringList>

// The extensions of the media files the program offers and takes from folders, from the
// table of mediatypes.h: the seven it was made for first, then the other types with sound
// that FFmpeg reads. Video and audio apart, for the file dialog's filters; all of them
// together.
const QStringList& videoExtensions();
const QStringList& audioExtensions();
const QStringList& mediaExtensions();

bool isMediaFile(const QString& path);

// Orders names as people read them: "9" before "10", letter case aside.
bool naturalLess(QStringView a, QStringView b);

// The paths as given, with every folder replaced by the media files below it, at any depth,
// sorted by path (numbers in names in their numeric order). Other files inside a folder are
// left out; a path given by itself is kept whatever it is, so a missing one can be shown.
QStringList expandMediaPaths(const QStringList& paths);
