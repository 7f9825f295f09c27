#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

// The program's pictures by name ("start", "flags/de", "appicon"). Where Qt SVG is at hand
// they are drawn from their SVG sources at any size; elsewhere (the Windows build) from PNGs
// rendered from the same sources at build time, at one and two times their size.

QIcon pictureIcon(const QString& name);

// The picture stretched to size, sharp on a screen of pixel ratio dpr.
QPixmap picturePixmap(const QString& name, QSize size, qreal dpr);
