#!/usr/bin/env bash
# maintainer_scripts.sh <packaging folder>
# The package's postinst applies the udev rule to a panel plugged in before the install: where
# udev runs it reloads the rules and triggers the hidraw devices; in a chroot, where udev does
# not answer or is not installed at all, it does nothing, and nothing it calls fails the install.
# udevadm and ischroot are stand-ins on PATH that note their calls.
set -euo pipefail
postinst=$(cd "$1" && pwd)/postinst

work=$(mktemp -d "${TMPDIR:-/tmp}/kx-postinst.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0

# $1 name, $2 "chroot" or "host", $3 udevadm: "absent", "running", "stopped" or "failing",
# $4 the postinst's argument, $5 the calls expected (one per line).
check() {
    local name=$1 where=$2 udev=$3 argument=$4 expected=$5
    local stubs=$work/$name
    mkdir -p "$stubs"
    : >"$stubs/calls"
    printf '#!/bin/sh\nexit %d\n' "$([ "$where" = chroot ] && echo 0 || echo 1)" >"$stubs/ischroot"
    if [ "$udev" != absent ]; then
        cat >"$stubs/udevadm" <<STUB
#!/bin/sh
echo "udevadm \$*" >>"$stubs/calls"
case "\$*" in
*--ping*) [ "$udev" != stopped ] ;;
trigger*) [ "$udev" != failing ] ;;
esac
STUB
    fi
    chmod +x "$stubs"/*
    local status=0
    # Only the stand-ins are on PATH: what the script calls besides them is built into sh.
    env -i PATH="$stubs" /bin/sh "$postinst" "$argument" >"$stubs/out" 2>&1 || status=$?
    if [ $status -ne 0 ]; then
        echo "maintainer_scripts: $name: postinst $argument exited with $status:" >&2
        cat "$stubs/out" >&2
        failed=1
    elif [ "$(cat "$stubs/calls")" != "$expected" ]; then
        echo "maintainer_scripts: $name: calls differ; expected:" >&2
        echo "${expected:-(none)}" >&2
        echo "called:" >&2
        cat "$stubs/calls" >&2
        failed=1
    fi
}

applied='udevadm control --ping --timeout=5
udevadm control --reload-rules --timeout=10
udevadm trigger --subsystem-match=hidraw --action=change'

check udev-running host running configure "$applied"
check trigger-fails host failing configure "$applied"
check udev-stopped host stopped configure 'udevadm control --ping --timeout=5'
check no-udev host absent configure ''
check chroot chroot running configure ''
check abort-upgrade host running abort-upgrade ''

[ $failed -eq 0 ] || exit 1
echo "maintainer_scripts: the postinst applies the udev rule only where udev runs"
