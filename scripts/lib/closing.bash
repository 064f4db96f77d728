# Sourced by the scripts: the one line each ends with, saying what ran and whether it passed,
# printed however the script ends (a failed step under set -e included).
#   zelk_closing NAME        from now on the script's exit prints NAME's line; call it once, and
#                            run a cleanup of the script's own through zelk_at_exit, not trap
#   zelk_step WHAT           the step now running, named in the line should it fail
#   zelk_passed WHAT         a step that passed, listed in the line
#   zelk_note TEXT           said at the end of the line either way (a retried flake, a figure)
#   zelk_at_exit COMMAND...  run when the script ends, before the line
zelk_closing_name=""
zelk_current_step=""
zelk_passed_steps=()
zelk_notes=()
zelk_exit_commands=()

zelk_closing() {
  zelk_closing_name=$1
  trap 'zelk_closing_end $?' EXIT
}
zelk_step() { zelk_current_step=$1; }
zelk_passed() {
  zelk_passed_steps+=("$1")
  zelk_current_step=""
}
zelk_note() { zelk_notes+=("$1"); }
zelk_at_exit() { zelk_exit_commands+=("$*"); }

zelk_joined() {
  local IFS=$'\x1f' text
  text="$*"
  printf '%s' "${text//$'\x1f'/, }"
}

zelk_closing_end() {
  local status=$1 command line
  trap - EXIT
  for command in "${zelk_exit_commands[@]}"; do eval "$command" || true; done
  if [ "$status" -eq 0 ]; then
    line="$zelk_closing_name: passed"
    [ ${#zelk_passed_steps[@]} -eq 0 ] || line+=": $(zelk_joined "${zelk_passed_steps[@]}")"
  else
    line="$zelk_closing_name: FAILED"
    [ -z "$zelk_current_step" ] || line+=" in $zelk_current_step"
    line+=" (exit $status)"
    [ ${#zelk_passed_steps[@]} -eq 0 ] || line+="; passed before it: $(zelk_joined "${zelk_passed_steps[@]}")"
  fi
  [ ${#zelk_notes[@]} -eq 0 ] || line+="; $(zelk_joined "${zelk_notes[@]}")"
  echo "$line"
  exit "$status"
}
