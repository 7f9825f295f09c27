#pragma once

#include <QStringList>
#include <QStringView>

// Takes the lines of a text file one after another: into a list, or straight into a file, so
// that a long subtitle file is never held whole.
class LineSink
{
public:
    virtual void line(QStringView text) = 0;

protected:
    ~LineSink() = default;
};

// Appends each line to a list.
class LineListSink final : public LineSink
{
public:
    explicit LineListSink(QStringList& lines) : m_lines(lines) {}
    void line(QStringView text) override { m_lines.append(text.toString()); }

private:
    QStringList& m_lines;
};
