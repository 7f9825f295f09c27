#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QObject;

// Which spoken languages an engine recognises, as it says itself: run with
// --list-languages it prints their names, one a line, as --language takes them, and ends
// with exit code 0. An engine that cannot say is taken to know every language of the list.

// The languages of the list (their engine names, in the list's order) that the output
// names; nullopt when the engine failed or named none of them.
std::optional<QStringList> parseEngineLanguages(int exitCode, const QByteArray& output);

// Asks the engine and waits for its answer at most timeoutMs.
std::optional<QStringList> queryEngineLanguages(const QString& enginePath, int timeoutMs = 5000);

// Asks the engine without waiting: answered runs from the event loop once the engine has
// answered, failed or taken longer than timeoutMs, unless context is gone by then.
void askEngineLanguages(const QString& enginePath, QObject* context,
                        std::function<void(const std::optional<QStringList>&)> answered,
                        int timeoutMs = 5000);

// Whether a language (its engine name; empty lets the engine find it) can be asked for.
bool engineKnows(const std::optional<QStringList>& languages, const QString& engineName);
