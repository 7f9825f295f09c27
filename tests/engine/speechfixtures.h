#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Speech fixtures made at test time: espeak-ng speaks known sentences and the ffmpeg
// command line packs them into the media types the application queues. Each fixture is made
// once into a folder of the build (see cached) and shared by the engine's tests.
namespace speechfixtures {

// The number of sentences the short fixture speaks, the one most tests run the engine on.
constexpr int kShort = 2;

// The first count sentences of the fixture (every one when count < 0), spoken with a pause
// of over a second after the first, so that the engine sees more than one stretch of speech.
QString sentences(int count = -1);

// The path of the fixture called name in the shared folder, made by make(path) when it is
// not there yet; make returns "" on success, otherwise what went wrong, which comes back in
// *error with "" as the path. A fixture appears whole or not at all, so tests running at the
// same time may ask for the same one.
QString cached(const QString& name, const std::function<QString(const QString&)>& make,
               QString* error);

// Runs a program to completion; returns "" on success, otherwise what went wrong.
QString run(const QString& program, const QStringList& args, int timeoutMs = 120000);

// Speaks the first count fixture sentences (all when count < 0) into a wav file.
QString speak(const QString& wavPath, int count = -1);

// Speaks each fixture sentence on its own and joins them into a 16 kHz mono wav file, with
// 0.5 s before the first, gapMs between the end of one's speech and the start of the next,
// and a second after the last. The silence espeak-ng leaves is exact zeros, so is the
// silence added; with floor > 0, white noise of that amplitude (uniform in [-floor, floor])
// is added throughout, as in a recording. The start of each sentence's speech, in seconds,
// goes to *starts.
QString speakApart(const QString& wavPath, int gapMs, int floor, QList<double>* starts);

// Packs the speech in wavPath into outPath, its type taken from the extension; video
// containers get a small test-pattern video stream beside the audio.
QString pack(const QString& wavPath, const QString& outPath);

// The media's duration in seconds by ffprobe, or -1.
double duration(const QString& mediaPath);

// The lower-case words of a text.
QStringList words(const QString& text);

// The share of the reference words that appear, in order, in the hypothesis.
double recovered(const QStringList& reference, const QStringList& hypothesis);

} // namespace speechfixtures
