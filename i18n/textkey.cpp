// textkey: prints "KEY=text" for each English text, the line a translation file needs.
// Texts come from the arguments, or else one per line from standard input.

#include "linelist.h"
#include "translator.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstring>

namespace {

void printKey(const QString& text)
{
    const QByteArray line = (TextKey(text) + u'=' + text + u'\n').toUtf8();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc > 1 && (!std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help"))) {
        std::puts("Usage: textkey [TEXT...]\n"
                  "Prints KEY=TEXT for each English TEXT, or for each line of standard input\n"
                  "when no TEXT is given. KEY is the CRC-32 of the UTF-8 text, the key that a\n"
                  "line of a translation file lang/<code>.txt starts with.");
        return 0;
    }
    if (argc > 1) {
        // The application's arguments are whole on every platform (wide on Windows).
        const QCoreApplication app(argc, argv);
        for (const QString& text : QCoreApplication::arguments().mid(1))
            printKey(text);
        return 0;
    }
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        std::fprintf(stderr, "textkey: cannot read standard input\n");
        return 1;
    }
    for (const QString& line : decodeLines(in.readAll()))
        printKey(line);
    return 0;
}
