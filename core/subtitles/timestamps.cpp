#include "timestamps.h"

#include <algorithm>
#include <cmath>
#include <limits>

std::int64_t roundHalfEven(double v)
{
    // nearbyint honours the default rounding mode, which rounds halves to even.
    const double r = std::nearbyint(v);
    if (!(r > double(std::numeric_limits<std::int64_t>::min())))
        return std::numeric_limits<std::int64_t>::min();
    if (!(r < double(std::numeric_limits<std::int64_t>::max())))
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(r);
}

TimeParts splitTime(double t, int unitsPerSecond)
{
    TimeParts p;
    if (!std::isfinite(t))
        t = 0.0;
    // Hours are a 32-bit count; times beyond that range are held at its ends, the time
    // itself, so that minutes and seconds stay within their own ranges too.
    constexpr double First = 3600.0 * std::numeric_limits<std::int32_t>::min();
    constexpr double Last = 3600.0 * std::numeric_limits<std::int32_t>::max() + 3599.0;
    t = std::clamp(t, First, Last);
    const double h = std::floor(t / 3600.0);
    double r = t - 3600.0 * h;
    const double m = std::floor(r / 60.0);
    r -= 60.0 * m;
    const double s = std::floor(r);
    const double f = r - s;

    p.hours = static_cast<std::int64_t>(h);
    p.minutes = static_cast<int>(m);
    p.seconds = static_cast<int>(s);
    p.fraction = static_cast<int>(roundHalfEven(f * unitsPerSecond));
    // Floating-point remainders can land a hair outside their range; the carry below keeps
    // every field within it, so 59.999 s in hundredths reads 00:01:00.00.
    if (p.fraction >= unitsPerSecond) {
        p.fraction -= unitsPerSecond;
        ++p.seconds;
    }
    if (p.seconds >= 60) {
        p.seconds -= 60;
        ++p.minutes;
    }
    if (p.minutes >= 60) {
        p.minutes -= 60;
        ++p.hours;
    }
    return p;
}

namespace {

// Writes v with at least minDigits digits, zero-padded, a minus sign before a negative value.
char* putNumber(char* out, long long v, int minDigits)
{
    unsigned long long u = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : v;
    if (v < 0)
        *out++ = '-';
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + u % 10);
        u /= 10;
    } while (u != 0);
    while (n < minDigits)
        digits[n++] = '0';
    while (n > 0)
        *out++ = digits[--n];
    return out;
}

} // namespace

int writeMilliseconds(char* out, double seconds)
{
    return int(putNumber(out, roundHalfEven(1000.0 * seconds), 1) - out);
}

int writeTime(char* out, double t, TimeStyle style)
{
    char* p = out;
    if (style == TimeStyle::Tmp) {
        // Whole seconds only: the fraction is dropped, never rounded up.
        const TimeParts w = splitTime(std::floor(std::isfinite(t) ? t : 0.0), 1);
        p = putNumber(p, w.hours, 2);
        *p++ = ':';
        p = putNumber(p, w.minutes, 2);
        *p++ = ':';
        p = putNumber(p, w.seconds, 2);
        return int(p - out);
    }
    const bool hundredths = style == TimeStyle::Sub || style == TimeStyle::LrcTag;
    const TimeParts parts = splitTime(t, hundredths ? 100 : 1000);
    switch (style) {
    case TimeStyle::Vtt:
        // WebVTT's short form has no hours; from one hour on the long form keeps times apart.
        if (parts.hours >= 1) {
            p = putNumber(p, parts.hours, 2);
            *p++ = ':';
        }
        p = putNumber(p, parts.minutes, 2);
        break;
    case TimeStyle::Lrc:
    case TimeStyle::LrcTag:
        // LRC tags have no hour field, so the minutes run on past 59.
        p = putNumber(p, parts.hours * 60 + parts.minutes, 2);
        break;
    default:
        p = putNumber(p, parts.hours, 2);
        *p++ = ':';
        p = putNumber(p, parts.minutes, 2);
        break;
    }
    *p++ = ':';
    p = putNumber(p, parts.seconds, 2);
    *p++ = style == TimeStyle::Srt ? ',' : '.';
    p = putNumber(p, parts.fraction, hundredths ? 2 : 3);
    return int(p - out);
}

namespace {

QString formatTime(double t, TimeStyle style)
{
    char buf[MaxTimeLength];
    return QString::fromLatin1(buf, writeTime(buf, t, style));
}

} // namespace

QString SecToSrtTime(double t)
{
    return formatTime(t, TimeStyle::Srt);
}

QString SecToSubTime(double t)
{
    return formatTime(t, TimeStyle::Sub);
}

QString SecToVttTime(double t)
{
    return formatTime(t, TimeStyle::Vtt);
}

QString SecToTmpTime(double t)
{
    return formatTime(t, TimeStyle::Tmp);
}

QString SecToLrcTime(double t)
{
    return formatTime(t, TimeStyle::Lrc);
}

QString clockText(std::int64_t ms)
{
    const std::int64_t s = std::max<std::int64_t>(ms, 0) / 1000;
    if (s >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(s / 3600)
            .arg(s / 60 % 60, 2, 10, QChar(u'0'))
            .arg(s % 60, 2, 10, QChar(u'0'));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar(u'0'));
}

std::int64_t timeLeftMs(std::int64_t elapsedMs, double done)
{
    if (elapsedMs < 1000 || !(done > 0) || done >= 1)
        return -1;
    return std::int64_t(double(elapsedMs) * (1 - done) / done) + 500;
}
