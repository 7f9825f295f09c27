// Benchmarks of the review window: how long a long transcript takes to open until the window
// answers, and how late a 10 ms timer runs while the media plays, the waveform is computed
// and the user types.

#include "cuetableview.h"
#include "engine.h"
#include "reviewdocument.h"
#include "reviewwindow.h"
#include "subtitlefile.h"

#include "testpaths.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

namespace {

double cpuSeconds()
{
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// A transcript of count cues over hours of speech, each with its words and their confidences,
// as the engine gives them.
TSubs longTranscript(int count, double spacing)
{
    static const QStringList vocabulary = {
        QStringLiteral("the"),     QStringLiteral("river"),  QStringLiteral("delta"),
        QStringLiteral("flows"),   QStringLiteral("into"),   QStringLiteral("a"),
        QStringLiteral("wide"),    QStringLiteral("plain"),  QStringLiteral("where"),
        QStringLiteral("farmers"), QStringLiteral("grow"),   QStringLiteral("rice"),
        QStringLiteral("and"),     QStringLiteral("cotton"), QStringLiteral("every"),
        QStringLiteral("summer")};
    TSubs cues;
    cues.reserve(count);
    quint32 seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int i = 0; i < count; ++i) {
        TDialog cue;
        cue.StartTime = i * spacing;
        const int words = 4 + static_cast<int>(next() % 8);
        const double wordLength = (spacing * 0.85) / words;
        QStringList text;
        for (int w = 0; w < words; ++w) {
            CueWord word;
            word.text = vocabulary.at(static_cast<int>(next() % vocabulary.size()));
            word.start = cue.StartTime + w * wordLength;
            word.end = word.start + wordLength * 0.9;
            word.confidence = static_cast<double>(next() % 1000) / 1000.0;
            text << word.text;
            cue.words << word;
        }
        cue.EndTime = cue.words.last().end;
        cue.Text = text.join(u' ');
        cues << cue;
    }
    return cues;
}

// Opening a 3-hour transcript of 3,000 cues read from its file: from the call until the window
// is shown and its event loop answers a timer.
void BM_OpenLongTranscript(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString srt = dir.filePath(QStringLiteral("lecture.SRT"));
    QString error;
    if (!writeCues(longTranscript(3000, 3.6), srt, QStringLiteral("SRT"), &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    std::vector<double> wall;
    double cpu = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const double cpuStart = cpuSeconds();
        auto* window = new ReviewWindow;
        window->setRecoveryFolder(dir.filePath(QStringLiteral("recovery")));
        window->setEnginePath(dir.filePath(QStringLiteral("none")));
        ReviewSource source;
        source.subtitlePaths = {srt};
        if (!window->openSource(source, &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        window->show();
        bool answered = false;
        QTimer::singleShot(0, window, [&answered] { answered = true; });
        while (!answered)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        wall.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        cpu += cpuSeconds() - cpuStart;
        if (window->document()->cueCount() != 3000)
            state.SkipWithError("not every cue was read");
        delete window;
    }
    std::sort(wall.begin(), wall.end());
    state.counters["wall_ms_median"] = wall[wall.size() / 2];
    state.counters["wall_ms_worst"] = wall.back();
    state.counters["cpu_ms_mean"] = cpu * 1000.0 / static_cast<double>(wall.size());
}
BENCHMARK(BM_OpenLongTranscript)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ten seconds with the 3,000-cue transcript open on a long media file: the waveform is being
// computed, the media plays, and a cue's text is typed into at eight keys a second while
// playback moves the current cue. The worst lateness of a 10 ms timer is what the user feels.
void BM_StallWhilePlayingAndTyping(benchmark::State& state)
{
    const QString media = qEnvironmentVariable("KSG_BENCH_LONG_MEDIA");
    QTemporaryDir dir;
    QString mediaPath = media;
    if (mediaPath.isEmpty()) {
        // Ten minutes of a looped recording, made once.
        mediaPath = dir.filePath(QStringLiteral("long.mp3"));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                      QStringLiteral("-stream_loop"), QStringLiteral("-1"), QStringLiteral("-i"),
                      QStringLiteral(KSG_SOURCE_DIR "/samples/speech-sample.mp3"),
                      QStringLiteral("-t"), QStringLiteral("600"), QStringLiteral("-ac"),
                      QStringLiteral("1"), mediaPath});
        if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
            state.SkipWithError("ffmpeg could not make the media file");
            return;
        }
    }
    const QString srt = dir.filePath(QStringLiteral("long.SRT"));
    QString error;
    writeCues(longTranscript(3000, 3.6), srt, QStringLiteral("SRT"), &error);
    std::vector<double> worst;
    for (auto _ : state) {
        auto* window = new ReviewWindow;
        window->setRecoveryFolder(dir.filePath(QStringLiteral("recovery")));
        window->setCacheFolder(dir.filePath(QStringLiteral("cache%1").arg(worst.size())));
        window->setEnginePath(QStringLiteral(KSG_BINARY_DIR "/bin/whisper-faster"));
        ReviewSource source;
        source.mediaPath = mediaPath;
        source.subtitlePaths = {srt};
        window->openSource(source, &error);
        window->show();
        window->playPause();
        CueTableView* table = window->cueTable();
        table->setFocus();
        table->selectRow(0);
        table->editText();
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 late = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            late = std::max(late, now - last - 10);
            last = now;
        });
        timer.start(10);
        QTimer typist;
        int typed = 0;
        QObject::connect(&typist, &QTimer::timeout, [&] {
            auto* editor = table->findChild<QPlainTextEdit*>(QStringLiteral("cueTextEditor"));
            if (!editor) {
                table->editText();
                return;
            }
            // A word, then Enter to end the edit and a move to the next cue.
            if (++typed % 12 == 0) {
                QTest::keyClick(editor, Qt::Key_Return);
                QTest::keyClick(table, Qt::Key_Down);
                table->editText();
            } else {
                QTest::keyClick(editor, static_cast<char>('a' + typed % 26));
            }
        });
        typist.start(125);
        while (clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        typist.stop();
        timer.stop();
        worst.push_back(static_cast<double>(late));
        state.counters["position_s"] = window->position();
        state.counters["edits"] = window->document()->undoStack()->count();
        window->document()->setUnmodified();
        window->close();
        delete window;
    }
    std::sort(worst.begin(), worst.end());
    state.counters["worst_late_ms_median"] = worst[worst.size() / 2];
    state.counters["worst_late_ms_max"] = worst.back();
}
BENCHMARK(BM_StallWhilePlayingAndTyping)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform unless a display is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
