#include "resultfile.h"

#include "cuewords.h"
#include "linelist.h"
#include "subtitlefile.h"
#include "tsvreader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

bool readResultFile(const QString& resultPath, TSubs& subs, QString* error)
{
    TSubs read;
    QString why;
    qsizetype number = 0;
    bool parsed = true;
    if (!readLineFile(
            resultPath,
            [&](QStringView line) {
                // The first line is the header.
                parsed = ++number == 1 || parseTsvLine(line, number, read, &why);
                return parsed;
            },
            error))
        return false;
    if (!parsed) {
        if (error)
            *error = QCoreApplication::translate("SubtitleFile",
                                                 "The speech engine's result cannot be read: %1")
                         .arg(why) +
                     u'\n' +
                     QCoreApplication::translate("SubtitleFile", "It is kept in %1")
                         .arg(QDir::toNativeSeparators(resultPath));
        return false;
    }
    const QString wordsPath = wordsFilePath(resultPath);
    if (QFileInfo::exists(wordsPath))
        readWordsFile(wordsPath, read);
    subs = std::move(read);
    return true;
}

QString wordsFilePath(const QString& resultPath)
{
    const QFileInfo result(resultPath);
    return result.dir().filePath(result.completeBaseName() + QStringLiteral(".words.tsv"));
}

namespace {

// How many words a text is, white space between them.
qsizetype wordCount(QStringView text)
{
    qsizetype n = 0;
    bool inWord = false;
    for (QChar c : text) {
        const bool space = isBreakingSpace(c);
        n += !space && !inWord ? 1 : 0;
        inWord = !space;
    }
    return n;
}

// One line of the words file, or false when it is not one.
bool parseWordLine(QStringView line, CueWord& word)
{
    const QList<QStringView> fields = line.split(u'\t');
    if (fields.size() != 4)
        return false;
    int start = 0;
    int end = 0;
    if (!parseTsvMilliseconds(fields[0], start) || !parseTsvMilliseconds(fields[1], end))
        return false;
    const QStringView text = fields[2].trimmed();
    bool ok = false;
    const double confidence = fields[3].trimmed().toDouble(&ok);
    if (text.isEmpty() || !ok || !(confidence >= 0 && confidence <= 1))
        return false;
    word = {start / 1000.0, std::max(start, end) / 1000.0, text.toString(), confidence};
    return true;
}

} // namespace

qsizetype readWordsFile(const QString& wordsPath, TSubs& subs)
{
    // The words make the cues' text, so there are no more of them than its words: a file
    // with more is wrong, and is read no further than that.
    qsizetype most = 0;
    for (const TDialog& d : std::as_const(subs))
        most += wordCount(d.Text);
    if (most == 0 || QFileInfo(wordsPath).size() > MaxSubtitleFileBytes)
        return 0;
    QList<CueWord> words;
    qsizetype number = 0;
    bool good = true;
    const bool read = readLineFile(wordsPath, [&](QStringView line) {
        if (++number == 1 || line.trimmed().isEmpty())
            return true; // the header, or a blank line
        CueWord word;
        good = words.size() < most && parseWordLine(line, word);
        if (good)
            words.append(std::move(word));
        return good;
    });
    if (!read || !good)
        return 0;

    qsizetype given = 0;
    qsizetype next = 0;
    for (TDialog& d : subs) {
        const qsizetype wanted = wordCount(d.Text);
        if (wanted == 0)
            continue;
        qsizetype parts = 0;
        qsizetype end = next;
        while (end < words.size() && parts < wanted)
            parts += wordCount(words[end++].text);
        QList<CueWord> own = words.mid(next, end - next);
        if (parts == wanted && !wordPositions(d.Text, own).empty()) {
            d.words = std::move(own);
            next = end;
            ++given;
            continue;
        }
        // Out of step: the words said within this cue's time are not for the next.
        while (next < words.size() && words[next].start < d.EndTime)
            ++next;
    }
    return given;
}
