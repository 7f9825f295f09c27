#pragma once

#include <QString>
#include <cstdint>

// A time in seconds split into its parts. The fraction is already rounded to the
// formatter's unit, and a fraction that rounds up to a whole unit has been carried.
struct TimeParts
{
    std::int64_t hours = 0;
    int minutes = 0;
    int seconds = 0;
    int fraction = 0;
};

// Splits t by floor (so negative times count back from the previous hour) and rounds the
// fraction to 1/unitsPerSecond, halves to the even neighbour.
TimeParts splitTime(double t, int unitsPerSecond);

// Nearest whole number, halves to the even neighbour.
std::int64_t roundHalfEven(double v);

enum class TimeStyle
{
    Srt, // HH:MM:SS,mmm
    Sub, // HH:MM:SS.cc
    Vtt, // MM:SS.mmm, or HH:MM:SS.mmm from one hour on
    Tmp, // HH:MM:SS, fraction dropped
    Lrc, // MM:SS.mmm counting total minutes
    // The word timestamps inside a cue's text:
    VttTag, // HH:MM:SS.mmm, always with hours
    LrcTag, // MM:SS.cc counting total minutes, as enhanced LRC writes them
};

// The longest text writeTime produces.
constexpr int MaxTimeLength = 48;

// Writes the time as Latin-1 characters to out (room for MaxTimeLength) and returns how many.
int writeTime(char* out, double t, TimeStyle style);

// Writes round(1000 * seconds), halves to even, in decimal; returns how many characters.
int writeMilliseconds(char* out, double seconds);

QString SecToSrtTime(double t); // HH:MM:SS,mmm
QString SecToSubTime(double t); // HH:MM:SS.cc
QString SecToVttTime(double t); // MM:SS.mmm, or HH:MM:SS.mmm from one hour on
QString SecToTmpTime(double t); // HH:MM:SS, fraction dropped
QString SecToLrcTime(double t); // MM:SS.mmm counting total minutes

// A stretch of time for people: "0:07", "12:34", "1:02:03" (seconds cut off).
QString clockText(std::int64_t ms);

// The time still to go at the pace so far, to the nearest second, when done (0 to 1) of the
// work took elapsedMs; -1 while there is too little to go by (under a second of work, or
// nothing done yet), as such guesses jump about.
std::int64_t timeLeftMs(std::int64_t elapsedMs, double done);
