# Sourced by the bench scripts: whole-process timings with /usr/bin/time.
#   run NAME CMD...   runs CMD $runs times (default 3; the caller sets runs
#                     and work) and records, in the arrays med, cpu and rss,
#                     the median wall seconds, the median CPU (user + system)
#                     seconds and the peak RSS in KiB. CPU seconds show the
#                     work done whatever else the machine runs at the time.
#                     When the caller sets `before` to a command, it runs
#                     untimed ahead of each run (a fresh start for each).
declare -A med cpu rss
median_of() { sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
run() {
  local name=$1; shift
  local times=() cpus=() peak=0 r kb
  for ((r = 0; r < ${runs:-3}; r++)); do
    [ -z "${before:-}" ] || "$before"
    /usr/bin/time -v -o "$work/time" "$@"
    times+=("$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,a,":"); s=0; for(i=1;i<=n;i++) s=s*60+a[i]; print s}' "$work/time")")
    cpus+=("$(awk -F': ' '/User time/ {u=$2} /System time/ {s=$2} END {print u+s}' "$work/time")")
    kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time")
    ((kb > peak)) && peak=$kb
  done
  med[$name]=$(printf '%s\n' "${times[@]}" | median_of)
  cpu[$name]=$(printf '%s\n' "${cpus[@]}" | median_of)
  rss[$name]=$peak
  echo "  $name: wall ${times[*]} s, CPU ${cpus[*]} s, peak RSS ${peak} KiB"
}
