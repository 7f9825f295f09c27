#pragma once

#include "cues.h"
#include "shaping.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QUndoStack>

// A transcript under review: the cues of one media file as a table, changed only through
// commands that can be undone. Times never go below zero and cues never overlap: an edit
// that would break either is refused with the reason, and nothing changes. A cue whose text
// is edited keeps its words only while they still make its text.
class ReviewDocument final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        NumberColumn,   // 1, 2, 3 ...
        StartColumn,    // H:MM:SS.mmm; edited as such (or as seconds)
        EndColumn,      // the same
        DurationColumn, // seconds, "2.345"
        SpeedColumn,    // characters per second, "17.2"
        TextColumn,     // the text, lines joined by '\n'
        ColumnCount
    };
    enum Role
    {
        // QStringList: what is wrong with the cue, each in the interface language; empty when
        // nothing is.
        ProblemsRole = Qt::UserRole + 1,
        // QList<int>: indexes into the cue's words of those below the confidence threshold.
        DoubtfulWordsRole,
    };
    // A word whose confidence is below this is worth a look.
    static constexpr double DefaultConfidenceThreshold = 0.5;
    // Alt+Left and friends move a time by this much.
    static constexpr double TimeStep = 0.1;
    // The shortest cue an edit may leave, in seconds.
    static constexpr double MinCueDuration = 0.1;

    explicit ReviewDocument(QObject* parent = nullptr);
    // Quiet: the undo history is emptied without reporting a change.
    ~ReviewDocument() override;

    // Replaces every cue; the undo history is emptied and the document counts as unmodified.
    void setCues(TSubs cues);
    const TSubs& cues() const { return m_cues; }
    const TDialog& cue(int row) const { return m_cues.at(row); }
    int cueCount() const { return static_cast<int>(m_cues.size()); }
    QUndoStack* undoStack() { return &m_undo; }
    // Changes since setCues or the last setUnmodified (undoing back to there counts as none).
    bool isModified() const { return !m_undo.isClean(); }
    // Called once the cues are saved.
    void setUnmodified() { m_undo.setClean(); }

    // The readability rules the problems are found by, and the confidence threshold.
    void setRules(const ShapingRules& rules);
    const ShapingRules& rules() const { return m_rules; }
    void setConfidenceThreshold(double threshold);
    double confidenceThreshold() const { return m_threshold; }

    // The edits, each one step of the undo history. Each returns an empty string when done,
    // otherwise why it was refused (in the interface language), having changed nothing.
    QString setText(int row, const QString& text);
    QString setTimes(int row, double start, double end);
    QString moveStart(int row, double seconds); // by seconds, earlier when negative
    QString moveEnd(int row, double seconds);
    // Splits the cue at a position in its text: the text before stays, the rest becomes the
    // next cue. Where the cue has words, the new cue starts at the first word after the split;
    // otherwise the time is shared out by the characters on each side.
    QString split(int row, int position);
    // Joins the cue with the next one: the text of both (a line break between), from the
    // first's start to the second's end.
    QString mergeWithNext(int row);
    // A new cue with no text after row (before the first cue for -1), in the gap there, from
    // the end of row's cue up to two seconds long; refused when the gap is shorter than
    // MinCueDuration.
    QString insertCue(int row);
    QString removeCue(int row);
    // Replaces every cue as one step (edits kept from an earlier session coming back).
    QString restoreCues(TSubs cues);
    // Replaces every occurrence in every cue's text, as one step; how many were replaced.
    int replaceAll(const QString& find, const QString& replacement, Qt::CaseSensitivity cs);
    // The next cue after fromRow (wrapping round, fromRow itself last) whose text holds
    // text; -1 when none does.
    int findNext(const QString& text, int fromRow, Qt::CaseSensitivity cs) const;

    // What is wrong with a cue by the readability rules (its longest line, its lines, its
    // reading speed, its duration) and its doubtful words, in the interface language.
    QStringList problems(int row) const;
    // Indexes into the cue's words of those below the confidence threshold.
    QList<int> doubtfulWords(int row) const;
    // How many cues have at least one problem.
    int problemCount() const;
    // The next cue with a problem after row (wrapping round, row itself last); -1 when none.
    int nextProblem(int row) const;
    // The cue being shown at that time, -1 between cues.
    int cueAt(double seconds) const;

    // QAbstractTableModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Text, start and end may be edited in the table; a refused edit returns false and
    // editRefused tells why.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    // After any change of the cues: an edit, an undo or a redo, or setCues.
    void cuesChanged();
    // An edit through setData was refused, with the reason.
    void editRefused(const QString& reason);

private:
    friend class ReviewCommand;
    // Used by the undo commands alone: replace count cues at row by cues, keeping the model's
    // views informed.
    void replaceCues(int row, int count, const TSubs& cues);
    // Runs a command that replaces count cues at row by cues, after checking that times stay
    // in order; the reason when refused.
    QString apply(const QString& name, int row, int count, TSubs cues);
    void updateProblems(int first, int last);

    TSubs m_cues;
    QUndoStack m_undo;
    ShapingRules m_rules;
    double m_threshold = DefaultConfidenceThreshold;
    QList<bool> m_hasProblem;
    int m_problemCount = 0;
};
