# Sourced by the scripts that drive the desktop program on a display: find_black_hole waits
# up to ten seconds for the black hole, the program's shown window of the frame's size
# (170 x 170), and sets BLACK_HOLE to its id and X, Y, WIDTH and HEIGHT to its geometry; it
# fails when the window does not appear.
find_black_hole() {
  BLACK_HOLE=""
  for _ in $(seq 1 100); do
    for id in $(xdotool search --onlyvisible --classname zorvane 2>/dev/null); do
      eval "$(xdotool getwindowgeometry --shell "$id")"
      if [ "$WIDTH" = 170 ] && [ "$HEIGHT" = 170 ]; then BLACK_HOLE=$id; fi
    done
    [ -n "$BLACK_HOLE" ] && break
    sleep 0.1
  done
  [ -n "$BLACK_HOLE" ] || { echo "The black hole did not appear" >&2; return 1; }
  eval "$(xdotool getwindowgeometry --shell "$BLACK_HOLE")"
}
