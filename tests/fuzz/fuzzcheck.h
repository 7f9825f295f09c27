#pragma once

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>

// A failed property ends the run the way a crash does, so libFuzzer saves the input.
// The message says what broke; the saved input says with what.
#define FUZZ_CHECK(cond, ...)                                                                      \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond);       \
            fuzzReport(__VA_ARGS__);                                                               \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

inline void fuzzReport() {}

// Text for a message, with everything outside printable ASCII as \x or \u escapes.
inline QByteArray fuzzEscaped(const QString& text)
{
    QByteArray out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u < 0x7F && u != '\\')
            out += char(u);
        else if (u < 0x100)
            out += "\\x" + QByteArray::number(u, 16).rightJustified(2, '0');
        else
            out += "\\u" + QByteArray::number(u, 16).rightJustified(4, '0');
    }
    return out;
}

inline void fuzzReport(const QString& what)
{
    std::fprintf(stderr, "  %s\n", fuzzEscaped(what).constData());
}

inline void fuzzReport(const QString& name, const QString& value)
{
    std::fprintf(stderr, "  %s: \"%s\"\n", name.toUtf8().constData(),
                 fuzzEscaped(value).constData());
}

inline void fuzzReport(const QString& name, const QString& value, const QString& name2,
                       const QString& value2)
{
    fuzzReport(name, value);
    fuzzReport(name2, value2);
}
