#!/usr/bin/env bash
# Installs The Tarnwick Overlay @VERSION@ for you alone: no root, no network,
# nothing written outside your home folder.
#
#   ./install.sh              install, or update an older install in place
#   ./install.sh --force      the same, over files of yours in its way (kept as NAME.backup)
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
# A file the install did not write is neither replaced nor removed: the list
# of installed files holds the checksum of each, and a file that no longer
# matches it is yours.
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

# A desktop entry's string value as text: \s, \n, \t, \r and \\ undone.
desktop_value_text() {
  local in="$1" out="" c
  while [ -n "$in" ]; do
    c="${in:0:1}"
    in="${in:1}"
    if [ "$c" = '\' ] && [ -n "$in" ]; then
      case "${in:0:1}" in
        s) c=' ' ;;
        n) c=$'\n' ;;
        t) c=$'\t' ;;
        r) c=$'\r' ;;
        \\) c='\' ;;
        *) c="\\${in:0:1}" ;;
      esac
      in="${in:1}"
    fi
    out+="$c"
  done
  printf '%s' "$out"
}

checksum() {
  local sum
  sum=$(sha256sum <"$1") || return 1
  printf '%s' "${sum%% *}"
}

# Lines of the manifest: "f SHA256 PATH" for an installed file with the
# checksum of what was written, "d PATH" for a folder the install created
# (removed again when it is empty). Earlier installs wrote "f PATH", without
# the checksum.
installed_files=()
created_dirs=()
old_files=()
declare -A old_sums=()   # PATH -> checksum written, empty from a manifest without them
if [ -f "$manifest" ]; then
  while IFS= read -r line; do
    case "$line" in
      "f /"*)
        old_files+=("${line#f }")
        old_sums["${line#f }"]=""
        ;;
      "f "*)
        line="${line#f }"
        [[ "${line%% *}" =~ ^[0-9a-f]{64}$ ]] && [ "${line#* }" != "$line" ] || continue
        old_files+=("${line#* }")
        old_sums["${line#* }"]="${line%% *}"
        ;;
      "d "*) created_dirs+=("${line#d }") ;;
    esac
  done <"$manifest"
fi

# written_before_checksums PATH: whether a file that an earlier install
# listed without its checksum still holds what that install put there. Its
# own folder holds nothing else. Among your files, the command must still be
# the program (not a script of yours), and the menu entry must still start it
# by the full path the install wrote in; the icon, manual page and metainfo
# are not files anything else writes. Anywhere else: not the install's.
written_before_checksums() {
  local path="$1"
  case "$path" in
    "$lib_dir"/*) return 0 ;;
    "$command_path") [ "$(head -c 4 "$path" | tr -d '\000')" = $'\x7fELF' ] ;;
    "$data/applications/$name.desktop") grep -qxF "TryExec=${command_path//\\/\\\\}" "$path" ;;
    "$data/icons/hicolor/scalable/apps/$name.svg" | "$data/man/man1/$name.1" | "$data/metainfo/$metainfo") return 0 ;;
    *) return 1 ;;
  esac
}

# is_installed PATH: whether PATH is a file an earlier install wrote and
# nothing has changed since.
is_installed() {
  local path="$1"
  [ -f "$path" ] && [ ! -L "$path" ] && [ -n "${old_sums[$path]+listed}" ] || return 1
  if [ -n "${old_sums[$path]}" ]; then
    [ "$(checksum "$path")" = "${old_sums[$path]}" ]
  else
    written_before_checksums "$path"
  fi
}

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
  installed_files+=("$(checksum "$dest") $dest")
}

write_manifest() {
  local entry path
  {
    for entry in "${installed_files[@]}"; do printf 'f %s\n' "$entry"; done
    for path in "${created_dirs[@]}"; do printf 'd %s\n' "$path"; done
  } >"$manifest.new.$$"
  mv -f "$manifest.new.$$" "$manifest"
}

# A free name beside PATH for keeping what was there.
backup_name() {
  local backup="$1.backup" i=1
  while [ -e "$backup" ] || [ -L "$backup" ]; do
    backup="$1.backup.$i"
    i=$((i + 1))
  done
  printf '%s' "$backup"
}

work=""
install_all() {
  local force="$1"
  [ -f "$here/$name" ] && [ -d "$here/lib" ] ||
    die "run install.sh from the unpacked download (the folder with $name and lib/)"
  work=$(mktemp -d "${TMPDIR:-/tmp}/$name-install.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  # The menu entry starts the command by its full path: ~/.local/bin is not
  # on every desktop session's PATH.
  local entry_text="" line
  while IFS= read -r line; do
    if [ "$line" = "Exec=$name" ]; then
      line="Exec=$(desktop_exec_argument "$command_path")"$'\n'"TryExec=${command_path//\\/\\\\}"
    fi
    entry_text+="$line"$'\n'
  done <"$here/$name.desktop"
  printf '%s' "$entry_text" >"$work/$name.desktop"

  # What goes where, and with which mode.
  local sources=() dests=() modes=() lib
  sources+=("$here/$name") dests+=("$command_path") modes+=(755)
  for lib in "$here"/lib/*; do
    sources+=("$lib") dests+=("$lib_dir/$(basename "$lib")") modes+=(644)
  done
  sources+=("$here/install.sh") dests+=("$lib_dir/install.sh") modes+=(755)
  sources+=("$work/$name.desktop") dests+=("$data/applications/$name.desktop") modes+=(644)
  sources+=("$here/$name.svg") dests+=("$data/icons/hicolor/scalable/apps/$name.svg") modes+=(644)
  sources+=("$here/$name.1") dests+=("$data/man/man1/$name.1") modes+=(644)
  sources+=("$here/$metainfo") dests+=("$data/metainfo/$metainfo") modes+=(644)

  # A file in the way that no install wrote, or that has changed since, is
  # yours: nothing is written over it unless asked, and then it is kept.
  local i dest theirs=()
  for i in "${!dests[@]}"; do
    dest="${dests[$i]}"
    if [ ! -e "$dest" ] && [ ! -L "$dest" ]; then continue; fi
    if is_installed "$dest"; then continue; fi
    # Already what this install writes: nothing of yours to lose.
    if [ -f "$dest" ] && [ ! -L "$dest" ] &&
      [ "$(checksum "$dest")" = "$(checksum "${sources[$i]}")" ]; then continue; fi
    theirs+=("$dest")
  done
  if [ ${#theirs[@]} -gt 0 ] && [ "$force" -eq 0 ]; then
    for dest in "${theirs[@]}"; do
      echo "install.sh: $dest was not written by this install, or has changed since: move it away and run" \
        "install.sh again, or run \"install.sh --force\" to install over it (yours is kept" \
        "as $(backup_name "$dest"))" >&2
    done
    die "nothing was installed"
  fi
  local backup
  for dest in "${theirs[@]}"; do
    backup=$(backup_name "$dest")
    mv "$dest" "$backup"
    echo "kept your $dest as $backup"
  done

  for i in "${!dests[@]}"; do put "${sources[$i]}" "${dests[$i]}" "${modes[$i]}"; done
  write_manifest

  # What an older version installed and this one does not.
  local old path kept
  for old in "${old_files[@]}"; do
    kept=0
    for path in "${dests[@]}"; do [ "$path" = "$old" ] && kept=1 && break; done
    [ "$kept" -eq 0 ] || continue
    if is_installed "$old"; then
      rm -f "$old"
    elif [ -e "$old" ] || [ -L "$old" ]; then
      echo "left $old in place: it has changed since it was installed"
    fi
  done

  echo "The Tarnwick Overlay $version is installed: $command_path"
  case ":${PATH:-}:" in
    *":$bin_dir:"*) ;;
    *) echo "($bin_dir is not on your PATH: start it from the menu or by its full path)" ;;
  esac
  echo "Remove it again with: $lib_dir/install.sh --uninstall"
}

# entry_starts_command ENTRY: whether the login entry starts this install's
# command. The program writes the path it runs from as the kernel reports it,
# with every link resolved (on Fedora Atomic /home is a link to var/home), so
# the path is compared by the file it names, and by text with the links of
# ~/.local/bin resolved once the file is gone.
entry_starts_command() {
  local value
  value=$(sed -n 's/^TryExec=//p' "$1" | head -n 1)
  [ -n "$value" ] || return 1
  value=$(desktop_value_text "$value")
  [ "$value" = "$command_path" ] && return 0
  [ "$value" -ef "$command_path" ] && return 0
  local resolved_bin
  resolved_bin=$(cd "$bin_dir" 2>/dev/null && pwd -P) && [ "$value" = "$resolved_bin/$name" ]
}

uninstall_all() {
  [ -f "$manifest" ] || die "nothing to remove: no install found in $lib_dir"
  # The watcher's login entry, when it starts this install's command: without
  # the program it would start nothing.
  local config="$home/.config"
  case "${XDG_CONFIG_HOME:-}" in /*) config="${XDG_CONFIG_HOME%/}" ;; esac
  local entry="$config/autostart/$name.desktop" starts_command=0
  if [ -f "$entry" ] && entry_starts_command "$entry"; then starts_command=1; fi
  local path count=0
  for path in "${old_files[@]}"; do
    if is_installed "$path"; then
      rm -f "$path"
      count=$((count + 1))
    elif [ -e "$path" ] || [ -L "$path" ]; then
      echo "left $path in place: it has changed since it was installed"
    fi
  done
  if [ "$starts_command" -eq 1 ] && [ ! -e "$command_path" ]; then
    rm -f "$entry"
    echo "removed the login entry $entry"
  fi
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
  "") install_all 0 ;;
  --force) install_all 1 ;;
  --uninstall) uninstall_all ;;
  -h | --help) sed -n '2,7p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' ;;
  *) die "unknown argument: $1 (install.sh [--force | --uninstall])" ;;
esac
