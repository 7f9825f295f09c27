#pragma once

#include "reviewdocument.h"

// What the recovery driver edits and how, for the driver and the test that checks what it
// left behind.

inline TSubs recoveryDriverCues()
{
    return {
        {1.0,
         3.0,
         QStringLiteral("Hello there world"),
         {{1.0, 1.4, QStringLiteral("Hello"), 0.9},
          {1.5, 1.9, QStringLiteral("there"), 0.4},
          {2.0, 2.8, QStringLiteral("world"), -1}}},
        {4.0, 6.0, QStringLiteral("Tab\there, back\\slash, Grüße 🎬")},
        {7.0, 9.0, QStringLiteral("Last")},
    };
}

// The edits made at once.
inline void recoveryDriverFirstEdits(ReviewDocument& doc)
{
    doc.split(0, 5);
    doc.moveEnd(3, 0.5);
    doc.mergeWithNext(1);
}

// The edit made a while later; the recovery file holds it once it is kept.
inline void recoveryDriverLastEdit(ReviewDocument& doc)
{
    doc.setText(0, QStringLiteral("The last edit"));
}
