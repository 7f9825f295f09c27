#pragma once

#include "choices.h"

#include <QString>
#include <QStringList>

#include <optional>

// Everything the command line asks for, parsed once at start-up. Nothing else in the
// program reads the arguments.
struct CommandLine
{
    enum class Action
    {
        Window,      // open the window, queue the files, preselect the options given
        Batch,       // transcribe the files without a window
        Convert,     // read the subtitle files and write them in other formats
        Review,      // open the review window on a media file and its subtitle file
        Help,        // print the usage and end
        Version,     // print the version and end
        ContextMenu, // add or remove the file managers' context-menu entry and end
        Error,       // print the error and end with BadOptionsExit
    };

    Action action = Action::Window;
    QStringList files; // in the order given; folders stay folders here
    // --format, --language, --output-dir, --engine (absolute), --keep-going, --skip-existing,
    // --line-length, --lines, --no-shaping, --word-timing.
    ChoiceOverrides choices;
    bool addContextMenu = false; // ContextMenu: add (true) or remove (false)
    // --script FILE: the words of the one media file, to align instead of recognising;
    // --script-dir DIR: each media file's script is DIR/<its name without extension>.txt.
    QString script;
    QString scriptDir;
    QString error; // Error: one line for the user
};

// Exit codes of the program.
enum ExitCode
{
    DoneExit = 0,
    FailedExit = 1,
    BadOptionsExit = 2,
    InterruptedExit = 130,
};

// Parses the arguments after the program name. Qt's own options (-platform, -style...) are
// accepted and left for Qt.
CommandLine parseCommandLine(const QStringList& arguments);

// Why the spoken language that --language names cannot be asked of an engine that knows
// engineLanguages (nullopt: every language); empty when it can, or none was named.
QString languageProblem(const CommandLine& commandLine,
                        const std::optional<QStringList>& engineLanguages);

QString helpText();
QString versionText();
