# Sourced by what takes a picture of the window (scripts/screenshot, and
# the picture test on Wayland): the fonts and GTK's settings of the
# picture's own, so that the same binary draws the same pixels on any
# machine.
#   picture_settings <folder> <fonts folder>
#       writes <folder>/fonts.conf, a fontconfig file that sees DejaVu only,
#       from <fonts folder>, with its cache in <folder>/cache, and
#       <folder>/config/gtk-3.0/settings.ini: Adwaita, DejaVu Sans 10, 96
#       dpi, no blinking caret and no animation
picture_settings() {
    local work=$1 fonts=$2
    mkdir -p "$work/config/gtk-3.0" "$work/cache"
    cat >"$work/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$fonts</dir>
  <cachedir>$work/cache/fontconfig</cachedir>
  <alias binding="same"><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>serif</family><prefer><family>DejaVu Serif</family></prefer></alias>
  <alias binding="same"><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
  <match target="font">
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="hinting" mode="assign"><bool>true</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintslight</const></edit>
    <edit name="rgba" mode="assign"><const>none</const></edit>
    <edit name="lcdfilter" mode="assign"><const>lcdnone</const></edit>
  </match>
</fontconfig>
EOF
    # No blinking caret and no animation, so that the moment of the picture
    # does not show in it.
    cat >"$work/config/gtk-3.0/settings.ini" <<EOF
[Settings]
gtk-theme-name=Adwaita
gtk-icon-theme-name=Adwaita
gtk-font-name=DejaVu Sans 10
gtk-cursor-blink=false
gtk-enable-animations=false
gtk-xft-antialias=1
gtk-xft-hinting=1
gtk-xft-hintstyle=hintslight
gtk-xft-rgba=none
gtk-xft-dpi=98304
EOF
}
