# Shared by the Windows scripts: where the cross-built Qt lives and how to tell it is complete.
source "$ROOT/scripts/common.sh"

QT_WIN_CACHE="${KSG_WINDOWS_QT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrava-subtitles/qt6-windows}"
QT_WIN_PREFIX="$QT_WIN_CACHE/prefix"
# Raised whenever the configure flags of scripts/windows-qt change.
QT_WIN_CONFIG_REVISION=1

# What the cache was built from: Debian's Qt version (the host tools must match it), the
# patches, the toolchain file and the configure revision.
qt_cache_stamp() {
    local version
    version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || echo unknown)
    echo "qt6-base $version"
    echo "config $QT_WIN_CONFIG_REVISION"
    cat "$ROOT"/scripts/windows/patches/*.patch "$ROOT/scripts/windows/mingw64-posix.cmake" |
        sha256sum | cut -d' ' -f1
}

qt_cache_complete() {
    [ -f "$QT_WIN_CACHE/complete" ] &&
        [ -f "$QT_WIN_PREFIX/lib/cmake/Qt6/Qt6Config.cmake" ] &&
        [ "$(cat "$QT_WIN_CACHE/complete")" = "$(qt_cache_stamp)" ]
}

# Where the DLLs of a Windows program are found: Qt, the compiler's runtime, the system's
# mingw libraries.
WINDOWS_DLL_DIRS=("$QT_WIN_PREFIX/bin" /usr/lib/gcc/x86_64-w64-mingw32/12-posix
    /usr/x86_64-w64-mingw32/lib)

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
