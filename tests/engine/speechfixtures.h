#pragma once

#include <QString>
#include <QStringList>

// Speech fixtures made at test time: espeak-ng speaks known sentences and the ffmpeg
// command line packs them into the media types the application queues.
namespace speechfixtures {

// The sentences of the fixture, spoken with a pause of over a second after the first, so
// that the engine sees more than one stretch of speech.
QString sentences();

// Runs a program to completion; returns "" on success, otherwise what went wrong.
QString run(const QString& program, const QStringList& args, int timeoutMs = 120000);

// Speaks the fixture sentences into a wav file.
QString speak(const QString& wavPath);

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
