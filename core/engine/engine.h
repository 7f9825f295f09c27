#pragma once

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
// empty), the model, the output format and folder, and the quiet flags.
QStringList engineArguments(const QString& mediaPath, const QString& language,
                            const QString& workDir);
