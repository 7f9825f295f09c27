/*
 * Runs the batch from the command line. parse turns the arguments after --batch into a format
 * code, a language item, an output folder and a queue of files, and start hands these to the batch
 * runner. The runner's signals become text on the two streams and the done signal with its exit
 * code. Progress and errors go to the error stream, and only the paths of written subtitle files
 * go to the output stream. setStreams and parse come before start, and interrupt may come at any
 * time.
 */
#include "headlessbatch.h"

#include "choices.h"
#include "engine.h"

#include <QDir>
#include <QFileInfo>

HeadlessBatch::HeadlessBatch(QObject* parent) : QObject(parent)
{
    // A new file starts with no percent shown, so its first progress report prints even when it
    // repeats the previous file's last percent.
    connect(&m_runner, &BatchRunner::rowStarted, this, [this] { m_lastPercent = -1; });
    connect(&m_runner, &BatchRunner::fileProgress, this, &HeadlessBatch::showProgress);
    connect(&m_runner, &BatchRunner::rowCompleted, this, [this](int, const QString& outPath) {
        // On a terminal the progress line stays open; carriage return plus the erase-line escape
        // clears it before the path is printed, so the two do not run together.
        if (m_terminal)
            print(m_err, QStringLiteral("\r\x1b[K"));
        print(m_out, QDir::toNativeSeparators(outPath) + u'\n');
    });
    connect(&m_runner, &BatchRunner::finished, this, [this] { emit done(Done); });
    connect(&m_runner, &BatchRunner::failed, this, [this](int row, const QString& message) {
        print(m_err, QStringLiteral("%1%2: %3\n")
                         .arg(m_terminal ? QStringLiteral("\r\x1b[K") : QString(),
                              QDir::toNativeSeparators(m_queue.path(row)), message));
        emit done(Failed);
    });
    connect(&m_runner, &BatchRunner::stopped, this, [this] {
        if (m_terminal)
            print(m_err, QStringLiteral("\n"));
        print(m_err, QStringLiteral("Interrupted.\n"));
        emit done(Interrupted);
    });
}

// The language list drops item 0 of languageItems, the item that --language original selects in
// parse, since the text names original separately. Exit code 130 is 128 plus the interrupt
// signal's number, as shells report it.
QString HeadlessBatch::usage()
{
    return QStringLiteral(
               "Usage: kestrava-subtitles --batch [options] FILE...\n"
               "Writes a subtitle file for each media file, one after another, without a "
               "window.\n\n"
               "Options:\n"
               "  --format CODE        subtitle format: %1\n"
               "  --language NAME      spoken language: original (let the engine find it), "
               "%2\n"
               "  --output-dir DIR     folder for the subtitle files (default: beside each "
               "media file)\n"
               "  --engine PATH        speech engine program (default: %3)\n"
               "  --help               show this text\n\n"
               "Defaults for format, language and folder come from the settings file.\n"
               "Progress goes to standard error; the path of each subtitle file written goes "
               "to standard output.\n"
               "Exit codes: 0 every file done, 1 a file failed (the rest were not processed), "
               "2 bad options, 130 interrupted.\n")
        .arg(formatCodes().join(QStringLiteral(", ")),
             languageItems().mid(1).join(QStringLiteral(", ")),
             QDir::toNativeSeparators(defaultEnginePath()));
}

// A saved format or language not found among the items falls back to item 0. Options then override
// these defaults, and a later option overrides an earlier one.
bool HeadlessBatch::parse(const QStringList& args, const Settings& defaults, QString* error)
{
    const QStringList formats = formatItems();
    const QStringList languages = languageItems();
    const int savedFormat = findItemIgnoringCase(formats, defaults.outputFormat);
    const int savedLanguage = findItemIgnoringCase(languages, defaults.outputLanguage);
    m_formatCode = BatchRunner::formatCodeOf(formats.at(savedFormat < 0 ? 0 : savedFormat));
    m_languageItem = languages.at(savedLanguage < 0 ? 0 : savedLanguage);
    m_outputDir = defaults.outputDir;

    const auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    QStringList files;
    bool optionsEnded = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        // Anything not starting with "--", and "--" itself, is a file. Only the first "--" ends
        // the options; after it every argument is a file, "--help" included.
        if (optionsEnded || !arg.startsWith(QStringLiteral("--")) || arg.size() == 2) {
            if (!optionsEnded && arg == QStringLiteral("--"))
                optionsEnded = true;
            else
                files << arg;
            continue;
        }
        // --help answers at once: later arguments go unread and no file is needed.
        if (arg == QStringLiteral("--help")) {
            m_help = true;
            return true;
        }
        QString name = arg;
        QString value;
        // The value is the text after the first '=' of "--name=value", or else the next argument,
        // whatever it looks like. For example, "--format --help" takes "--help" as the format and
        // fails as unknown.
        const qsizetype equals = arg.indexOf(u'=');
        if (equals > 0) {
            name = arg.left(equals);
            value = arg.mid(equals + 1);
        } else if (i + 1 < args.size()) {
            value = args.at(++i);
        } else {
            return fail(QStringLiteral("The option %1 needs a value.").arg(arg));
        }
        if (name == QStringLiteral("--format")) {
            const QStringList codes = formatCodes();
            const int found = findItemIgnoringCase(codes, value);
            if (found < 0)
                return fail(QStringLiteral("Unknown format \"%1\". Valid formats: %2.")
                                .arg(value, codes.join(QStringLiteral(", "))));
            m_formatCode = codes.at(found);
        } else if (name == QStringLiteral("--language")) {
            const int found = value.compare(QStringLiteral("original"), Qt::CaseInsensitive) == 0
                                  ? 0
                                  : findItemIgnoringCase(languages, value);
            if (found < 0)
                return fail(
                    QStringLiteral("Unknown language \"%1\". Valid languages: original, %2.")
                        .arg(value, languages.mid(1).join(QStringLiteral(", "))));
            m_languageItem = languages.at(found);
        } else if (name == QStringLiteral("--output-dir")) {
            m_outputDir = value;
        } else if (name == QStringLiteral("--engine")) {
            m_runner.job().setEnginePath(QFileInfo(value).absoluteFilePath());
        } else {
            return fail(QStringLiteral("Unknown option %1.").arg(name));
        }
    }
    // Files join the queue only after every option has passed, so a failed parse leaves the queue
    // empty.
    if (files.isEmpty())
        return fail(QStringLiteral("No media file given."));
    for (const QString& file : files)
        m_queue.addFile(file);
    return true;
}

void HeadlessBatch::setStreams(FILE* out, FILE* err, bool errIsTerminal)
{
    m_out = out;
    m_err = err;
    m_terminal = errIsTerminal;
}

void HeadlessBatch::start()
{
    // The runner takes a format item; a bare code is its own first three characters.
    m_runner.start(m_formatCode, m_languageItem, m_outputDir);
}

// A second call does nothing. While the runner works, its stopped signal later prints the notice
// and emits done; otherwise done is emitted here at once.
void HeadlessBatch::interrupt()
{
    if (m_interrupted)
        return;
    m_interrupted = true;
    if (m_runner.isRunning())
        m_runner.stop();
    else
        emit done(Interrupted);
}

// Prints only when the percent changes. Example: row 1 of 5 at 40% gives "[2/5] clip.mp4: 40%". On
// a terminal the line overwrites itself; elsewhere each change gets a line of its own.
void HeadlessBatch::showProgress(int percent)
{
    if (percent == m_lastPercent)
        return;
    m_lastPercent = percent;
    const int row = m_runner.currentRow();
    const QString line = QStringLiteral("[%1/%2] %3: %4%")
                             .arg(row + 1)
                             .arg(m_queue.rowCount())
                             .arg(QFileInfo(m_queue.path(row)).fileName())
                             .arg(percent);
    print(m_err, m_terminal ? QStringLiteral("\r\x1b[K") + line : line + u'\n');
}

// Flushing after each write makes progress appear while the engine works and keeps the two streams
// in order when they share a terminal.
void HeadlessBatch::print(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}
