# Shared by the bench scripts: a figure for bench/run's table, one line each:
#   row FIGURE MEASURED VALUE OP GOAL GOAL_TEXT
# VALUE is compared with GOAL by OP (<, <=); an empty VALUE means the figure could not be taken.
row() {
  awk -v f="$1" -v m="$2" -v v="$3" -v op="$4" -v g="$5" -v gt="$6" 'BEGIN {
    if (v == "") verdict = "not measured"
    else if ((op == "<" && v + 0 < g + 0) || (op == "<=" && v + 0 <= g + 0)) verdict = "ok"
    else verdict = "OVER"
    printf "ROW\t%s\t%s\t%s\t%s\n", f, m, gt, verdict
  }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'; }

# Each live thread's CPU time so far in nanoseconds, "TID NS" a line, for cpu_ns_since.
cpu_threads() {
  for t in /proc/"$1"/task/*; do
    [ -r "$t/schedstat" ] && echo "${t##*/} $(cut -d' ' -f1 "$t/schedstat" 2>/dev/null)"
  done
}
# Nanoseconds the process's threads ran since a cpu_threads snapshot: threads started since count
# whole; a thread that ended meanwhile (a pool thread idle for long) loses only its last moments,
# where summing live threads at both ends would lose all it ever ran.
cpu_ns_since() {
  cpu_threads "$1" | awk -v before="$2" 'BEGIN { n = split(before, l, "\n")
      for (i = 1; i <= n; i++) { split(l[i], f, " "); was[f[1]] = f[2] } }
    { s += $2 - ($1 in was ? was[$1] : 0) } END { print s + 0 }'
}

# The offscreen platform unless told otherwise, a fixed style, a private runtime folder.
qt_env() {
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} QT_QUICK_CONTROLS_STYLE=Basic XDG_RUNTIME_DIR="$1/xdg"
  mkdir -p -m 700 "$1/xdg"
}

# The app window's size, read from the PNG header of a screenshot of it.
png_size() {
  od -An -tu1 -j16 -N8 "$1" |
    awk '{ printf "%dx%d", $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }'
}
