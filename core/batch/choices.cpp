/*
 * Turns the remembered Settings and the command line's ChoiceOverrides into the BatchOptions of
 * one batch. withOverrides puts each given override over its setting. chosenFormatCodes turns the
 * format label and the extra codes into one list of codes. resolveBatchOptions runs both and maps
 * the language label to the engine's name for it.
 */
#include "choices.h"

#include "enginelanguages.h"
#include "formats.h"
#include "languages.h"

bool ChoiceOverrides::any() const
{
    return formatCodes || languageLabel || outputDir || enginePath || keepGoing || skipExisting ||
           shaping || lineLength || lines || wordTiming;
}

Settings withOverrides(Settings settings, const ChoiceOverrides& overrides)
{
    // An empty code list leaves the formats alone. An unknown first code keeps the old format
    // label, yet the rest of the list still replaces the extras.
    if (overrides.formatCodes && !overrides.formatCodes->isEmpty()) {
        if (const SubtitleFormat* format = formatForCode(overrides.formatCodes->first()))
            settings.outputFormat = format->label;
        settings.extraFormats = overrides.formatCodes->mid(1);
    }
    settings.outputLanguage = overrides.languageLabel.value_or(settings.outputLanguage);
    settings.outputDir = overrides.outputDir.value_or(settings.outputDir);
    settings.enginePath = overrides.enginePath.value_or(settings.enginePath);
    settings.keepGoing = overrides.keepGoing.value_or(settings.keepGoing);
    settings.skipExisting = overrides.skipExisting.value_or(settings.skipExisting);
    settings.shaping = overrides.shaping.value_or(settings.shaping);
    settings.lineLength = overrides.lineLength.value_or(settings.lineLength);
    settings.lines = overrides.lines.value_or(settings.lines);
    settings.wordTiming = overrides.wordTiming.value_or(settings.wordTiming);
    return settings;
}

QStringList chosenFormatCodes(const Settings& settings)
{
    QStringList codes{formatCodeForLabel(settings.outputFormat)};
    // Extras are trimmed and looked up ignoring case. A code that is unknown, or already in the
    // list, is left out, so each format is written once.
    for (const QString& code : settings.extraFormats) {
        const SubtitleFormat* extra = formatForCodeIgnoringCase(code.trimmed());
        if (extra && !codes.contains(extra->code))
            codes << extra->code;
    }
    return codes;
}

BatchOptions resolveBatchOptions(const Settings& settings, const ChoiceOverrides& overrides,
                                 const std::optional<QStringList>& engineLanguages)
{
    const Settings chosen = withOverrides(settings, overrides);
    BatchOptions options;
    options.formatCodes = chosenFormatCodes(chosen);
    // A label with no language entry gives an empty name, which leaves the engine to find the
    // language.
    const OutputLanguage* language = languageForLabel(chosen.outputLanguage);
    options.language = language ? language->engineName : QString();
    // One named on the command line stays, for the start to refuse it.
    if (!overrides.languageLabel && !engineKnows(engineLanguages, options.language))
        options.language.clear();
    options.outputDir = chosen.outputDir;
    options.enginePath = chosen.enginePath;
    // Only the built-in engine, chosen by an empty path, is taken to align a script.
    options.engineAligns = chosen.enginePath.isEmpty();
    options.keepGoing = chosen.keepGoing;
    options.skipExisting = chosen.skipExisting;
    options.shaping = shapingRules(chosen);
    return options;
}
