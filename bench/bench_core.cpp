// Benchmarks of the transcription core: progress parsing, the TSV reader and the writers,
// and whole jobs against the fake engine.

#include "batchrunner.h"
#include "progressparser.h"
#include "queuemodel.h"
#include "tsvreader.h"
#include "writers.h"

#include "testpaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Engine-like output: progress lines with a bar and counters, as a console engine prints.
QByteArray engineOutput(qsizetype bytes)
{
    // Lines such as " 37%|#####     | 37/100000 [...]\r\n", whose percentage cycles from 0 to 100.
    // The output is cut to exactly the requested size, so the last line may be incomplete.
    QByteArray out;
    out.reserve(bytes + 128);
    for (int i = 0; out.size() < bytes; ++i)
        out += " " + QByteArray::number(i % 101) + "%|#####     | " + QByteArray::number(i) +
               "/100000 [00:01<00:08, 12.5 frames/s]\r\n";
    out.truncate(bytes);
    return out;
}

// Reads of 50 bytes split most lines across two reads.
constexpr qsizetype ReadSize = 50;

void BM_ProgressStreaming(benchmark::State& state)
{
    const QByteArray out = engineOutput(state.range(0));
    for (auto _ : state) {
        ProgressParser parser;
        for (qsizetype pos = 0; pos < out.size(); pos += ReadSize)
            parser.feed(QByteArrayView(out).sliced(pos, std::min(ReadSize, out.size() - pos)));
        benchmark::DoNotOptimize(parser.value());
    }
    state.SetBytesProcessed(state.iterations() * out.size());
}
BENCHMARK(BM_ProgressStreaming)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

// The whole output searched again after every read, for contrast.
void BM_ProgressRescan(benchmark::State& state)
{
    const QByteArray out = engineOutput(state.range(0));
    for (auto _ : state) {
        int value = 1;
        // Ending at size + ReadSize makes the last prefix the whole output. The copying grows
        // quadratically: 200 KB takes 4096 reads averaging about 100 KB each, roughly 400 MB
        // copied, which is why this runs on a smaller input.
        for (qsizetype pos = ReadSize; pos < out.size() + ReadSize; pos += ReadSize) {
            const QByteArray seen =
                out.first(std::min(pos, out.size())); // copied, as a rescan does
            // Each rescan starts from the previous value.
            value = ProgressParser::rescan(seen, value);
        }
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * out.size());
}
BENCHMARK(BM_ProgressRescan)->Arg(200 << 10)->Unit(benchmark::kMillisecond);

constexpr int Cues = 1'000'000;

TSubs manyCues()
{
    TSubs subs;
    subs.reserve(Cues);
    for (int i = 0; i < Cues; ++i)
        subs.append(
            {i * 2.5, i * 2.5 + 2.0, QStringLiteral("Cue number %1 & some <words>").arg(i)});
    return subs;
}

void BM_LoadTsv(benchmark::State& state)
{
    QStringList lines;
    // The lines are made once, outside the loop, so only LoadTsv is timed.
    SaveTsv(manyCues(), lines);
    for (auto _ : state) {
        TSubs subs;
        LoadTsv(lines, subs);
        benchmark::DoNotOptimize(subs.size());
    }
    state.SetItemsProcessed(state.iterations() * Cues);
}
BENCHMARK(BM_LoadTsv)->Unit(benchmark::kMillisecond);

void BM_Writer(benchmark::State& state, void (*writer)(const TSubs&, QStringList&))
{
    const TSubs subs = manyCues();
    for (auto _ : state) {
        QStringList lines;
        writer(subs, lines);
        benchmark::DoNotOptimize(lines.size());
    }
    state.SetItemsProcessed(state.iterations() * Cues);
}
// One benchmark per writer, named BM_Writer/SRT, BM_Writer/VTT and so on.
BENCHMARK_CAPTURE(BM_Writer, SRT, SaveSrt)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Writer, VTT, SaveVtt)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Writer, LRC, SaveLrc)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Writer, TSV, SaveTsv)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Writer, TXT, SaveTxt)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Writer, SUB, SaveSub)->Unit(benchmark::kMillisecond);

// 100 files in a row through the batch, with an engine that answers at once.
void BM_JobsInARow(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString media = dir.filePath("clip.mp4");
    QFile(media).open(QIODevice::WriteOnly);
    qputenv("KSG_FAKE_SCRIPT", "out  100%\\n\nresult start\\tend\\ttext\\n0\\t1500\\tHello\\n");
    QueueModel queue;
    // The same empty file is queued 100 times; the fake engine's script decides the result.
    for (int i = 0; i < 100; ++i)
        queue.addFile(media);
    BatchRunner runner(&queue);
    BatchOptions options;
    options.enginePath = KSG_FAKE_ENGINE;
    QEventLoop loop;
    QObject::connect(&runner, &BatchRunner::finished, &loop, &QEventLoop::quit);
    QObject::connect(&runner, &BatchRunner::failed, &loop, [&](int, const QString& message) {
        state.SkipWithError(qPrintable(message));
        loop.quit();
    });
    for (auto _ : state) {
        runner.start(options);
        // The same loop is reused for every iteration and returns on finished or failed.
        loop.exec();
    }
    state.SetItemsProcessed(state.iterations() * 100);
    // As with the headless benchmark, 100 jobs per iteration as a rate, inverted into time per
    // job.
    state.counters["ms_per_job"] =
        benchmark::Counter(100.0 * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_JobsInARow)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
