#pragma once

#include <optional>
#include <string>

namespace engine {

// The files of a PocketSphinx model: acoustic model folder, language model, dictionary, and
// the phone language model when there is one.
struct ModelPaths
{
    std::string acoustic;
    std::string languageModel;
    std::string dictionary;
    std::string phoneLanguageModel; // for phone decoding; may be empty
};

// The folder KSG_ENGINE_MODEL_DIR names; else the folder "model" beside the executable when
// it holds a model (the Windows zip brings one there); else Debian's English model folder
// on Linux, and the folder beside the executable on Windows, which has no system model.
std::string modelFolder();

// Finds the three parts of the model in a folder laid out like Debian's (or holding the
// acoustic files directly); on failure says what is missing in *error.
std::optional<ModelPaths> findModel(const std::string& folder, std::string* error);

} // namespace engine
