// Benchmarks of the application: how late the window's timers run during a batch, the
// headless mode's cost per file, and the memory a long queue takes.

#include "batchrunner.h"
#include "mainwindow.h"
#include "queuemodel.h"

#include "support/enginechoice.h"
#include "testpaths.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Resident memory of this process in MB, from the kernel's own count.
double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Reads the kernel's VmRSS line, which is in kB. For example, "VmRSS:   123456 kB" becomes
    // "123456 kB", whose first field 123456 divided by 1024 gives about 120.6 MB. The result is -1
    // when the file cannot be opened or has no such line.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

QStringList makeMedia(QTemporaryDir& dir, int count)
{
    QStringList files;
    for (int i = 0; i < count; ++i) {
        files << dir.filePath(QStringLiteral("clip%1.mp4").arg(i));
        // Opening for writing creates an empty file; the temporary QFile closes it at the end of
        // the statement.
        QFile(files.last()).open(QIODevice::WriteOnly);
    }
    return files;
}

// Runs a batch in the window and reports the worst lateness of a 10 ms timer meanwhile.
void runBatchMeasuringTimer(benchmark::State& state, const QByteArray& script, int files)
{
    QTemporaryDir dir;
    const QStringList media = makeMedia(dir, files);
    qputenv("KSG_FAKE_SCRIPT", script);
    // Kept across iterations, so the reported figure is the worst of them all.
    double worstMs = 0;
    for (auto _ : state) {
        TForm1 window(
            {dir.filePath(QStringLiteral("config.txt")), {}, engineChoice(KSG_FAKE_ENGINE)});
        window.show();
        for (const QString& file : media)
            window.AddFile(file);
        QEventLoop loop;
        QObject::connect(window.runner(), &BatchRunner::finished, &loop, &QEventLoop::quit);
        QObject::connect(window.runner(), &BatchRunner::failed, &loop, [&](int, const QString& m) {
            state.SkipWithError(qPrintable(m));
            loop.quit();
        });
        QElapsedTimer clock;
        qint64 last = 0;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            // Lateness is the gap between two ticks minus the 10 ms interval. For example, ticks
            // at 12 ms and 37 ms give 37 - 12 - 10 = 15 ms. The first tick is measured from
            // clock.start(), since last begins at 0.
            worstMs = std::max(worstMs, double(now - last - 10));
            last = now;
        });
        // The button is clicked before the clock and the timer start, so the work done inside the
        // click itself is not counted as lateness; the loop then runs until finished or failed.
        window.findChild<QToolButton*>(QStringLiteral("SpeedButton7"))->click();
        clock.start();
        timer.start(10);
        loop.exec();
    }
    state.counters["worst_timer_lateness_ms"] = worstMs;
}

void BM_WindowDuringStreamingBatch(benchmark::State& state)
{
    // 20 files, each streaming progress lines at 2 MB/s for half a second.
    runBatchMeasuringTimer(state,
                           "stream 2000000 500\nresult start\\tend\\ttext\\n0\\t1000\\tHi\\n", 20);
}
// A single iteration in wall time, reported in seconds.
BENCHMARK(BM_WindowDuringStreamingBatch)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_WindowDuringSilentEngine(benchmark::State& state)
{
    // One file whose script begins with a sleep instead of streaming, so the window waits on an
    // engine that prints nothing.
    runBatchMeasuringTimer(state, "sleep 5000\nresult start\\tend\\ttext\\n0\\t1000\\tHi\\n", 1);
}
BENCHMARK(BM_WindowDuringSilentEngine)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_HeadlessHundredFiles(benchmark::State& state)
{
    QTemporaryDir dir;
    const QStringList media = makeMedia(dir, 100);
    for (auto _ : state) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KSG_FAKE_SCRIPT"),
                   QStringLiteral("out  100%\\n\nresult start\\tend\\ttext\\n0\\t1000\\tHi\\n"));
        // A private config folder, so the run neither reads nor changes the settings of the user
        // running the benchmark.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KSG_APP),
                QStringList{QStringLiteral("--batch"), QStringLiteral("--engine"),
                            QStringLiteral(KSG_FAKE_ENGINE)} +
                    media);
        p.waitForFinished(-1);
        // A non-zero exit marks the benchmark as skipped, with the program's stderr as the
        // message.
        if (p.exitCode() != 0)
            state.SkipWithError(p.readAllStandardError().constData());
    }
    // A rate counter divides 100 files per iteration by the elapsed time, and kInvert turns that
    // into time per file. For example, 3 iterations in 6 s give 300 / 6 = 50 files a second,
    // inverted to 0.02 s a file.
    state.counters["ms_per_file"] =
        benchmark::Counter(100.0 * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HeadlessHundredFiles)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The headless program turning a result of a million cues (61 MB) into a SubRip file, shaped
// (arg 0) or not (arg 1): its peak memory, read from the kernel's account of the finished
// process.
void BM_HeadlessLongResult(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString media = dir.filePath(QStringLiteral("long.mp4"));
    QFile(media).open(QIODevice::WriteOnly);
    const QByteArray app = QByteArrayLiteral(KSG_APP);
    const QByteArray engine = QByteArrayLiteral(KSG_FAKE_ENGINE);
    const QByteArray file = media.toLocal8Bit();
    const QByteArray config = dir.filePath(QStringLiteral("config")).toLocal8Bit();
    double peakMb = 0;
    for (auto _ : state) {
        // fork and execv instead of QProcess, so that wait4 returns the resource use of exactly
        // this child, whose peak is not mixed with this process's.
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("KSG_FAKE_SCRIPT", "cues 1000000", 1);
            ::setenv("XDG_CONFIG_HOME", config.constData(), 1);
            // Arg 1: the engine's segments written as they come, without shaping.
            std::vector<const char*> args{app.constData(), "--batch", "--engine",
                                          engine.constData(), file.constData()};
            if (state.range(0) == 1)
                args.push_back("--no-shaping");
            // execv needs a null-terminated argument array.
            args.push_back(nullptr);
            ::execv(app.constData(), const_cast<char* const*>(args.data()));
            ::_exit(127);
        }
        int status = 0;
        rusage usage{};
        ::wait4(pid, &status, 0, &usage);
        // A failed execv leaves the child at _exit(127), which lands here as a non-zero status.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("the headless program failed");
        // On Linux, ru_maxrss is in kB; the counter keeps the largest peak of the iterations.
        peakMb = std::max(peakMb, usage.ru_maxrss / 1024.0);
    }
    state.counters["peak_mb"] = peakMb;
}
BENCHMARK(BM_HeadlessLongResult)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

void BM_TenThousandQueued(benchmark::State& state)
{
    QTemporaryDir dir;
    double rss = 0;
    for (auto _ : state) {
        TForm1 window(
            {dir.filePath(QStringLiteral("config.txt")), {}, engineChoice(KSG_FAKE_ENGINE)});
        window.show();
        // The paths need not exist; only the queue's memory for 10,000 long names is measured.
        for (int i = 0; i < 10000; ++i)
            window.AddFile(
                QStringLiteral("/home/user/Videos/holiday/2026/clip number %1.mp4").arg(i));
        QApplication::processEvents();
        // The window is still alive here, so the figure is the whole process's resident memory
        // with the queue full, the Qt libraries included.
        rss = residentMb();
    }
    state.counters["resident_mb"] = rss;
}
BENCHMARK(BM_TenThousandQueued)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Ten thousand media files in a hundred folders, and a few other files among them.
QString makeMediaTree(QTemporaryDir& dir)
{
    const QString root = dir.filePath(QStringLiteral("recordings"));
    for (int folder = 0; folder < 100; ++folder) {
        const QString path = QStringLiteral("%1/day %2").arg(root).arg(folder);
        QDir().mkpath(path);
        // 100 folders of 100 empty .mp4 files and one notes.txt each, 10,100 files in all. A drop
        // that queues exactly 10,000 rows has therefore left the 100 text files out.
        for (int i = 0; i < 100; ++i)
            QFile(QStringLiteral("%1/take %2.mp4").arg(path).arg(i)).open(QIODevice::WriteOnly);
        QFile(path + QStringLiteral("/notes.txt")).open(QIODevice::WriteOnly);
    }
    return root;
}

// Drops onto the window, as a file manager does, and waits until the grid has drawn the
// new rows: the time a user waits. Peak memory of the whole process goes with it.
void dropMeasuring(benchmark::State& state, const QList<QUrl>& urls, int expectedRows,
                   const QString& settings)
{
    double worstMs = 0;
    for (auto _ : state) {
        TForm1 window({settings, {}, engineChoice(KSG_FAKE_ENGINE)});
        window.show();
        QApplication::processEvents();
        QMimeData data;
        data.setUrls(urls);
        QElapsedTimer clock;
        clock.start();
        QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        // The enter event comes before the drop, in the order a real drag delivers them.
        QApplication::sendEvent(&window, &enter);
        QDropEvent drop(QPointF(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &drop);
        // repaint() paints at once, and processEvents() runs any work posted by the drop, so the
        // time covers the rows being drawn.
        window.repaint();
        QApplication::processEvents();
        worstMs = std::max(worstMs, double(clock.elapsed()));
        // A row count that differs from the expected one skips the benchmark, but the loop still
        // finishes its iterations.
        if (window.queue()->rowCount() != expectedRows)
            state.SkipWithError("not every file was queued");
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["slowest_drop_ms"] = worstMs;
    // Read after the last window has been destroyed at the end of its iteration, unlike the peak.
    state.counters["resident_mb"] = residentMb();
    // The peak covers the whole process so far: building the file tree and any benchmark that ran
    // earlier in it.
    state.counters["peak_mb"] = usage.ru_maxrss / 1024.0;
}

void BM_DropFolderOfTenThousand(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString root = makeMediaTree(dir);
    // One URL for the root folder, so the window itself must walk the 100 subfolders.
    dropMeasuring(state, {QUrl::fromLocalFile(root)}, 10000,
                  dir.filePath(QStringLiteral("config.txt")));
}
BENCHMARK(BM_DropFolderOfTenThousand)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same files dropped one by one, as a selection of files: the way there was before.
void BM_DropTenThousandFiles(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString root = makeMediaTree(dir);
    QList<QUrl> urls;
    // Only the .mp4 files, named one by one; notes.txt is never among them.
    for (int folder = 0; folder < 100; ++folder)
        for (int i = 0; i < 100; ++i)
            urls << QUrl::fromLocalFile(
                QStringLiteral("%1/day %2/take %3.mp4").arg(root).arg(folder).arg(i));
    dropMeasuring(state, urls, 10000, dir.filePath(QStringLiteral("config.txt")));
}
BENCHMARK(BM_DropTenThousandFiles)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is made, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QApplication takes its own options out of argc and argv first; Google Benchmark then sees
    // what remains.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
