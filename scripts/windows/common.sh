# Shared by the Windows scripts: where the cross-built Qt lives and how to tell it is complete.
source "$ROOT/scripts/common.sh"

QT_WIN_CACHE="${KSG_WINDOWS_QT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrava-subtitles/qt6-windows}"
QT_WIN_PREFIX="$QT_WIN_CACHE/prefix"
# Raised whenever the configure flags of scripts/windows-qt change.
QT_WIN_CONFIG_REVISION=1

# What the cache was built from: Debian's Qt version (the host tools must match it), the
# qtbase patches, the toolchain file and the configure revision.
qt_cache_stamp() {
    local version
    version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || echo unknown)
    echo "qt6-base $version"
    echo "config $QT_WIN_CONFIG_REVISION"
    cat "$ROOT"/scripts/windows/patches/qtbase-*.patch "$ROOT/scripts/windows/mingw64-posix.cmake" |
        sha256sum | cut -d' ' -f1
}

qt_cache_complete() {
    [ -f "$QT_WIN_CACHE/complete" ] &&
        [ -f "$QT_WIN_PREFIX/lib/cmake/Qt6/Qt6Config.cmake" ] &&
        [ "$(cat "$QT_WIN_CACHE/complete")" = "$(qt_cache_stamp)" ]
}

# The speech engine's libraries for Windows (scripts/windows-engine): FFmpeg, sphinxbase and
# pocketsphinx from Debian's source packages, static.
ENGINE_WIN_CACHE="${KSG_WINDOWS_ENGINE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrava-subtitles/engine-windows}"
ENGINE_WIN_PREFIX="$ENGINE_WIN_CACHE/prefix"
# Raised whenever scripts/windows-engine builds differently.
ENGINE_WIN_CONFIG_REVISION=1

# What FFmpeg reads for the program: the containers and audio decoders of every media type
# it accepts (core/base/mediatypes.h), with their parsers and the file protocol; nothing
# that needs an outside library. The engine's FFmpeg is this alone; playback adds video.
FFMPEG_WIN_DEMUXERS=mov,matroska,avi,mpegps,mpegts,asf,flv,ogg,mxf,dv,mp3,wav,w64,flac,aac,ac3,eac3,dts,aiff,amr,amrnb,amrwb,wv,ape,caf,au,tta
FFMPEG_WIN_AUDIO_DECODERS="aac,aac_fixed,aac_latm,mp1,mp1float,mp2,mp2float,mp3,mp3float,mp3adu,mp3adufloat,mp3on4,mp3on4float,opus,vorbis,flac,alac,ac3,ac3_fixed,eac3,dca,truehd,mlp,wmav1,wmav2,wmapro,wmalossless,wmavoice,amrnb,amrwb,wavpack,ape,tta,gsm,gsm_ms,dvaudio,qdm2,qdmc,s302m,pcm_*,adpcm_*"
FFMPEG_WIN_AUDIO_PARSERS=aac,aac_latm,ac3,dca,flac,mlp,mpegaudio,opus,vorbis,gsm,amr
ffmpeg_win_configure() {
    local src=$1 prefix=$2
    shift 2
    (cd "$src" && ./configure --prefix="$prefix" --target-os=mingw32 --arch=x86_64 \
        --cross-prefix=x86_64-w64-mingw32- --cc=x86_64-w64-mingw32-gcc-posix \
        --disable-autodetect --disable-everything --disable-programs --disable-doc \
        --disable-debug --disable-network --disable-avdevice --disable-avfilter \
        --disable-postproc --enable-avformat --enable-avcodec --enable-swresample \
        --enable-protocol=file --enable-demuxer="$FFMPEG_WIN_DEMUXERS" \
        --enable-decoder="$FFMPEG_WIN_AUDIO_DECODERS" --enable-parser="$FFMPEG_WIN_AUDIO_PARSERS" \
        "$@" >&2)
}

# The version of a Debian source package as apt would fetch it.
source_version() {
    apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -1
}

engine_cache_stamp() {
    local p
    for p in ffmpeg sphinxbase pocketsphinx; do
        echo "$p $(source_version "$p")"
    done
    echo "config $ENGINE_WIN_CONFIG_REVISION"
    cat "$ROOT/scripts/windows-engine" "$ROOT/scripts/windows/speechlibs/CMakeLists.txt" \
        "$ROOT/scripts/windows/mingw64-posix.cmake" | sha256sum | cut -d' ' -f1
    echo "$FFMPEG_WIN_DEMUXERS $FFMPEG_WIN_AUDIO_DECODERS $FFMPEG_WIN_AUDIO_PARSERS" |
        sha256sum | cut -d' ' -f1
}

engine_cache_complete() {
    [ -f "$ENGINE_WIN_CACHE/complete" ] &&
        [ -f "$ENGINE_WIN_PREFIX/lib/pkgconfig/pocketsphinx.pc" ] &&
        [ -f "$ENGINE_WIN_PREFIX/lib/pkgconfig/libavformat.pc" ] &&
        [ "$(cat "$ENGINE_WIN_CACHE/complete")" = "$(engine_cache_stamp)" ]
}

# apt-get source needs a deb-src entry for the suite the binary packages come from.
ensure_deb_src() {
    apt-get source --print-uris "$1" >/dev/null 2>&1 && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "apt-get source needs a deb-src entry; run this script as root once." >&2
        exit 1
    fi
    echo "Adding a deb-src entry for Debian's sources" >&2
    cat >/etc/apt/sources.list.d/kestrava-deb-src.sources <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    apt-get update -qq
}

# Fetches a Debian source package into DIR/NAME, with Debian's patches applied.
fetch_source() {
    local package=$1 dir=$2 name=$3
    mkdir -p "$dir"
    (cd "$dir" && apt-get source -qq --download-only "$package" >&2 &&
        dpkg-source --no-check -x ./"${package}"_*.dsc "$name" >&2)
}

# Paths between the two sides under Wine: a Linux path as Windows programs see it (the root is
# drive Z:), and a path on the prefix's drive C: as the Linux path it stands for.
winpath() { printf 'Z:%s' "$(realpath -m "$1" | tr / '\\')"; }
unixpath() {
    local p=${1//\\//}
    printf '%s/drive_c%s' "$WINEPREFIX" "${p#[Cc]:}"
}

# Where the DLLs of a Windows program are found: Qt, the compiler's runtime, the system's
# mingw libraries.
WINDOWS_DLL_DIRS=("$QT_WIN_PREFIX/bin" /usr/lib/gcc/x86_64-w64-mingw32/12-posix
    /usr/x86_64-w64-mingw32/lib)

# Qt Multimedia for Windows with its FFmpeg back end (scripts/windows-multimedia), in a cache
# of its own beside Qt's: FFmpeg's DLLs in ffmpeg/, Qt Multimedia in prefix/, which the
# program's build adds to Qt's (QT_ADDITIONAL_PACKAGES_PREFIX_PATH).
MEDIA_WIN_CACHE="${KSG_WINDOWS_MULTIMEDIA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrava-subtitles/qt6-multimedia-windows}"
MEDIA_WIN_PREFIX="$MEDIA_WIN_CACHE/prefix"
MEDIA_WIN_FFMPEG="$MEDIA_WIN_CACHE/ffmpeg"
# Raised whenever scripts/windows-multimedia builds differently.
MEDIA_WIN_CONFIG_REVISION=1
# What playback adds to the engine's FFmpeg (the lists above): the video decoders of the files
# people have, with their parsers. H.264, HEVC, MPEG-4 part 2 (with Microsoft's MPEG-4 and
# H.263), MPEG-1 and 2, VP8, VP9, Theora, Motion JPEG, WMV 1 to 3 and VC-1, Flash video,
# ProRes, DV. Not AV1: FFmpeg 5.1 decodes it only with an outside library or on a GPU.
FFMPEG_WIN_VIDEO_DECODERS=h264,hevc,mpeg4,msmpeg4v1,msmpeg4v2,msmpeg4v3,h263,h263i,h263p,mpeg1video,mpeg2video,vp8,vp9,vp3,theora,mjpeg,mjpegb,wmv1,wmv2,wmv3,wmv3image,vc1,vc1image,flv,prores,dvvideo
FFMPEG_WIN_VIDEO_PARSERS=h264,hevc,mpeg4video,mpegvideo,h263,vc1,vp3,vp8,vp9,mjpeg
WINDOWS_DLL_DIRS+=("$MEDIA_WIN_PREFIX/bin" "$MEDIA_WIN_FFMPEG/bin")

# What that cache was built from: the Qt build it was made against (a Qt built anew makes it
# anew), Debian's sources and shader compiler, the script, its patches, FFmpeg's configuration.
media_cache_stamp() {
    local qt_built
    qt_built=$(stat -c %Y "$QT_WIN_CACHE/complete" 2>/dev/null || echo never)
    echo "qt $qt_built $(qt_cache_stamp | sha256sum | cut -d' ' -f1)"
    echo "qt6-multimedia $(source_version qt6-multimedia)"
    echo "ffmpeg $(source_version ffmpeg)"
    echo "qsb $(dpkg-query -W -f='${Version}' qt6-shadertools-dev 2>/dev/null || echo none)"
    echo "config $MEDIA_WIN_CONFIG_REVISION"
    {
        cat "$ROOT/scripts/windows-multimedia" "$ROOT"/scripts/windows/patches/qtmultimedia-*.patch
        declare -f ffmpeg_win_configure
        echo "$FFMPEG_WIN_DEMUXERS $FFMPEG_WIN_AUDIO_DECODERS $FFMPEG_WIN_AUDIO_PARSERS"
        echo "$FFMPEG_WIN_VIDEO_DECODERS $FFMPEG_WIN_VIDEO_PARSERS"
    } | sha256sum | cut -d' ' -f1
}

media_cache_complete() {
    [ -f "$MEDIA_WIN_CACHE/complete" ] &&
        [ -f "$MEDIA_WIN_PREFIX/lib/cmake/Qt6MultimediaWidgets/Qt6MultimediaWidgetsConfig.cmake" ] &&
        [ -f "$MEDIA_WIN_PREFIX/plugins/multimedia/ffmpegmediaplugin.dll" ] &&
        [ "$(cat "$MEDIA_WIN_CACHE/complete")" = "$(media_cache_stamp)" ]
}

# Copies into DIR every DLL that the programs and plugins in DIR load, recursively, from the
# folders above; Windows' own DLLs are not among them and stay behind.
windows_deploy_dlls() {
    local dir=$1 changed=1 file dll src d
    while [ $changed -eq 1 ]; do
        changed=0
        while IFS= read -r file; do
            while IFS= read -r dll; do
                [ -e "$dir/$dll" ] && continue
                src=""
                for d in "${WINDOWS_DLL_DIRS[@]}"; do
                    if [ -f "$d/$dll" ]; then
                        src="$d/$dll"
                        break
                    fi
                done
                if [ -n "$src" ]; then
                    cp "$src" "$dir/"
                    changed=1
                fi
            done < <(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/.*DLL Name: //p')
        done < <(find "$dir" -maxdepth 2 \( -name '*.exe' -o -name '*.com' -o -name '*.dll' \))
    done
}

# The built-in engine in the Windows folder: bin\whisper-faster.exe with, in bin\model\, the
# files of Debian's English model that the engine reads (laid out as in
# /usr/share/pocketsphinx/model/en-us, where engine/model.cpp looks for them: the phone
# model is read by the language check) and the word list that gives names their capitals,
# and in bin\licenses\ the licences of what the engine is made of.
ENGINE_MODEL_SOURCE=/usr/share/pocketsphinx/model/en-us
ENGINE_MODEL_FILES=(en-us.lm.bin en-us-phone.lm.bin cmudict-en-us.dict
    en-us/feat.params en-us/mdef en-us/means en-us/noisedict en-us/sendump
    en-us/transition_matrices en-us/variances)
ENGINE_WORD_LIST=/usr/share/dict/american-english
# Debian packages whose copyright files go with the engine: FFmpeg, sphinxbase, pocketsphinx
# (all three linked in), the model, the word list, and mingw-w64's runtime (linked in too).
ENGINE_LICENSE_PACKAGES=(libavcodec-dev libsphinxbase-dev libpocketsphinx-dev
    pocketsphinx-en-us wamerican mingw-w64-x86-64-dev)

#   windows_deploy_engine ENGINE_EXE BIN_DIR
windows_deploy_engine() {
    local exe=$1 bin=$2 f p
    ensure_packages "${ENGINE_LICENSE_PACKAGES[@]}"
    mkdir -p "$bin/model/en-us" "$bin/licenses"
    cp "$exe" "$bin/whisper-faster.exe"
    x86_64-w64-mingw32-strip --strip-all "$bin/whisper-faster.exe"
    for f in "${ENGINE_MODEL_FILES[@]}"; do
        cp "$ENGINE_MODEL_SOURCE/$f" "$bin/model/$f"
    done
    cp "$ENGINE_WORD_LIST" "$bin/model/american-english"
    cp "$ENGINE_WIN_PREFIX"/licenses/* "$bin/licenses/"
    for p in "${ENGINE_LICENSE_PACKAGES[@]}"; do
        cp "/usr/share/doc/$p/copyright" "$bin/licenses/debian-copyright-$p.txt"
    done
    cat >"$bin/licenses/README.txt" <<NOTE
whisper-faster.exe, the speech engine of Kestrava Subtitles Generator, is one program
with these libraries linked in, built from Debian's source packages:

$(sed 's/^/  /' "$ENGINE_WIN_PREFIX/licenses/SOURCES.txt")
  mingw-w64 runtime and GCC's C++ runtime (Debian's mingw-w64 cross compilers)

FFmpeg is under the GNU Lesser General Public License 2.1 (FFmpeg-LGPL-2.1.txt). It is
linked in statically: to use another FFmpeg, relink the engine. FFmpeg's source is
Debian's source package named above, configured as scripts/windows-engine and
scripts/windows/common.sh of the program's source say; the engine's object files are
built from that source with scripts/windows-build.
sphinxbase and pocketsphinx are under a BSD-style licence (sphinxbase.txt,
pocketsphinx.txt). The files of model\ are Debian's pocketsphinx-en-us (the CMU Sphinx
US English model) and model\american-english Debian's wamerican word list. The
debian-copyright-*.txt files are Debian's copyright statements of the packages named.
NOTE
    # Text files a Windows user opens in Notepad.
    sed -i 's/$/\r/' "$bin/licenses/README.txt"
}

# The media the Windows checks transcribe, made in DIR: the repository's sample and espeak-ng
# speech packed as the engine's tests pack it, in an MKV and a WebM; the speech itself stays
# as DIR/speech.wav and its text, a line a sentence, as DIR/speech.txt. Prints the media's
# names, one a line. Needs espeak-ng and ffmpeg.
make_check_media() {
    local dir=$1
    mkdir -p "$dir"
    cp "$ROOT/samples/speech-sample.mp3" "$dir/speech sample.mp3"
    local sentences=("The weather is nice today and we are going to the park."
        "I would like a cup of coffee with milk please."
        "She opened the door and walked into the kitchen."
        "My brother lives in a small house near the river.")
    espeak-ng -m -v en-us+klatt -w "$dir/speech.wav" \
        "<speak>${sentences[0]} <break time=\"1200ms\"/> ${sentences[*]:1}</speak>"
    local video=(-f lavfi -i testsrc=size=160x120:rate=10 -i "$dir/speech.wav" -map 0:v -map 1:a
        -shortest)
    ffmpeg -v error -y "${video[@]}" -c:v mpeg4 -c:a libvorbis "$dir/talk 日本.mkv"
    ffmpeg -v error -y "${video[@]}" -c:v libvpx -deadline realtime -c:a libopus "$dir/talk é.webm"
    printf '%s\n' "${sentences[@]}" >"$dir/speech.txt"
    printf '%s\n' "speech sample.mp3" "talk 日本.mkv" "talk é.webm"
}
