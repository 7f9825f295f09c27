# Reads i18n/languages.txt, the table of the interface languages, into one list per column,
# one item per language in the file's order: KSG_LANGUAGE_CODES, KSG_LANGUAGE_QT_LOCALES,
# KSG_LANGUAGE_FLAGS, KSG_LANGUAGE_DESKTOPS and KSG_LANGUAGE_NAMES ("-" where a language has
# no Qt locale or desktop language). A malformed line, a code given twice, a missing
# translation file or flag stops the configuration. Read once, by whoever includes it first:
# the project for all its folders, or i18n/CMakeLists.txt where it is built alone (the fuzz
# build).
include_guard(GLOBAL)

get_filename_component(ksg_source_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(KSG_LANGUAGES_FILE ${CMAKE_CURRENT_LIST_DIR}/languages.txt)
# A changed table configures the build anew.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KSG_LANGUAGES_FILE})

set(KSG_LANGUAGE_CODES)
set(KSG_LANGUAGE_QT_LOCALES)
set(KSG_LANGUAGE_FLAGS)
set(KSG_LANGUAGE_DESKTOPS)
set(KSG_LANGUAGE_NAMES)
file(STRINGS ${KSG_LANGUAGES_FILE} ksg_language_lines ENCODING UTF-8)
foreach(line IN LISTS ksg_language_lines)
    if(line MATCHES "^[ \t]*(#|$)")
        continue()
    endif()
    # The name is the rest of the line, and may have blanks; it becomes a C++ string, so
    # it has no quotes or backslashes.
    if(NOT line MATCHES
       "^([A-Z][A-Z])[ \t]+([a-z][a-z_A-Z]*|-)[ \t]+([a-z][a-z_]*)[ \t]+([A-Za-z]+|-)[ \t]+([^ \t\"\\\\][^\"\\\\]*)$")
        message(FATAL_ERROR "${KSG_LANGUAGES_FILE}: not \"code qt flag desktop name\": ${line}")
    endif()
    set(code ${CMAKE_MATCH_1})
    set(qt ${CMAKE_MATCH_2})
    set(flag ${CMAKE_MATCH_3})
    set(desktop ${CMAKE_MATCH_4})
    string(STRIP "${CMAKE_MATCH_5}" name)
    if(code IN_LIST KSG_LANGUAGE_CODES)
        message(FATAL_ERROR "${KSG_LANGUAGES_FILE}: ${code} is listed twice")
    endif()
    if(NOT EXISTS ${ksg_source_root}/lang/${code}.txt)
        message(FATAL_ERROR "${KSG_LANGUAGES_FILE}: ${code} has no lang/${code}.txt")
    endif()
    if(NOT EXISTS ${ksg_source_root}/ui/resources/flags/${flag}.svg)
        message(FATAL_ERROR "${KSG_LANGUAGES_FILE}: ${code} has no ui/resources/flags/${flag}.svg")
    endif()
    list(APPEND KSG_LANGUAGE_CODES ${code})
    list(APPEND KSG_LANGUAGE_QT_LOCALES ${qt})
    list(APPEND KSG_LANGUAGE_FLAGS ${flag})
    list(APPEND KSG_LANGUAGE_DESKTOPS ${desktop})
    list(APPEND KSG_LANGUAGE_NAMES "${name}")
endforeach()
if(NOT KSG_LANGUAGE_CODES)
    message(FATAL_ERROR "${KSG_LANGUAGES_FILE} lists no language")
endif()
