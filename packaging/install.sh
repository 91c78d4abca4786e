#!/usr/bin/env bash
# Installs The Tarnwick Overlay @VERSION@ for you alone: no root, no network,
# nothing written outside your home folder.
#
#   ./install.sh              install, or update an older install in place
#   ./install.sh --uninstall  remove every file the install put there
#
# Where the files go (the XDG layout, so menus and Steam's "Add a Non-Steam
# Game" find the entry):
#   ~/.local/bin/the-tarnwick-overlay         the program
#   ~/.local/lib/the-tarnwick-overlay/        its libraries, this script and
#                                             the list of installed files
#   ~/.local/share/applications, icons/hicolor, man/man1, metainfo
#                                             (under $XDG_DATA_HOME when set)
# Your link to the service and your settings ("The Tarnwick/Overlay" in the
# data folder) are not part of the install: updates and --uninstall keep them.
# Started as "sh install.sh": bash reads it instead.
if [ -z "${BASH_VERSION:-}" ]; then exec bash "$0" "$@"; fi
set -euo pipefail

name=the-tarnwick-overlay
version="@VERSION@"
metainfo=example.tarnwick.overlay.metainfo.xml
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

die() {
  echo "install.sh: $*" >&2
  exit 1
}

case "${HOME:-}" in
  /?*) ;;
  *) die "HOME must be an absolute path other than /" ;;
esac
home="${HOME%/}"
data="$home/.local/share"
case "${XDG_DATA_HOME:-}" in
  "$home"/?*) data="${XDG_DATA_HOME%/}" ;;
  /*) echo "install.sh: XDG_DATA_HOME is outside your home folder; using $data" >&2 ;;
esac
bin_dir="$home/.local/bin"
lib_dir="$home/.local/lib/$name"
manifest="$lib_dir/installed-files"
command_path="$bin_dir/$name"

# One argument of a desktop entry's Exec line, quoted where the format asks,
# then escaped as a string value.
desktop_exec_argument() {
  local arg="${1//%/%%}"
  if [[ "$arg" == *[[:space:]\"\'\\\>\<~\|\&\;\$\*\?#\(\)\`]* ]]; then
    arg="${arg//\\/\\\\}"
    arg="${arg//\"/\\\"}"
    arg="${arg//\`/\\\`}"
    arg="${arg//\$/\\\$}"
    arg="\"$arg\""
  fi
  printf '%s' "${arg//\\/\\\\}"
}

# Lines of the manifest: "f PATH" for an installed file, "d PATH" for a
# folder the install created (removed again when it is empty).
installed_files=()
created_dirs=()
old_files=()
if [ -f "$manifest" ]; then
  while IFS= read -r line; do
    case "$line" in
      "f "*) old_files+=("${line#f }") ;;
      "d "*) created_dirs+=("${line#d }") ;;
    esac
  done <"$manifest"
fi

# make_dirs DIR: creates DIR and its missing parents, noting each one made.
make_dirs() {
  local dir="$1" missing=()
  while [ ! -d "$dir" ]; do
    missing=("$dir" "${missing[@]}")
    dir=$(dirname "$dir")
  done
  for dir in "${missing[@]}"; do
    mkdir "$dir"
    created_dirs+=("$dir")
  done
}

# put SOURCE DEST MODE: a new file beside DEST, renamed over it, so a running
# overlay keeps its old file and the next start takes the new one.
put() {
  local source="$1" dest="$2" mode="$3"
  make_dirs "$(dirname "$dest")"
  cp "$source" "$dest.new.$$"
  chmod "$mode" "$dest.new.$$"
  mv -f "$dest.new.$$" "$dest"
  installed_files+=("$dest")
}

write_manifest() {
  local path
  {
    for path in "${installed_files[@]}"; do printf 'f %s\n' "$path"; done
    for path in "${created_dirs[@]}"; do printf 'd %s\n' "$path"; done
  } >"$manifest.new.$$"
  mv -f "$manifest.new.$$" "$manifest"
}

install_all() {
  [ -f "$here/$name" ] && [ -d "$here/lib" ] ||
    die "run install.sh from the unpacked download (the folder with $name and lib/)"
  put "$here/$name" "$command_path" 755
  local lib
  for lib in "$here"/lib/*; do put "$lib" "$lib_dir/$(basename "$lib")" 644; done
  put "$here/install.sh" "$lib_dir/install.sh" 755
  # The menu entry starts the command by its full path: ~/.local/bin is not
  # on every desktop session's PATH.
  local entry_text="" line
  while IFS= read -r line; do
    if [ "$line" = "Exec=$name" ]; then
      line="Exec=$(desktop_exec_argument "$command_path")"$'\n'"TryExec=${command_path//\\/\\\\}"
    fi
    entry_text+="$line"$'\n'
  done <"$here/$name.desktop"
  make_dirs "$lib_dir"
  printf '%s' "$entry_text" >"$lib_dir/$name.desktop.new.$$"
  put "$lib_dir/$name.desktop.new.$$" "$data/applications/$name.desktop" 644
  rm -f "$lib_dir/$name.desktop.new.$$"
  put "$here/$name.svg" "$data/icons/hicolor/scalable/apps/$name.svg" 644
  put "$here/$name.1" "$data/man/man1/$name.1" 644
  put "$here/$metainfo" "$data/metainfo/$metainfo" 644
  write_manifest

  # What an older version installed and this one does not.
  local old path kept
  for old in "${old_files[@]}"; do
    kept=0
    for path in "${installed_files[@]}"; do [ "$path" = "$old" ] && kept=1 && break; done
    if [ "$kept" -eq 0 ] && [ -f "$old" ]; then rm -f "$old"; fi
  done

  echo "The Tarnwick Overlay $version is installed: $command_path"
  case ":${PATH:-}:" in
    *":$bin_dir:"*) ;;
    *) echo "($bin_dir is not on your PATH: start it from the menu or by its full path)" ;;
  esac
  echo "Remove it again with: $lib_dir/install.sh --uninstall"
}

uninstall_all() {
  [ -f "$manifest" ] || die "nothing to remove: no install found in $lib_dir"
  # The watcher's login entry, when it starts this install's command: without
  # the program it would start nothing.
  local config="$home/.config"
  case "${XDG_CONFIG_HOME:-}" in /*) config="${XDG_CONFIG_HOME%/}" ;; esac
  local entry="$config/autostart/$name.desktop"
  if [ -f "$entry" ] && grep -qxF "TryExec=${command_path//\\/\\\\}" "$entry"; then
    rm -f "$entry"
    echo "removed the login entry $entry"
  fi
  local path count=0
  for path in "${old_files[@]}"; do
    if [ -f "$path" ] || [ -L "$path" ]; then
      rm -f "$path"
      count=$((count + 1))
    fi
  done
  rm -f "$manifest"
  # Newest first: a folder's subfolders go before it; a folder that now
  # holds something else stays.
  local i
  for ((i = ${#created_dirs[@]} - 1; i >= 0; i--)); do
    rmdir "${created_dirs[$i]}" 2>/dev/null || true
  done
  echo "The Tarnwick Overlay is removed ($count files). Your link and settings" \
    "(\"The Tarnwick/Overlay\" in your data folder) are kept."
}

case "${1:-}" in
  "") install_all ;;
  --uninstall) uninstall_all ;;
  -h | --help) sed -n '2,6p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' ;;
  *) die "unknown argument: $1 (install.sh [--uninstall])" ;;
esac
