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

// The folder KSG_ENGINE_MODEL_DIR names, or Debian's English model folder.
std::string modelFolder();

// Finds the three parts of the model in a folder laid out like Debian's (or holding the
// acoustic files directly); on failure says what is missing in *error.
std::optional<ModelPaths> findModel(const std::string& folder, std::string* error);

} // namespace engine
