#pragma once

#include <QString>

// The folder of the running executable, ending in '/'. Needs a QCoreApplication.
QString AppDir();

// The path with the extension of its file-name part replaced by "." + ext. A name without
// a ".", or whose only "." is its first character, gets the extension appended.
QString replaceExtension(const QString& path, const QString& ext);

// The text after the last path delimiter.
QString fileNamePart(const QString& path);

// What makes two paths the same file: letter case on Windows, the path elsewhere.
QString pathKey(const QString& path);

// Whether two paths name one file that exists: the same file system entry, whatever the
// letter case or the links on the way (a case-insensitive file system on Linux included).
bool isSameFile(const QString& a, const QString& b);
