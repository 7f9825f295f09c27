#pragma once

#include "segments.h"

#include <string>
#include <vector>

namespace engine {

// The result's path: the output folder joined to the media file's name with ".tsv" in place
// of its extension. A folder written Windows-style with a final backslash is accepted.
std::string resultPath(const std::string& outputDir, const std::string& mediaPath);

// The words file's path beside a result's: "talk.words.tsv" for "talk.tsv".
std::string wordsPath(const std::string& resultPath);

// The TSV text: a "start<TAB>end<TAB>text" header, then one line per segment.
std::string tsvText(const std::vector<Segment>& segments);

// The words file's text: a "start<TAB>end<TAB>word<TAB>confidence" header, then one line per
// word of the segments in order, times in milliseconds and the confidence with three
// decimals (0.000 when the decoder gave none).
std::string wordsText(const std::vector<Segment>& segments);

// Writes the file so that it appears under its name only when complete: the data goes to
// an unnamed (or hidden temporary) file in the same folder that is then renamed into place.
// A process killed before the rename leaves nothing under the final name.
bool writeFileAtomically(const std::string& path, const std::string& data, std::string* error);

} // namespace engine
