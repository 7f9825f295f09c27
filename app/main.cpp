// Start-up: the command line decides between the window, the headless batch, and the texts
// that need neither (--help, --version, a bad option).

#include "aboutdialog.h"
#include "choices.h"
#include "commandline.h"
#include "configdlg.h"
#include "consoletext.h"
#include "contextmenu.h"
#include "engine.h"
#include "enginelanguages.h"
#include "formats.h"
#include "headlessbatch.h"
#include "headlessconversion.h"
#include "interrupts.h"
#include "langform.h"
#include "languages.h"
#include "mainwindow.h"
#include "reviewwindow.h"
#include "settings.h"
#include "singleinstance.h"
#include "subtitlefile.h"
#include "translator.h"
#include "workdir.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>

#include <shellapi.h>
#endif

namespace {

const char* const AppTitle = "Kestrava Subtitles Generator";

void setApplicationNames()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Kestrava"));
    QCoreApplication::setApplicationName(QString::fromLatin1(AppTitle));
}

// The arguments after the program name, before any application object exists.
QStringList rawArguments(int argc, char** argv)
{
    QStringList args;
#ifdef Q_OS_WIN
    // argv holds the ANSI code page's idea of the arguments; the wide command line is whole.
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    int count = 0;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i)
            args << QString::fromWCharArray(wide[i]);
        LocalFree(wide);
    }
#else
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
#endif
    return args;
}

// --help, --version and bad options: a text and an exit code, no window, no display.
int printAndEnd(int argc, char** argv, const CommandLine& commandLine)
{
    attachParentConsole();
    QCoreApplication app(argc, argv); // for the paths the help text names
    setApplicationNames();
    switch (commandLine.action) {
    case CommandLine::Action::Help:
        printText(stdout, helpText());
        return DoneExit;
    case CommandLine::Action::Version:
        printText(stdout, versionText());
        return DoneExit;
    default:
        printText(stderr,
                  QStringLiteral("kestrava-subtitles: %1 (see --help)\n").arg(commandLine.error));
        return BadOptionsExit;
    }
}

// --context-menu add|remove: what the Options dialog does, for installers and scripts.
int changeContextMenu(int argc, char** argv, const CommandLine& commandLine)
{
    attachParentConsole();
    QCoreApplication app(argc, argv); // for the executable's path the entry names
    setApplicationNames();
    const std::unique_ptr<ContextMenu> menu = createContextMenu();
    const ShellResult result = commandLine.addContextMenu ? menu->add() : menu->remove();
    QString problem = QString::fromStdWString(result.error);
    if (result.ok && result.skipped > 0)
        problem = QStringLiteral("%1 of the entry's places could not be written (are you "
                                 "allowed to change them?)")
                      .arg(result.skipped);
    if (problem.isEmpty())
        return DoneExit;
    printText(stderr, QStringLiteral("kestrava-subtitles: %1\n").arg(problem));
    return FailedExit;
}

// The languages the engine recognises, asked only when a language is to be named: left to
// find the language itself, any engine will do. nullopt when the engine cannot say.
std::optional<QStringList> engineLanguagesFor(const QString& enginePath, const QString& label)
{
    const OutputLanguage* language = languageForLabel(label);
    if (!language || language->engineName.isEmpty() || !QFileInfo(enginePath).isFile())
        return std::nullopt;
    return queryEngineLanguages(enginePath);
}

// A --language the engine does not know ends the start before any file is touched.
bool languageRefused(const CommandLine& commandLine, const std::optional<QStringList>& known)
{
    const QString problem = languageProblem(commandLine, known);
    if (problem.isEmpty())
        return false;
    printText(stderr, QStringLiteral("kestrava-subtitles: %1 (see --help)\n").arg(problem));
    return true;
}

int runHeadless(int argc, char** argv, const CommandLine& commandLine)
{
    attachParentConsole();
    QCoreApplication app(argc, argv);
    setApplicationNames();
    const QString settingsPath = defaultSettingsPath();
    const Settings settings = loadSettings(settingsPath);
    const Settings chosen = withOverrides(settings, commandLine.choices);
    const std::optional<QStringList> known =
        engineLanguagesFor(enginePathOrDefault(chosen.enginePath), chosen.outputLanguage);
    if (languageRefused(commandLine, known))
        return BadOptionsExit;
    const BatchOptions options = HeadlessBatch::batchOptions(commandLine, settings, known);
    // Choices a script did not make are said, so that a log tells where they came from.
    if (QFileInfo::exists(settingsPath))
        if (const QString note = HeadlessBatch::settingsNote(commandLine, options); !note.isEmpty())
            printText(stderr, note + u'\n');
    WorkDir::removeAbandoned(QDir::tempPath());
    HeadlessBatch batch(commandLine, options);
    batch.setStreams(stdout, stderr, isTerminal(stderr));
    InterruptWatcher interrupts;
    QObject::connect(&interrupts, &InterruptWatcher::interrupted, &batch,
                     &HeadlessBatch::interrupt);
    QObject::connect(&batch, &HeadlessBatch::done, &app, &QCoreApplication::exit);
    QMetaObject::invokeMethod(&batch, &HeadlessBatch::start, Qt::QueuedConnection);
    return app.exec();
}

int runConversion(int argc, char** argv, const CommandLine& commandLine)
{
    attachParentConsole();
    QCoreApplication app(argc, argv);
    setApplicationNames();
    HeadlessConversion conversion(commandLine);
    InterruptWatcher interrupts;
    QObject::connect(&interrupts, &InterruptWatcher::interrupted, &conversion,
                     &HeadlessConversion::interrupt);
    QObject::connect(&conversion, &HeadlessConversion::done, &app, &QCoreApplication::exit);
    QMetaObject::invokeMethod(&conversion, &HeadlessConversion::start, Qt::QueuedConnection);
    return app.exec();
}

int runWindow(int argc, char** argv, const CommandLine& commandLine)
{
    QApplication app(argc, argv);
    setApplicationNames();
    // Wayland compositors and docks match the window to its menu entry and icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(KSG_APP_ID));

    // Files chosen together in a file manager may arrive as one start per file: the first
    // start keeps the window, the others hand their files over and end here.
    SingleInstance instance;
    if (instance.start(commandLine.files) == SingleInstance::Role::Forwarded) {
        if (commandLine.choices.any())
            printText(stderr, QStringLiteral("kestrava-subtitles: the files went to the window "
                                             "already open, which keeps its own choices\n"));
        return DoneExit;
    }

    TForm1::Options options;
    options.files = commandLine.files;
    options.choices = commandLine.choices;
    if (commandLine.choices.languageLabel) {
        const Settings chosen = withOverrides(loadSettings(defaultSettingsPath()), options.choices);
        if (languageRefused(commandLine, engineLanguagesFor(enginePathOrDefault(chosen.enginePath),
                                                            *commandLine.choices.languageLabel)))
            return BadOptionsExit;
    }

    // Working folders left by a copy of the program that was killed; none of the running.
    WorkDir::removeAbandoned(QDir::tempPath());

    TForm1 form(options);
    QObject::connect(&instance, &SingleInstance::filesReceived, &form, &TForm1::queueForwarded);

    // The secondary windows, in this order; each is shown by its toolbar button.
    auto* configDlg = new TConfigDlg({}, &form);
    QObject::connect(configDlg, &TConfigDlg::failed, &form, &TForm1::showError);
    configDlg->setSubtitleLayout(form.subtitleLayout());
    configDlg->setEnginePath(form.enginePath());
    QObject::connect(configDlg, &TConfigDlg::enginePathChanged, &form, &TForm1::setEnginePath);
    QObject::connect(configDlg, &TConfigDlg::subtitleLayoutChanged, &form,
                     &TForm1::setSubtitleLayout);
    auto* aboutDlg = new TAboutDlg(&form);
    auto* langForm = new TLangForm(&form);
    form.setSecondaryWindows(configDlg, aboutDlg, langForm);

    if (form.engineMissing()) {
        // Said before the window opens; the settings are still written as the form goes.
        QMessageBox::critical(nullptr, QString::fromLatin1(AppTitle), engineNotFoundMessage());
        return FailedExit;
    }
    form.show();
    return app.exec();
}

// The subtitle file of a media file: the one in the chosen format first, then any other, in
// the output folder of the settings and beside the media file.
QString subtitleFor(const QString& mediaPath, const Settings& settings)
{
    QStringList codes{formatCodeForLabel(settings.outputFormat)};
    for (const QString& code : formatCodes())
        if (!codes.contains(code))
            codes << code;
    QStringList folders;
    if (!settings.outputDir.isEmpty())
        folders << settings.outputDir;
    folders << QString();
    for (const QString& folder : std::as_const(folders))
        for (const QString& code : std::as_const(codes))
            if (const QString path = subtitlePath(mediaPath, code, folder);
                QFileInfo(path).isFile())
                return path;
    return {};
}

// --review MEDIA [SUBTITLE]: the review window alone.
int runReview(int argc, char** argv, const CommandLine& commandLine)
{
    QApplication app(argc, argv);
    setApplicationNames();
    QGuiApplication::setDesktopFileName(QStringLiteral(KSG_APP_ID));
    const Settings settings = loadSettings(defaultSettingsPath());
    const QString media = QFileInfo(commandLine.files.first()).absoluteFilePath();
    const QString subtitle = commandLine.files.size() > 1
                                 ? QFileInfo(commandLine.files.at(1)).absoluteFilePath()
                                 : subtitleFor(media, settings);
    auto* window = new ReviewWindow;
    TranslateForm(settings.Lang, window);
    QString error;
    if (!QFileInfo(media).isFile())
        error =
            ReviewWindow::tr("The file does not exist: %1").arg(QDir::toNativeSeparators(media));
    else if (subtitle.isEmpty())
        error = ReviewWindow::tr("No subtitle file was found beside %1; give it after the media "
                                 "file.")
                    .arg(QDir::toNativeSeparators(media));
    ReviewSource source;
    source.mediaPath = media;
    source.subtitlePaths = {subtitle};
    source.rules = shapingRules(settings);
    if (error.isEmpty() && window->openSource(source, &error)) {
        window->show();
        return app.exec();
    }
    printText(stderr, QStringLiteral("kestrava-subtitles: %1\n").arg(error));
    QMessageBox::critical(nullptr, QString::fromLatin1(AppTitle), error);
    delete window;
    return FailedExit;
}

} // namespace

int main(int argc, char** argv)
{
    const CommandLine commandLine = parseCommandLine(rawArguments(argc, argv));
    switch (commandLine.action) {
    case CommandLine::Action::Batch:
        return runHeadless(argc, argv, commandLine);
    case CommandLine::Action::Convert:
        return runConversion(argc, argv, commandLine);
    case CommandLine::Action::Window:
        return runWindow(argc, argv, commandLine);
    case CommandLine::Action::Review:
        return runReview(argc, argv, commandLine);
    case CommandLine::Action::ContextMenu:
        return changeContextMenu(argc, argv, commandLine);
    default:
        return printAndEnd(argc, argv, commandLine);
    }
}
