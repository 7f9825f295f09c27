#pragma once

#include "cues.h"

#include <QMetaType>
#include <QStringView>

// How subtitles are shaped for reading: the limits of a readable cue. The defaults follow
// what broadcasters and large volunteer subtitling projects publish.
struct ShapingRules
{
    // Off: the engine's segments are written as they come, one line each.
    bool enabled = true;
    int lineLength = 42;             // characters a line at most
    int lines = 2;                   // lines a cue at most
    double minDuration = 1.0;        // seconds a cue is shown at least, where the speech allows
    double maxDuration = 7.0;        // seconds a cue is shown at most
    double maxCharsPerSecond = 21.0; // reading speed a cue asks for at most
    double minGap = 0.083;           // seconds kept free before the next cue when lengthening
    // The time of each word written where the format has a place for it (WebVTT, LRC) and the
    // engine gave the words; shaping uses the words' times either way.
    bool wordTiming = false;

    // A cue too short is joined with a neighbour no further away than this, in seconds.
    static constexpr double MaxJoinPause = 0.5;

    // The ranges a user may choose from.
    static constexpr int MinLineLength = 16;
    static constexpr int MaxLineLength = 100;
    static constexpr int MinLines = 1;
    static constexpr int MaxLines = 4;
};
Q_DECLARE_METATYPE(ShapingRules)

// How many characters a viewer sees in text: a character made of two UTF-16 units counts
// once, and a combining mark adds nothing to the letter it sits on.
int displayLength(QStringView text);

// The cues reshaped by the rules, in the same order and never overlapping: text broken into
// lines (joined by '\n') at word boundaries, cues too long split, cues too short joined with
// a neighbour or lengthened, cues read too fast lengthened into the following gap. No start
// moves earlier. With rules.enabled false the cues come back as they are. Pass the cues by
// std::move where they are not needed afterwards: a long list is then never held twice.
TSubs shapeCues(TSubs cues, const ShapingRules& rules);
