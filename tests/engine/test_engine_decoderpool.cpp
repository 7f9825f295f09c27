// The engine's decoder pool on the espeak-ng fixture: whatever the number of threads, it
// must give word for word what one decoder gives taking the chunks in order, loading a
// second decoder only when there is work enough for it.

#include "speechfixtures.h"

#include "audiodecoder.h"
#include "decoderpool.h"
#include "model.h"
#include "recognizer.h"
#include "speechsplitter.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace fx = speechfixtures;

namespace {

// Full precision, so that equal lists mean equal times.
QStringList describe(const std::vector<engine::Word>& words)
{
    QStringList out;
    for (const engine::Word& w : words)
        out << QStringLiteral("%1 %2 %3")
                   .arg(QString::fromStdString(w.text))
                   .arg(w.start, 0, 'g', 17)
                   .arg(w.end, 0, 'g', 17);
    return out;
}

} // namespace

class TestEngineDecoderPool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void wordsInChunkOrder_data();
    void wordsInChunkOrder();
    void reportsModelThatWillNotLoad_data();
    void reportsModelThatWillNotLoad();

private:
    engine::ModelPaths m_model;
    std::vector<engine::AudioChunk> m_chunks;
    QList<QStringList> m_expected; // per chunk, by one decoder taking the chunks in order
};

void TestEngineDecoderPool::initTestCase()
{
    engine::silenceSpeechLibraryLogs();
    std::string error;
    const auto model = engine::findModel(engine::modelFolder(), &error);
    QVERIFY2(model, error.c_str());
    m_model = *model;

    QString e;
    const QString wav = fx::cached(
        QStringLiteral("speech.wav"), [](const QString& path) { return fx::speak(path); }, &e);
    QVERIFY2(e.isEmpty(), qPrintable(e));
    engine::AudioDecoder audio;
    QVERIFY2(audio.open(wav.toStdString(), &error), error.c_str());

    // Short chunks, so that there are more of them than the pool lets wait.
    engine::SpeechSplitter splitter(1.5);
    QVERIFY(splitter.ok());
    std::vector<int16_t> block;
    while (audio.read(block))
        splitter.push(block.data(), block.size(), m_chunks);
    splitter.finish(m_chunks);
    QVERIFY2(m_chunks.size() >= 9, qPrintable(QString::number(m_chunks.size())));

    engine::Recognizer recognizer(m_model);
    QVERIFY(recognizer.ok());
    qsizetype words = 0;
    for (const engine::AudioChunk& c : m_chunks) {
        m_expected << describe(
            recognizer.recognize(c.samples.data(), c.samples.size(), c.startSample));
        words += m_expected.last().size();
    }
    QVERIFY(words >= 10);
}

void TestEngineDecoderPool::wordsInChunkOrder_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("chunks");   // the first ones of the fixture; 0: all
    QTest::addColumn<int>("decoders"); // loaded by the end; 0: at least two
    QTest::addRow("zero, taken as one") << 0 << 0 << 1;
    QTest::addRow("one") << 1 << 0 << 1;
    // Under three seconds of speech: a second decoder would cost more than it saves.
    QTest::addRow("two, a short file") << 2 << 2 << 1;
    QTest::addRow("two") << 2 << 0 << 2;
    QTest::addRow("four") << 4 << 0 << 0;
}

void TestEngineDecoderPool::wordsInChunkOrder()
{
    QFETCH(int, threads);
    QFETCH(int, chunks);
    QFETCH(int, decoders);
    const size_t count = chunks > 0 ? size_t(chunks) : m_chunks.size();
    QStringList expected;
    int64_t samples = 0;
    for (size_t i = 0; i < count; ++i) {
        expected += m_expected[i];
        samples += int64_t(m_chunks[i].samples.size());
    }

    engine::DecoderPool pool(m_model, threads);
    // The caller's progress asks how much is recognized while it waits; it only grows.
    std::vector<int64_t> recognized;
    const auto whileWaiting = [&] { recognized.push_back(pool.samplesRecognized()); };
    for (size_t i = 0; i < count; ++i)
        pool.submit(m_chunks[i], whileWaiting);
    const engine::DecoderPool::Result result = pool.finish(whileWaiting);

    QVERIFY2(result.ok, result.error.c_str());
    QCOMPARE(describe(result.words), expected);
    QVERIFY(!recognized.empty());
    QVERIFY(std::is_sorted(recognized.begin(), recognized.end()));
    QVERIFY(recognized.back() <= samples);
    QCOMPARE(pool.samplesRecognized(), samples);
    if (decoders > 0)
        QCOMPARE(pool.decodersStarted(), decoders);
    else
        QVERIFY(pool.decodersStarted() >= 2 && pool.decodersStarted() <= threads);
}

void TestEngineDecoderPool::reportsModelThatWillNotLoad_data()
{
    QTest::addColumn<int>("threads");
    QTest::addRow("one") << 1;
    QTest::addRow("three") << 3;
}

void TestEngineDecoderPool::reportsModelThatWillNotLoad()
{
    QFETCH(int, threads);
    engine::ModelPaths broken = m_model;
    broken.acoustic = QDir::tempPath().toStdString() + "/no such acoustic model";
    engine::DecoderPool pool(broken, threads);
    // More chunks than may wait: submitting must not block for ever once the decoders are gone.
    for (const engine::AudioChunk& chunk : m_chunks)
        pool.submit(chunk);
    const engine::DecoderPool::Result result = pool.finish();

    QVERIFY(!result.ok);
    QCOMPARE(QString::fromStdString(result.error),
             QStringLiteral("cannot load the speech model (%1)")
                 .arg(QString::fromStdString(broken.acoustic)));
    QVERIFY(result.words.empty());
    QVERIFY(pool.failed());
}

QTEST_GUILESS_MAIN(TestEngineDecoderPool)
#include "test_engine_decoderpool.moc"
