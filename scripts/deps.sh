# Installs the Debian packages the build needs, only those that are missing.
ks_install_deps() {
    local want=(cmake g++ clang libclang-rt-14-dev lld make libgtest-dev libgmock-dev libbenchmark-dev
                libssl-dev libgcrypt20-dev libsdl2-dev libpng-dev pkg-config
                libfluidsynth-dev timgm6mb-soundfont libfreetype-dev fonts-dejavu-core ccache
                libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
                libsecret-1-dev dbus-daemon gnome-keyring
                xvfb xauth libgl1-mesa-dri libxtst-dev python3 "$@")
    local missing=()
    for p in "${want[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -ne 0 ] && sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
    fi
}
