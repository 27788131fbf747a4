# The checks of a till's output that the insurance scripts share, sourced by
# them: each reads $d/NAME.out and sets failed=1 with the output shown.
has() {  # NAME TEXT
  if ! grep -qF -- "$2" "$d/$1.out"; then
    echo "FAIL: $1 lacks: $2"; cat "$d/$1.out"; failed=1
  fi
}
lacks() {  # NAME TEXT
  if grep -qF -- "$2" "$d/$1.out"; then
    echo "FAIL: $1 holds: $2"; cat "$d/$1.out"; failed=1
  fi
}
