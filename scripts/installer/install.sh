#!/bin/sh
# The set-up of Zorvane's installer, run by the self-extracting archive from the folder it
# unpacked into. Parameters, as the update centre and people give them:
#
#   /SILENT      no questions and no messages but errors
#   /DIR=FOLDER  install into FOLDER (default: zorvane in the user's data folder,
#                ~/.local/share/zorvane)
#   /NOSTART     do not start the program afterwards
#
# The programs are replaced by renaming, so a copy that still runs keeps its file. The
# desktop's menu gets an entry, and the new program starts with "/installed", which
# removes the installer that an update left in its folder.
set -eu
# The archive unpacks with a private umask; the program's files are the usual kind. The
# program makes its settings file readable by its owner only.
umask 022

silent=0
start=1
data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
dir="$data_home/zorvane"
for arg in "$@"; do
  case "$arg" in
    /SILENT) silent=1 ;;
    /DIR=*) dir="${arg#/DIR=}" ;;
    /NOSTART) start=0 ;;
    *) echo "Unknown parameter: $arg" >&2; exit 2 ;;
  esac
done
version="$(cat VERSION)"

say() {
  [ "$silent" = 1 ] || echo "$@"
}

if [ "$silent" = 0 ] && [ -t 0 ]; then
  printf 'Install Zorvane %s into [%s]: ' "$version" "$dir"
  read -r answer || answer=""
  [ -z "$answer" ] || dir="$answer"
fi
case "$dir" in
  /*) ;;
  *) echo "The folder must be an absolute path: $dir" >&2; exit 2 ;;
esac

say "Installing Zorvane $version into $dir"
mkdir -p "$dir"
for file in zorvane zorvane-cli zorvane.png; do
  cp "$file" "$dir/.$file.new"
  mv -f "$dir/.$file.new" "$dir/$file"
done

# The menu entry. Exec quotes the path as desktop entries require.
apps="$data_home/applications"
mkdir -p "$apps"
quoted="$(printf '%s' "$dir/zorvane" | sed 's/[\\"`$]/\\&/g')"
cat >"$apps/.zorvane.desktop.new" <<ENTRY
[Desktop Entry]
Type=Application
Version=1.0
Name=Zorvane
GenericName=File sending
Comment=Send files of any size to anyone by e-mail address
Exec="$quoted"
Icon=$dir/zorvane.png
Terminal=false
Categories=Network;FileTransfer;
ENTRY
mv -f "$apps/.zorvane.desktop.new" "$apps/zorvane.desktop"
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database -q "$apps" 2>/dev/null || true
fi
say "Added Zorvane to the menu: $apps/zorvane.desktop"

if [ "$start" = 1 ]; then
  cd "$dir"
  # Detached from the installer, which ends now.
  setsid "$dir/zorvane" /installed </dev/null >/dev/null 2>&1 &
  say "Started $dir/zorvane"
fi
