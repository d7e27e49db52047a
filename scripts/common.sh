# Shared by the scripts: the venv's Python and one configure step for every build flavour.
py="$PWD/.venv/bin/python"
jobs=$(nproc)

configure() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DPython_EXECUTABLE="$py" \
        -Dpybind11_DIR="$("$py" -m pybind11 --cmakedir)" "$@" >/dev/null
}
