# Sourced by the stand-in helm and kubectl: records everything a call
# received into $STANDIN_RECEIVED, one record per call, each field written as
# "TAG LENGTH:BYTES" and a line break:
#   call         the tool's name
#   cmdline      its /proc/PID/cmdline (what `ps` shows, NUL-separated)
#   set-file     the KEY of a --set-file KEY=FILE entry, as given
#   values-file  the FILE of a -f FILE argument
#   bytes, mode  after each of the two: the file's content and octal mode
#   stdin        everything read from the standard input (kubectl apply)
#   end
# A record is appended with one write, so concurrent calls never interleave.

# KEY=FILE of a --set-file entry as helm splits it: a backslash keeps the
# next character, the first other "=" ends the key. Sets sf_key (escapes
# kept) and sf_path (escapes removed).
set_file_split() {
  case $1 in
    *\\*) ;;
    *) sf_key=${1%%=*} sf_path=${1#*=}; return ;;
  esac
  sf_rest=$1 sf_key= sf_path=
  while [ -n "$sf_rest" ]; do
    c=${sf_rest%"${sf_rest#?}"} sf_rest=${sf_rest#?}
    case $c in
      \\) sf_key=$sf_key$c${sf_rest%"${sf_rest#?}"} sf_rest=${sf_rest#?} ;;
      =) break ;;
      *) sf_key=$sf_key$c ;;
    esac
  done
  while [ -n "$sf_rest" ]; do
    c=${sf_rest%"${sf_rest#?}"} sf_rest=${sf_rest#?}
    if [ "$c" = \\ ]; then c=${sf_rest%"${sf_rest#?}"} sf_rest=${sf_rest#?}; fi
    sf_path=$sf_path$c
  done
}

rec_text() { printf '%s %d:%s\n' "$1" "$(($(printf '%s' "$2" | wc -c)))" "$2" >> "$rec_tmp"; }
rec_file() {
  printf '%s %d:' "$1" "$(($(wc -c < "$2")))" >> "$rec_tmp"
  cat "$2" >> "$rec_tmp"
  printf '\n' >> "$rec_tmp"
}

# record TOOL STDIN_FILE ARGS...: STDIN_FILE is empty when stdin was not read.
record_received() {
  rec_tool=$1 rec_stdin=$2
  shift 2
  rec_tmp=$(mktemp)
  rec_text call "$rec_tool"
  rec_file cmdline "/proc/$$/cmdline"
  prev=
  for a in "$@"; do
    if [ "$prev" = --set-file ]; then
      set_file_split "$a"
      rec_text set-file "$sf_key"
      if [ -f "$sf_path" ]; then
        rec_file bytes "$sf_path"
        rec_text mode "$(stat -c %a "$sf_path")"
      fi
    elif [ "$prev" = -f ] && [ -f "$a" ]; then
      rec_text values-file "$a"
      rec_file bytes "$a"
      rec_text mode "$(stat -c %a "$a")"
    fi
    prev=$a
  done
  [ -n "$rec_stdin" ] && rec_file stdin "$rec_stdin"
  rec_text end ""
  cat "$rec_tmp" >> "$STANDIN_RECEIVED"
  rm -f "$rec_tmp"
}

# Sends SIGTERM to the caller when $1 is among $STANDIN_SIGNAL_PARENT.
signal_parent_on() {
  case " ${STANDIN_SIGNAL_PARENT:-} " in *" $1 "*) kill -TERM "$PPID" ;; esac
}
