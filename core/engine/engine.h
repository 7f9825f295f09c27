#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

// "whisper-faster.exe" on Windows, "whisper-faster" elsewhere.
QString engineFileName();

// Where the engine is expected: the bin folder beside the executable, as an absolute path.
QString defaultEnginePath();

// The engine to run: the one chosen, or the default one when none is.
QString enginePathOrDefault(const QString& chosen);

// The exit code of an engine that heard speech, but not in a language it knows, when it
// was left to find the language itself. Not a small number: on Windows abort() and an
// unhandled raise() end a program with exit code 3.
constexpr int NotEnglishExitCode = 65;

// The message shown at start when the engine is missing.
QString engineNotFoundMessage();

// Where the engine leaves its result for mediaPath when told to write into workDir: the
// media file's name with the extension "tsv".
QString engineResultPath(const QString& mediaPath, const QString& workDir);

// The engine's argument list: the media path, the language (or --task transcribe when
// empty), the model, the output format and folder, the quiet flags, and the script to align
// with the speech when one is given (only the built-in engine can).
QStringList engineArguments(const QString& mediaPath, const QString& language,
                            const QString& workDir, const QString& scriptPath = {});

// What an engine that aligned a script tells of it, on a line of its standard output of its
// own: "script words found: N of M", the script's words heard in the speech and all of them.
struct ScriptWordsFound
{
    int found = -1; // -1: not told
    int total = -1;
    bool known() const { return found >= 0 && total > 0; }
    // Below this share of its words heard, a script does not seem to match the speech.
    static constexpr double MinShare = 0.6;
    bool matches() const { return known() && found >= MinShare * total; }
};
// The figures of such a line (without its line end), or nothing known for any other line.
ScriptWordsFound parseScriptWordsLine(QByteArrayView line);
