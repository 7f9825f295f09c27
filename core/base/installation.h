#pragma once

#include <QString>

// Installed on Linux, the program keeps the layout of the build folder: the executable, bin/
// with the engine and lang/ with the translations share a private folder
// (/usr/lib/kestrava-subtitles), and the install rules put a symbolic link to the executable
// on the PATH (/usr/bin/kestrava-subtitles). The build folder and a portable copy have no such
// link; that is what tells them from an installed copy.

// The link at linkFromAppDir (relative to the folder of appFilePath, as
// "../../bin/kestrava-subtitles") when it is a symbolic link that leads to appFilePath;
// empty otherwise, and when linkFromAppDir is empty.
QString installedCommandFor(const QString& appFilePath, const QString& linkFromAppDir);

// installedCommandFor the running executable and the layout this build installs; empty where
// the program is installed as a folder of its own (Windows). Needs a QCoreApplication.
QString installedCommand();

// The path that starts this program: the installed command, else the executable itself.
QString programCommand();

// The window program beside appFilePath when appFilePath is its console twin ("x.com" beside
// "x.exe", as the Windows build ships them): what a shell entry should start, so that a
// click opens no console window. appFilePath itself otherwise.
QString windowProgramFor(const QString& appFilePath);
