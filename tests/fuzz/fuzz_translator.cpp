// A translation file as any bytes. Loaded as lang/<code>.txt from a scratch working
// directory (no application object, so the working directory is where it is looked for),
// then with lines added for texts whose keys are known, then as it was once more.
//
// The dictionary the reader should hold is worked out here from the documented rule: a
// line is the eight-hex-digit key of the English text, "=", the translation; keys compare
// without case; the first line with a key wins; an empty translation keeps the English.

#include "fuzzcheck.h"
#include "linelist.h"
#include "translator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const QString Code = QStringLiteral("FZ");

// The scratch directory that holds lang/FZ.txt, kept for the whole run.
const QString& scratchDir()
{
    // In memory where there is such a place: the file is written three times for every input.
    static QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                 ? QStringLiteral("/dev/shm/ksg-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/ksg-fuzz-XXXXXX"));
    static const bool ready = dir.isValid() && QDir(dir.path()).mkpath(QStringLiteral("lang"));
    if (!ready) {
        std::fprintf(stderr, "cannot set up a scratch directory\n");
        std::abort();
    }
    static const QString path = dir.path();
    return path;
}

void writeLangFile(QByteArrayView bytes)
{
    QFile file(scratchDir() + QStringLiteral("/lang/") + Code + QStringLiteral(".txt"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes.data(), bytes.size()) != bytes.size()) {
        std::fprintf(stderr, "cannot write the translation file\n");
        std::abort();
    }
}

// TranslateForm run from the scratch directory; the fuzzer's own relative paths need the
// working directory back before it writes anything.
bool translateFormIn(const QString& code, QString* error = nullptr)
{
    const QString saved = QDir::currentPath();
    if (!QDir::setCurrent(scratchDir()))
        std::abort();
    const bool ok = TranslateForm(code, nullptr, error);
    QDir::setCurrent(saved);
    return ok;
}

bool isHexKey(QStringView name)
{
    if (name.size() != 8)
        return false;
    for (const QChar c : name)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    return true;
}

// Upper-case key -> raw translation, and the line each key came from.
struct Model
{
    QHash<QString, QString> text;
    QHash<QString, qsizetype> line;
};

Model modelOf(const QStringList& lines)
{
    Model m;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype eq = lines[i].indexOf(u'=');
        if (eq < 0 || !isHexKey(QStringView(lines[i]).first(eq)))
            continue;
        const QString key = lines[i].first(eq).toUpper();
        if (!m.text.contains(key)) {
            m.text.insert(key, lines[i].mid(eq + 1));
            m.line.insert(key, i);
        }
    }
    return m;
}

// The key of a text by zlib, the reference the translators' tool is documented against.
QString zlibKey(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(utf8.constData()),
                            uInt(utf8.size()));
    return QString::number(quint32(crc), 16).rightJustified(8, u'0').toUpper();
}

// False for text with an unpaired surrogate (a UTF-16 file can hold one): UTF-8 cannot.
bool utf8Carries(const QString& text)
{
    return QStringView(text).isValidUtf16();
}

void checkUnescape(const QString& raw)
{
    // Defined on one line of a file, which holds no CR or LF of its own.
    if (raw.contains(u'\r') || raw.contains(u'\n'))
        return;
    const QString out = UnescapeLines(raw);
    FUZZ_CHECK(!out.contains(u'|') && out.split(QStringLiteral("\r\n")) == raw.split(u'|'), "raw",
               raw, "unescaped", out);
}

// What TranslateText must give for text under the model.
QString expectedTranslation(const Model& m, const QString& text)
{
    const QString raw = m.text.value(TextKey(text));
    return raw.isEmpty() ? text : UnescapeLines(raw);
}

void checkText(const Model& m, const QString& text)
{
    const QString key = TextKey(text);
    FUZZ_CHECK(key == zlibKey(text), "text", text, "key", key);
    const QString got = TranslateText(text);
    FUZZ_CHECK(got == text || !got.isEmpty(), "text", text);
    FUZZ_CHECK(got == expectedTranslation(m, text), "text", text, "translated", got);
}

bool load(QByteArrayView bytes)
{
    writeLangFile(bytes);
    QString error;
    const bool ok = translateFormIn(Code, &error);
    FUZZ_CHECK(ok && error.isEmpty(), "a readable file did not load", error);
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    resetTranslations();

    // The bytes as they are: texts taken from the file itself are looked up.
    const QStringList lines = decodeLines(input);
    load(input);
    const Model model = modelOf(lines);
    QStringList probes;
    QStringList translations;
    for (const QString& line : lines) {
        if (probes.size() >= 8)
            break;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        probes.append(line.first(eq));
        translations.append(line.mid(eq + 1));
        checkUnescape(line.mid(eq + 1));
    }
    for (const QString& line : lines.first(std::min<qsizetype>(lines.size(), 8)))
        checkText(model, line);
    for (const QString& probe : probes)
        checkText(model, probe);

    // Lines added for the texts before each "=": "<key>=<what followed>", the key in lower
    // case every other time, and a second line for the same key that must lose.
    QStringList added = lines;
    for (qsizetype i = 0; i < probes.size(); ++i) {
        const QString key = TextKey(probes[i]);
        added.append((i % 2 ? key.toLower() : key) + u'=' + translations[i]);
        added.append(key + QStringLiteral("=later line"));
    }
    const QByteArray file = encodeLines(added);
    load(file);
    // As the reader sees the file written: its lines, not the ones put in.
    const QStringList reread = decodeLines(file);
    const Model addedModel = modelOf(reread);
    for (qsizetype i = 0; i < probes.size(); ++i) {
        checkText(addedModel, probes[i]);
        // Unless an earlier line holds the key (the file's own, or one added for the same
        // text before), the added line is the one that counts.
        const QString key = TextKey(probes[i]);
        const qsizetype addedAt = lines.size() + 2 * i;
        if (addedModel.line.value(key, -1) != addedAt || !utf8Carries(translations[i]))
            continue;
        const QString got = TranslateText(probes[i]);
        const QString want = translations[i].isEmpty() ? probes[i] : UnescapeLines(translations[i]);
        FUZZ_CHECK(got == want, "text", probes[i], "translated", got);
    }

    // A new file replaces the dictionary: the added lines are gone again.
    load(input);
    for (const QString& probe : probes)
        checkText(model, probe);

    // A code without a file, or one that is a path, keeps the dictionary.
    if (!probes.isEmpty()) {
        const QString before = TranslateText(probes[0]);
        FUZZ_CHECK(translateFormIn(QStringLiteral("missing")), "missing file");
        FUZZ_CHECK(translateFormIn(QStringLiteral("../lang/FZ")), "path as a code");
        FUZZ_CHECK(TranslateText(probes[0]) == before, "dictionary lost", probes[0]);
        resetTranslations();
        FUZZ_CHECK(TranslateText(probes[0]) == probes[0], "dictionary kept after reset", probes[0]);
    }
    return 0;
}
