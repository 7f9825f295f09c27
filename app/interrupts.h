#pragma once

#include <QObject>

// Turns Ctrl-C (and a request to terminate) into a signal on the event loop, so that the
// headless batch can end its engine and clean up before the program exits.
class InterruptWatcher final : public QObject
{
    Q_OBJECT

public:
    explicit InterruptWatcher(QObject* parent = nullptr);
    ~InterruptWatcher() override;

signals:
    void interrupted();
};
