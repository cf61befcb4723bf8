#!/usr/bin/env bash
# A guest's kernel and initramfs, made once per kernel version and kept in
# the cache like the Windows toolkit:
#   guest_image.sh                      the PC guest's (amd64)
#   guest_image.sh arm64 <busybox>      the ARM guest's, its first process
#                                       the arm64 busybox given
#   guest_image.sh raspi <busybox> <root>  the Raspberry Pi 3 guest's: the
#                                       arm64 kernel with the SD card's
#                                       drivers, the Pi 3's device tree, and
#                                       <root> as an SD card image
# Each prints the folder that holds vmlinuz and initrd.img (and for the Pi
# bcm2837-rpi-3-b.dtb and sd.img).
# The kernel is Debian's own, downloaded as a package and unpacked, never
# installed. The initramfs is busybox and the modules the guest needs: the
# 9p root over virtio, the USB host controller and the USB serial drivers,
# and on ARM the virtio console (the UART drivers, 8250 and PL011, are built
# into Debian's kernels, and so is whatever else of these a kernel has
# built in). Its /init mounts the root read-only and hands over to the
# script that the kernel's command line names.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
arch=${1:-amd64}
busybox=${2:-/bin/busybox}
card_root=${3:-}
modules_wanted=(virtio_pci 9pnet_virtio 9p xhci_pci usbserial ftdi_sio cdc_acm)
case $arch in
arm64) modules_wanted+=(virtio_console) ;;
# The Pi's SD host (bcm2835) and its SDHCI, whichever the card is wired to,
# and ext4 with the checksum it may ask for.
raspi) modules_wanted=(bcm2835 sdhci_iproc ext4 crc32c_generic) ;;
esac
kernel_arch=$arch
[ "$arch" != raspi ] || kernel_arch=arm64

version=$(apt-cache depends "linux-image-$kernel_arch:$kernel_arch" 2>/dev/null |
    sed -n "s/^ *Depends: linux-image-\([0-9][^ :]*-$kernel_arch\)\(:$kernel_arch\)\?\$/\1/p" | head -n 1)
[ -n "$version" ] || { echo "guest_image: no linux-image-$kernel_arch in the package lists" >&2; exit 1; }
recipe=$( (cat "$0" "$here/guest_init" "$busybox"; echo "$card_root") | sha256sum | cut -c1-12)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/tessal
image=$cache/vm-$version-$recipe
[ "$arch" != raspi ] || image=$cache/vm-raspi-$version-$recipe
if [ -f "$image/initrd.img" ] && [ -f "$image/vmlinuz" ]; then
    echo "$image"
    exit 0
fi

mkdir -p "$cache"
build=$(mktemp -d "$cache/.vm-build.XXXXXX")
trap 'rm -rf "$build"' EXIT
(cd "$build" && apt-get download -q "linux-image-$version:$kernel_arch" >/dev/null 2>&1) ||
    { echo "guest_image: cannot download linux-image-$version" >&2; exit 1; }
dpkg-deb -x "$build"/linux-image-"$version"_*.deb "$build/kernel"
# Debian 13's kernels keep their modules under usr/lib, where /lib points
# on an installed system; depmod -b looks under lib. (They are compressed
# there too: below.)
if [ ! -e "$build/kernel/lib" ] && [ -d "$build/kernel/usr/lib/modules" ]; then
    ln -s usr/lib "$build/kernel/lib"
fi
modules=$build/kernel/lib/modules/$version
# The package leaves the module index to its installation. (depmod is in
# /sbin, which a plain user's PATH lacks.)
PATH=$PATH:/usr/sbin:/sbin depmod -b "$build/kernel" "$version"

# Each module after the ones it needs, as modules.dep lists them.
declare -A placed=()
order=()
place() {
    local path=$1 dep
    [ -z "${placed[$path]:-}" ] || return 0
    placed[$path]=1
    for dep in $(sed -n "s|^$path: *||p" "$modules/modules.dep"); do place "$dep"; done
    order+=("$path")
}
module_path() {  # module_path <name> <modules.dep or modules.builtin>
    awk -F: -v n="$1" '{ m = $1; sub(/.*\//, "", m); sub(/\.ko(\.xz)?$/, "", m); gsub(/-/, "_", m);
        if (m == n) { print $1; exit } }' "$2"
}
for name in "${modules_wanted[@]}"; do
    path=$(module_path "$name" "$modules/modules.dep")
    if [ -z "$path" ]; then
        # Built into the kernel (Debian 13's has virtio_pci so), or missing.
        [ -n "$(module_path "$name" "$modules/modules.builtin")" ] ||
            { echo "guest_image: no module $name in $version" >&2; exit 1; }
        continue
    fi
    place "$path"
done

root=$build/initramfs
mkdir -p "$root"/{bin,dev,proc,sys,newroot,modules}
cp "$busybox" "$root/bin/busybox"
# Debian 13's modules are compressed, which busybox's insmod does not read.
for path in "${order[@]}"; do
    module=$(basename "$path")
    case $module in
    *.ko.xz) module=${module%.xz}; xz -dc "$modules/$path" >"$root/modules/$module" ;;
    *) cp "$modules/$path" "$root/modules/" ;;
    esac
    echo "$module" >>"$root/modules/order"
done
cp "$here/guest_init" "$root/init"
chmod 755 "$root/init"
(cd "$root" && find . -print0 | sort -z | cpio --null -o -H newc --quiet) | gzip -9n >"$build/initrd.img"
cp "$build/kernel/boot/vmlinuz-$version" "$build/vmlinuz"

mkdir "$build/image"
mv "$build/initrd.img" "$build/vmlinuz" "$build/image/"
if [ "$arch" = raspi ]; then
    # The Pi 3's device tree as Debian ships it, but for the Bluetooth chip
    # on the PL011: the kernel would give that UART to its Bluetooth driver
    # (no tty at all), where Raspberry Pi OS attaches Bluetooth to the tty
    # from user space. The alias that names the chip stays, as the Pi's own
    # device tree has it: it tells which UART is Bluetooth's.
    dtb=$build/image/bcm2837-rpi-3-b.dtb
    cp "$(find "$build/kernel" -path '*/broadcom/bcm2837-rpi-3-b.dtb' | head -n 1)" "$dtb"
    fdtput -r "$dtb" /soc/serial@7e201000/bluetooth
    fdtput -t s "$dtb" /aliases bluetooth /soc/serial@7e201000/bluetooth
    # The card: qemu takes only a size that is a power of two.
    truncate -s 2G "$build/image/sd.img"
    PATH=$PATH:/usr/sbin:/sbin mke2fs -q -t ext4 -O ^metadata_csum -L root -d "$card_root" "$build/image/sd.img" ||
        { echo "guest_image: no SD card image of $card_root" >&2; exit 1; }
fi
# Whole or not at all: a second run that races this one finds either
# nothing or both files.
mv -T "$build/image" "$image" 2>/dev/null || [ -f "$image/initrd.img" ]
echo "$image"
