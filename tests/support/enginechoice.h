#pragma once

#include "choices.h"

// The window's command-line choices naming only the engine to run.
inline ChoiceOverrides engineChoice(const QString& enginePath)
{
    ChoiceOverrides choices;
    choices.enginePath = enginePath;
    return choices;
}
