// The review window's waveform of a three-hour recording: from load() to ready, with the
// built-in engine decoding the whole file and no cache to help (a fresh cache folder each
// repetition), then from the cache.
//
// Reported per repetition, with the median of three: wall time (the benchmark's time),
// the engine's CPU time (user + system, from the kernel's account of reaped children), the
// engine's peak resident memory (VmHWM, read while it runs), the waveform's bytes in memory
// and when the first part of it arrived.
//
// The three-hour file is made once per run with the ffmpeg command line, by looping the
// repository's speech sample into a 64 kbit/s mono MP3 (about half a minute of work);
// --media=FILE or KSG_BENCH_WAVEFORM_MEDIA=FILE takes an existing file instead.

#include "waveform.h"

#include "testpaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>

namespace {

QString g_media;
QTemporaryDir* g_made = nullptr;

// The media to measure: the one given, or the three-hour file made on first use.
QString media(QString* error)
{
    if (!g_media.isEmpty())
        return g_media;
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        *error = QStringLiteral("ffmpeg is needed to make the three-hour file");
        return {};
    }
    g_made = new QTemporaryDir;
    const QString out = g_made->filePath(QStringLiteral("three hours.mp3"));
    std::fprintf(stderr, "Making a three-hour MP3 from the speech sample...\n");
    QProcess p;
    p.start(ffmpeg, {"-v", "error", "-y", "-stream_loop", "-1", "-i",
                     QStringLiteral(KSG_SOURCE_DIR "/samples/speech-sample.mp3"), "-t", "10800",
                     "-ac", "1", "-c:a", "libmp3lame", "-b:a", "64k", out});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        *error =
            QStringLiteral("ffmpeg failed: ") + QString::fromLocal8Bit(p.readAllStandardError());
        return {};
    }
    g_media = out;
    return g_media;
}

double childrenCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A process's peak resident memory in MB so far, or -1 once it is gone.
double peakResidentMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

struct Result
{
    bool ok = false;
    QString error;
    double wallSeconds = 0;
    double firstPartSeconds = -1;
    int progressSignals = 0;
    double enginePeakMb = 0;
    Waveform waveform;
};

// One load, from the call to the answer.
Result loadOnce(const QString& path, const QString& cacheFolder, const QString& engine)
{
    Result r;
    WaveformLoader loader;
    loader.setEnginePath(engine);
    loader.setCacheFolder(cacheFolder);
    QEventLoop loop;
    QElapsedTimer clock;
    QObject::connect(&loader, &WaveformLoader::progress, &loop, [&] {
        if (r.firstPartSeconds < 0)
            r.firstPartSeconds = double(clock.nsecsElapsed()) / 1e9;
        ++r.progressSignals;
    });
    QObject::connect(&loader, &WaveformLoader::ready, &loop, [&](const Waveform& w) {
        r.wallSeconds = double(clock.nsecsElapsed()) / 1e9;
        r.ok = true;
        r.waveform = w;
        loop.quit();
    });
    QObject::connect(&loader, &WaveformLoader::failed, &loop, [&](const QString& why) {
        r.error = why;
        loop.quit();
    });
    // The engine's high-water mark, read while it runs: the last reading before it ends is
    // its peak, as its memory stays flat while it decodes.
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, &loop, [&] {
        if (const auto* process = loader.findChild<QProcess*>())
            if (const qint64 pid = process->processId(); pid > 0)
                r.enginePeakMb = std::max(r.enginePeakMb, peakResidentMb(pid));
    });
    sampler.start(20);
    clock.start();
    loader.load(path);
    loop.exec();
    return r;
}

void BM_WaveformThreeHours(benchmark::State& state)
{
    QString error;
    const QString path = media(&error);
    if (path.isEmpty()) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    for (auto _ : state) {
        QTemporaryDir cache; // nothing cached: the engine reads the whole file
        const double cpuBefore = childrenCpuSeconds();
        const Result r = loadOnce(path, cache.path(), QStringLiteral(KSG_ENGINE));
        if (!r.ok) {
            state.SkipWithError(qPrintable(r.error));
            return;
        }
        state.SetIterationTime(r.wallSeconds);
        state.counters["engine_cpu_s"] = childrenCpuSeconds() - cpuBefore;
        state.counters["engine_peak_mb"] = r.enginePeakMb;
        state.counters["waveform_mb"] = double(r.waveform.peaks.capacity()) / (1024.0 * 1024.0);
        state.counters["audio_h"] = r.waveform.duration() / 3600.0;
        state.counters["first_part_s"] = r.firstPartSeconds;
        state.counters["progress_signals"] = r.progressSignals;
    }
}
BENCHMARK(BM_WaveformThreeHours)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime();

void BM_WaveformFromCache(benchmark::State& state)
{
    QString error;
    const QString path = media(&error);
    if (path.isEmpty()) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    QTemporaryDir cache;
    if (const Result first = loadOnce(path, cache.path(), QStringLiteral(KSG_ENGINE)); !first.ok) {
        state.SkipWithError(qPrintable(first.error));
        return;
    }
    // No engine: an answer can only come from the cache.
    const QString noEngine = cache.filePath(QStringLiteral("no engine"));
    for (auto _ : state) {
        const Result r = loadOnce(path, cache.path(), noEngine);
        if (!r.ok) {
            state.SkipWithError(qPrintable(r.error));
            return;
        }
        state.SetIterationTime(r.wallSeconds);
        state.counters["waveform_mb"] = double(r.waveform.peaks.capacity()) / (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_WaveformFromCache)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime();

// What drawing costs: the bars of one paint of an 800-pixel view at the widest zoom (600 s),
// the peak of each column's stretch, over the three hours' waveform.
void BM_WaveformBarsForOnePaint(benchmark::State& state)
{
    QString error;
    const QString path = media(&error);
    if (path.isEmpty()) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    QTemporaryDir cache;
    const Result r = loadOnce(path, cache.path(), QStringLiteral(KSG_ENGINE));
    if (!r.ok) {
        state.SkipWithError(qPrintable(r.error));
        return;
    }
    const int width = 800;
    const double visible = 600;
    double start = 0;
    for (auto _ : state) {
        int sum = 0;
        for (int x = 0; x < width; ++x)
            sum += r.waveform.peak(start + x * visible / width, start + (x + 1) * visible / width);
        benchmark::DoNotOptimize(sum);
        start = start + visible < r.waveform.duration() - visible ? start + visible : 0;
    }
}
BENCHMARK(BM_WaveformBarsForOnePaint)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    g_media = qEnvironmentVariable("KSG_BENCH_WAVEFORM_MEDIA");
    // --media=FILE is ours; the rest is Google Benchmark's.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--media=", 8) == 0)
            g_media = QString::fromLocal8Bit(argv[i] + 8);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete g_made;
    return 0;
}
