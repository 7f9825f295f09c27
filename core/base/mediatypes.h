#pragma once

// The media types the program takes, in one table: which files the queue takes from folders,
// the file dialog's filters, and the types the file managers' context menu offers the
// program for, on Windows and on Linux. Plain C++ without Qt: the context-menu code built
// for Windows on its own (the registry test under Wine) uses it too.

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

enum class MediaKind
{
    Video,
    Audio
};

struct MediaType
{
    // Lower case, without the dot.
    std::string_view extension;
    MediaKind kind;
    // 0 when the context menu does not offer the type; else its place there, from 1. The
    // menu writes its entries in that order, and on Linux names the MIME types in it. An
    // entry already installed counts as installed only when its files match what the
    // program would write to the byte, so the order stays as the first version wrote it.
    int menuPlace = 0;
    // The MIME type the Linux file managers know the type by. Only the context menu's
    // entries name it, so only the types the menu offers need one.
    std::string_view mimeType = {};
};

// In the order of the file dialog's filters: the video types, then the audio types. Each
// kind starts with the types the program was made for, which the context menu offers; the
// other types with sound that FFmpeg reads follow.
inline constexpr MediaType mediaTypes[] = {
    {"mp4", MediaKind::Video, 1, "video/mp4"},
    {"avi", MediaKind::Video, 3, "video/x-msvideo"},
    {"webm", MediaKind::Video, 2, "video/webm"},
    {"mkv", MediaKind::Video, 4, "video/x-matroska"},
    {"mov", MediaKind::Video},
    {"m4v", MediaKind::Video},
    {"mpg", MediaKind::Video},
    {"mpeg", MediaKind::Video},
    {"ts", MediaKind::Video},
    {"mts", MediaKind::Video},
    {"m2ts", MediaKind::Video},
    {"wmv", MediaKind::Video},
    {"asf", MediaKind::Video},
    {"flv", MediaKind::Video},
    {"f4v", MediaKind::Video},
    {"3gp", MediaKind::Video},
    {"3g2", MediaKind::Video},
    {"ogv", MediaKind::Video},
    {"vob", MediaKind::Video},
    {"mxf", MediaKind::Video},
    {"mk3d", MediaKind::Video},
    {"dv", MediaKind::Video},
    {"mp3", MediaKind::Audio, 5, "audio/mpeg"},
    {"wav", MediaKind::Audio, 6, "audio/x-wav"},
    {"m4a", MediaKind::Audio, 7, "audio/mp4"},
    {"flac", MediaKind::Audio},
    {"ogg", MediaKind::Audio},
    {"oga", MediaKind::Audio},
    {"opus", MediaKind::Audio},
    {"spx", MediaKind::Audio},
    {"aac", MediaKind::Audio},
    {"ac3", MediaKind::Audio},
    {"eac3", MediaKind::Audio},
    {"dts", MediaKind::Audio},
    {"wma", MediaKind::Audio},
    {"aiff", MediaKind::Audio},
    {"aif", MediaKind::Audio},
    {"aifc", MediaKind::Audio},
    {"amr", MediaKind::Audio},
    {"awb", MediaKind::Audio},
    {"mka", MediaKind::Audio},
    {"wv", MediaKind::Audio},
    {"ape", MediaKind::Audio},
    {"caf", MediaKind::Audio},
    {"au", MediaKind::Audio},
    {"mp2", MediaKind::Audio},
    {"mpa", MediaKind::Audio},
    {"m4b", MediaKind::Audio},
    {"tta", MediaKind::Audio},
    {"w64", MediaKind::Audio},
};

// How many types the context menu offers.
inline constexpr std::size_t menuMediaTypeCount =
    std::ranges::count_if(mediaTypes, [](const MediaType& type) { return type.menuPlace > 0; });

// The types the context menu offers, in their places. A place left out, taken twice or beyond
// the count leaves a slot empty, which the checks below reject.
inline constexpr std::array<MediaType, menuMediaTypeCount> menuMediaTypes = [] {
    std::array<MediaType, menuMediaTypeCount> types{};
    for (const MediaType& type : mediaTypes)
        if (type.menuPlace > 0 && std::size_t(type.menuPlace) <= types.size())
            types[type.menuPlace - 1] = type;
    return types;
}();

namespace mediatypes_detail {

constexpr bool isPlainExtension(std::string_view extension)
{
    return !extension.empty() && std::ranges::all_of(extension, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

constexpr bool extensionsDistinct()
{
    for (std::size_t i = 0; i < std::size(mediaTypes); ++i)
        for (std::size_t j = i + 1; j < std::size(mediaTypes); ++j)
            if (mediaTypes[i].extension == mediaTypes[j].extension)
                return false;
    return true;
}

} // namespace mediatypes_detail

// The table is checked as it compiles.
static_assert(std::ranges::all_of(mediaTypes,
                                  [](const MediaType& type) {
                                      return mediatypes_detail::isPlainExtension(type.extension);
                                  }),
              "an extension is lower-case letters and digits, without the dot");
static_assert(mediatypes_detail::extensionsDistinct(), "an extension is in the table once");
static_assert(std::ranges::all_of(menuMediaTypes,
                                  [](const MediaType& type) {
                                      return type.menuPlace > 0 && !type.mimeType.empty();
                                  }),
              "the context menu's places run from 1 without a gap, each type with a MIME type");
