#pragma once

#include "batchoptions.h"
#include "settings.h"

#include <QString>
#include <QStringList>

#include <optional>

// Choices made for one start of the program, on its command line: each one given wins over
// the remembered settings, in the window and in the headless mode alike.
struct ChoiceOverrides
{
    // Codes of the format table, no two alike; the first is the format list's choice.
    std::optional<QStringList> formatCodes;
    std::optional<QString> languageLabel; // an item of the language list
    std::optional<QString> outputDir;
    std::optional<QString> enginePath; // absolute
    std::optional<bool> keepGoing;
    std::optional<bool> skipExisting;
    std::optional<bool> shaping;
    std::optional<int> lineLength;
    std::optional<int> lines;
    std::optional<bool> wordTiming;

    // Whether any choice is made.
    bool any() const;
};

// The settings with every choice the overrides make put in their place.
Settings withOverrides(Settings settings, const ChoiceOverrides& overrides);

// The formats the settings choose, as codes: the format list's, then the others to write
// as well, each once; unknown codes are left out.
QStringList chosenFormatCodes(const Settings& settings);

// What a batch does, from the settings with the overrides in place. A language of the
// settings that the engine is known not to recognise (engineLanguages lists the ones it
// does; nullopt when it cannot say) is left for the engine to find.
BatchOptions resolveBatchOptions(const Settings& settings, const ChoiceOverrides& overrides,
                                 const std::optional<QStringList>& engineLanguages);
