# Sourced by the scripts: the number of jobs they build and test with, JOBS or else every core.
zelk_jobs() {
  local jobs=${JOBS:-$(nproc)}
  if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
    echo "$(basename "$0"): JOBS must be a whole number from 1 up, not '$jobs'" >&2
    return 2
  fi
  echo "$jobs"
}
