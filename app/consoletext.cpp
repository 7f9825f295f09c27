#include "consoletext.h"

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#ifdef Q_OS_WIN
namespace {

HANDLE consoleOf(FILE* stream)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

} // namespace
#endif

void printText(FILE* stream, const QString& text)
{
#ifdef Q_OS_WIN
    if (HANDLE console = consoleOf(stream)) {
        std::fflush(stream);
        DWORD written = 0;
        WriteConsoleW(console, reinterpret_cast<const wchar_t*>(text.utf16()), DWORD(text.size()),
                      &written, nullptr);
        return;
    }
#endif
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

bool isTerminal(FILE* stream)
{
#ifdef Q_OS_WIN
    return consoleOf(stream) != nullptr;
#else
    return ::isatty(fileno(stream));
#endif
}

void attachParentConsole()
{
#ifdef Q_OS_WIN
    const auto unset = [](DWORD which) {
        const HANDLE h = GetStdHandle(which);
        return h == nullptr || h == INVALID_HANDLE_VALUE;
    };
    // Redirected streams are kept as they are; only missing ones go to the console.
    if (!unset(STD_OUTPUT_HANDLE) && !unset(STD_ERROR_HANDLE))
        return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    if (unset(STD_OUTPUT_HANDLE) || _fileno(stdout) < 0)
        std::freopen("CONOUT$", "w", stdout);
    if (unset(STD_ERROR_HANDLE) || _fileno(stderr) < 0)
        std::freopen("CONOUT$", "w", stderr);
#endif
}

// Control characters in a name or a message would move the cursor or colour the terminal,
// and have no place in a log either.
QString printable(QStringView text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text)
        result += c == u'\t' ? QChar(u' ') : c.category() == QChar::Other_Control ? QChar(u'?') : c;
    return result;
}

// A message's lines, printable and without empty ones; an engine's carriage returns end
// lines too.
QStringList messageLines(QString message)
{
    message.replace(u'\r', u'\n');
    QStringList lines;
    for (const QString& line : message.split(u'\n')) {
        const QString text = printable(line).trimmed();
        if (!text.isEmpty())
            lines << text;
    }
    return lines;
}
