#include "translator.h"

#include "crc32.h"
#include "engine.h"
#include "linelist.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextEdit>

#include <algorithm>

namespace {

// Upper-cased key -> raw translated text ("|" not yet unescaped). Empty until a file loads.
QHash<QString, QString>& dictionary()
{
    static QHash<QString, QString> dict;
    return dict;
}

// The English caption is kept on the object itself, so it dies with the object and a
// reused address can never hand one widget another's caption.
constexpr char SourceCaptionProperty[] = "ksgSourceCaption";

bool isKey(QStringView name)
{
    if (name.size() != 8)
        return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

// Name/value lines; a name that is not eight hex digits can never equal a TextKey, so such
// lines (comments, blanks, junk, a blank before "=") are dropped here. First line wins.
QHash<QString, QString> parseDictionary(const QStringList& lines)
{
    QHash<QString, QString> dict;
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QStringView name = QStringView(line).first(eq);
        if (!isKey(name))
            continue;
        const QString key = name.toString().toUpper();
        if (!dict.contains(key))
            dict.insert(key, line.mid(eq + 1));
    }
    return dict;
}

enum class CaptionKind
{
    None,
    Text,
    WindowTitle
};

CaptionKind captionKind(const QWidget* w)
{
    if (qobject_cast<const QAbstractButton*>(w))
        return CaptionKind::Text;
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        // A label that shows a picture has no caption; writing text would drop the picture.
        if (!label->pixmap().isNull() || label->movie())
            return CaptionKind::None;
        return CaptionKind::Text;
    }
    if (w->isWindow())
        return CaptionKind::WindowTitle;
    return CaptionKind::None;
}

QString caption(const QWidget* w, CaptionKind kind)
{
    if (kind == CaptionKind::WindowTitle)
        return w->windowTitle();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text();
    return static_cast<const QLabel*>(w)->text();
}

void setCaption(QWidget* w, CaptionKind kind, const QString& text)
{
    if (kind == CaptionKind::WindowTitle)
        w->setWindowTitle(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setText(text);
    else
        static_cast<QLabel*>(w)->setText(text);
}

void translateComponent(QObject* object)
{
    auto* w = qobject_cast<QWidget*>(object);
    if (!w)
        return;
    const CaptionKind kind = captionKind(w);
    if (kind == CaptionKind::None)
        return;
    QVariant source = w->property(SourceCaptionProperty);
    if (!source.isValid()) {
        source = caption(w, kind);
        w->setProperty(SourceCaptionProperty, source);
    }
    setCaption(w, kind, TranslateText(source.toString()));
}

// The inner parts of these controls (a grid's corner button, an edit box's clear button,
// a tab bar's scroll arrows) are Qt's, not components of the window.
bool hasPrivateParts(const QObject* object)
{
    return qobject_cast<const QAbstractItemView*>(object) ||
           qobject_cast<const QComboBox*>(object) || qobject_cast<const QLineEdit*>(object) ||
           qobject_cast<const QAbstractSpinBox*>(object) ||
           qobject_cast<const QTextEdit*>(object) || qobject_cast<const QPlainTextEdit*>(object) ||
           qobject_cast<const QTabBar*>(object);
}

void translateChildren(QObject* parent)
{
    if (hasPrivateParts(parent))
        return;
    const QObjectList children = parent->children(); // taken once, before the walk
    for (QObject* child : children) {
        // Windows of their own (file dialogs, message boxes, other forms) are translated,
        // if at all, by their own call: their texts are not this window's captions.
        if (const auto* w = qobject_cast<const QWidget*>(child); w && w->isWindow())
            continue;
        translateComponent(child);
        if (!child->children().isEmpty())
            translateChildren(child);
    }
}

} // namespace

QString TextKey(const QString& text)
{
    return QStringLiteral("%1").arg(crc32Of(text.toUtf8()), 8, 16, QLatin1Char('0')).toUpper();
}

QString UnescapeLines(const QString& text)
{
    QString out = text;
    out.replace(u'|', QStringLiteral("\r\n"));
    return out;
}

QString TranslateText(const QString& text)
{
    const QString result = UnescapeLines(dictionary().value(TextKey(text)));
    return result.isEmpty() ? text : result;
}

QString translationFilePath(const QString& code)
{
    // A code is a file name, never a path (it can come from the settings file).
    if (code.isEmpty() || code.contains(u'/') || code.contains(u'\\') || code.contains(QChar()))
        return {};
    const QString relative = QStringLiteral("lang/") + code + QStringLiteral(".txt");
    if (QCoreApplication::instance()) {
        const QString besideExe = AppDir() + relative;
        if (QFileInfo::exists(besideExe))
            return besideExe;
    }
    const QString inWorkDir = QDir::current().absoluteFilePath(relative);
    if (QFileInfo::exists(inWorkDir))
        return inWorkDir;
    return {};
}

bool TranslateForm(const QString& code, QWidget* root, QString* error)
{
    const QString path = translationFilePath(code);
    if (!path.isEmpty()) {
        QStringList lines;
        QString loadError;
        if (!loadLineFile(path, lines, &loadError)) {
            if (error)
                *error = loadError;
            return false;
        }
        dictionary() = parseDictionary(lines);
    }
    if (root) {
        translateComponent(root);
        translateChildren(root);
    }
    return true;
}

void resetTranslations()
{
    dictionary().clear();
}
