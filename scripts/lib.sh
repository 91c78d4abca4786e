# Shared by scripts/run and scripts/test: configure and build, and a private
# X server that is stopped again when the script ends.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir="${BUILD_DIR:-$root/build}"

# configure_overlay TYPE [extra cmake arguments...]
configure_overlay() {
  local type="$1"
  shift
  # OVERLAY_WERROR=ON (CI sets it) makes compiler warnings errors.
  cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE="$type" \
    -DOVERLAY_WERROR="${OVERLAY_WERROR:-OFF}" "$@" >/dev/null
}

# build_overlay [TYPE [extra cmake arguments...]]: configures when given a
# type, then builds every target, or only those listed in the array
# build_targets when it is set.
build_targets=()
build_overlay() {
  if [ $# -gt 0 ]; then configure_overlay "$@"; fi
  if [ ${#build_targets[@]} -gt 0 ]; then
    cmake --build "$build_dir" -j"$(nproc)" --target "${build_targets[@]}"
  else
    cmake --build "$build_dir" -j"$(nproc)"
  fi
}

stop_started() {
  local pid
  for pid in "${started_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${started_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  started_pids=()
}

source "$root/scripts/x_session.sh"
