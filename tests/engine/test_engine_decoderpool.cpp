// The engine's decoder pool on the espeak-ng fixture: whatever the number of threads, it
// must give word for word what one decoder gives taking the chunks in order.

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
    QStringList m_expected; // one decoder over the chunks in order
};

void TestEngineDecoderPool::initTestCase()
{
    engine::silenceSpeechLibraryLogs();
    std::string error;
    const auto model = engine::findModel(engine::modelFolder(), &error);
    QVERIFY2(model, error.c_str());
    m_model = *model;

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString wav = dir.filePath(QStringLiteral("speech.wav"));
    const QString e = fx::speak(wav);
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
    std::vector<engine::Word> words;
    for (const engine::AudioChunk& c : m_chunks) {
        const auto w = recognizer.recognize(c.samples.data(), c.samples.size(), c.startSample);
        words.insert(words.end(), w.begin(), w.end());
    }
    m_expected = describe(words);
    QVERIFY(m_expected.size() >= 10);
}

void TestEngineDecoderPool::wordsInChunkOrder_data()
{
    QTest::addColumn<int>("threads");
    QTest::addRow("zero, taken as one") << 0;
    QTest::addRow("one") << 1;
    QTest::addRow("two") << 2;
    QTest::addRow("four") << 4;
}

void TestEngineDecoderPool::wordsInChunkOrder()
{
    QFETCH(int, threads);
    engine::DecoderPool pool(m_model, threads);
    // The caller's progress asks for the pending sample while it waits; it only moves on.
    std::vector<int64_t> pending;
    const auto whileWaiting = [&] { pending.push_back(pool.firstPendingSample()); };
    for (const engine::AudioChunk& chunk : m_chunks)
        pool.submit(chunk, whileWaiting);
    const engine::DecoderPool::Result result = pool.finish(whileWaiting);

    QVERIFY2(result.ok, result.error.c_str());
    QCOMPARE(describe(result.words), m_expected);
    QVERIFY(!pending.empty());
    QVERIFY(std::is_sorted(pending.begin(), pending.end()));
    QCOMPARE(pool.firstPendingSample(), INT64_MAX);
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
