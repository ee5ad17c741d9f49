# Sourced by the scripts that use clang's tools. first_command NAME... prints
# the first NAME on the PATH (the versioned name deps.sh installs comes
# first, the plain one a sysop may have instead) and fails when none is.
first_command() {
  local name
  for name in "$@"; do
    if command -v "$name" >/dev/null; then
      echo "$name"
      return 0
    fi
  done
  return 1
}
