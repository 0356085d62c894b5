#!/usr/bin/env python3
"""Template objects as Go's text/template sees them: methods of dates,
durations, months, weekdays, locations and versions called with arguments
and as pipeline stages; named integer types under fmt verbs and in
comparisons; equality and JSON of objects; nil maps and case tables. One
JSON line per case in the oracle's batch input format. Dates are fixed texts
read in TZ=America/New_York (regen.sh sets it).
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from casebook import case, cases, write  # noqa: E402


T = '(toDate "2006-01-02 15:04:05.999999999" "2024-03-06 13:45:30.123456789")'
U = '(toDate "2006-01-02" "2024-03-01")'
Z = '(toDate "2006-01-02T15:04:05Z07:00" "2024-11-03T05:30:00Z")'
D = f'({T}.Sub {U})'

# ---- methods of time.Time ----
niladic = ["Year", "Month", "Day", "Hour", "Minute", "Second", "Nanosecond", "YearDay", "Weekday", "Unix",
           "UnixMilli", "UnixMicro", "UnixNano", "String", "IsZero", "IsDST", "Location", "UTC", "Local",
           "GoString", "MarshalJSON", "MarshalText", "MarshalBinary", "GobEncode"]
for m in niladic:
    case("time", "{{ %s.%s }}" % (T, m))
    case("time", "{{ %s.%s }}" % (Z, m))
for m in ["Date", "Clock", "ISOWeek", "Zone", "ZoneBounds"]:
    case("time-results", "{{ %s.%s }}" % (T, m))
    case("time-results", "{{ %s.%s 1 }}" % (T, m))
for arg in ["3600000000000", "-1", "0", "1.5", "(int64 5)", "\"1h\"", "nil", ".d", ".n"]:
    case("time-add", "{{ %s.Add %s }}" % (T, arg), {"d": 60, "n": None})
for args in ["0 1 0", "1 -2 30", "0 0 -400", "1", "0 1 \"x\"", "0 1 2.0", "0 1 (int64 2)"]:
    case("time-adddate", "{{ %s.AddDate %s }}" % (T, args))
case("time-adddate", '{{ (toDate "2006-01-02" "2024-01-31").AddDate 0 1 0 }}')
for m in ["Truncate", "Round"]:
    for d in ["1", "1000", "1000000000", "60000000000", "3600000000000", "86400000000000", "604800000000000",
              "7", "0", "-5", "999999999"]:
        case("time-round", "{{ %s.%s %s }}" % (T, m, d))
    case("time-round", '{{ (toDate "2006-01-02" "0001-01-01").%s 7200000000000 }}' % m)
    case("time-round", '{{ (toDate "2006-01-02" "0000-06-01").%s 86400000000000 }}' % m)
for m in ["Before", "After", "Equal", "Sub"]:
    for other in [U, T, Z, f"{T}.UTC", "\"2024-01-01\"", "nil", "(semver \"1.0.0\")"]:
        case("time-cmp", "{{ %s.%s %s }}" % (T, m, other))
    case("time-pipe", "{{ %s | %s.%s }}" % (U, T, m))
case("time-sub", '{{ (toDate "2006-01-02" "0001-01-01").Sub (toDate "2006-01-02" "2500-01-01") }}')
case("time-sub", '{{ (toDate "2006-01-02" "2500-01-01").Sub (toDate "2006-01-02" "0001-01-01") }}')
case("time-sub", '{{ $t := now }}{{ $t.Sub $t }} {{ ($t.Add 5).Sub $t }}')
for lay in ['"2006-01-02T15:04:05.000Z07:00"', '"Mon Jan _2"', '""', "1", ".x"]:
    case("time-format", "{{ %s.Format %s }}" % (T, lay), {"x": "15:04"})
case("time-format", '{{ "Jan 2" | %s.Format }}' % T)
case("time-format", '{{ %s.AppendFormat nil "2006" }}' % T)
case("time-in", "{{ %s.In %s.Location }}" % (T, Z))
case("time-in", "{{ %s.In %s.UTC.Location }}" % (U, T))
case("time-in", "{{ %s.In nil }}" % T)
case("time-in", "{{ %s.In }}" % T)
case("time-in", '{{ %s.In "UTC" }}' % T)
case("time-in", "{{ %s.Location.String }} {{ %s.UTC.Location }}" % (T, T))
case("time-field", "{{ %s.wall }}" % T)
case("time-field", "{{ %s.Nope }}" % T)
case("time-field", "{{ %s.Year 1 }}" % T)
case("time-chain", "{{ ((%s.Add 86400000000000).AddDate 0 0 1).Format \"2006-01-02\" }}" % T)
case("time-chain", "{{ $t := %s }}{{ $t.Month.String }} {{ $t.Weekday.String }} {{ $t.Month.Nope }}" % T)
case("time-pipe", "{{ 3600000000000 | %s.Add }}" % T)
case("time-pipe", "{{ .d | %s.Add }}" % T, {"d": 5})
case("time-pipe", "{{ 1 | %s.AddDate 0 0 }}" % T)
case("time-now", "{{ (now.Add 0).IsZero }} {{ now.Before (now.Add 3600000000000) }}")

# ---- time.Duration ----
for m in ["String", "Hours", "Minutes", "Seconds", "Milliseconds", "Microseconds", "Nanoseconds", "Abs"]:
    case("duration", "{{ %s.%s }}" % (D, m))
    case("duration", "{{ (%s.Sub %s).%s }}" % (U, T, m))
for m in ["Round", "Truncate"]:
    for d in ["7", "1000000000", "3600000000000", "0", "-1", "(int64 7)", "\"1h\""]:
        case("duration-round", "{{ %s.%s %s }}" % (D, m, d))
case("duration", "{{ %s.Nope }}" % D)
case("duration", "{{ %s.Hours 1 }}" % D)
case("duration", '{{ (%s.Sub %s).Minutes }} {{ ((toDate "2006-01-02 15:04:05" "2024-01-01 00:00:01").Sub (toDate "2006-01-02" "2024-01-01")).Hours }}' % (T, T))

# ---- named integer types under fmt ----
for what in [f"{T}.Month", f"{T}.Weekday", D, f"({U}.Sub {T})", f"({T}.Sub {T})"]:
    for verb in ["%v", "%d", "%s", "%x", "%X", "%q", "%5d", "%-6v|", "%o", "%b", "%c", "%U", "%#v", "%+v", "%T",
                 "%t", "%e", "%08d", "%x"]:
        case("named-fmt", '{{ printf "%s" %s }}' % (verb, what))
    case("named-print", "{{ %s }} {{ list %s %s }} {{ dict \"k\" %s }}" % (what, what, what, what))
    case("named-print", '{{ printf "%%d %%v" (list %s) (list %s) }}' % (what, what))
    case("named-conv", "{{ toString %s }} {{ typeOf %s }} {{ kindOf %s }} {{ kindIs \"int\" %s }}" % (what, what, what, what))
    case("named-conv", "{{ int %s }} {{ int64 %s }} {{ float64 %s }} {{ add %s 1 }} {{ empty %s }}" % (what, what, what, what, what))
    case("named-conv", "{{ if %s }}yes{{ else }}no{{ end }} {{ not %s }}" % (what, what))
    case("named-conv", "{{ toJson %s }} {{ toPrettyJson (list %s) }}" % (what, what))
case("named-conv", "{{ repeat %s.Month \"x\" }}" % T)
case("named-conv", "{{ index (list 0 1 2 3 4 5) %s.Month }}" % T)
case("named-conv", "{{ quote %s.Month }} {{ squote %s.Weekday }} {{ upper %s }}" % (T, T, D))

# ---- comparisons ----
for a, b in [(f"{T}.Month", "3"), (f"{T}.Month", "4"), (f"{T}.Weekday", "3"), (f"{T}.Month", f"{T}.Weekday"),
             (f"{T}.Month", "3.0"), (f"{T}.Month", "\"March\""), (D, "424770123456789"), (D, f"{T}.Month"),
             (f"{T}.Month", f"(toDate \"2006-01-02\" \"2023-03-09\").Month"), (f"{T}.Month", "(uint 3)"),
             (D, D), (f"{T}.Month", "nil")]:
    for op in ["eq", "ne", "lt", "le", "gt", "ge"]:
        case("named-cmp", "{{ %s %s %s }}" % (op, a, b))
for a, b in [(T, T), (U, U), (T, U), (Z, Z), (T, f"{T}.UTC"), (f"{T}.UTC", f"{T}.UTC"),
             (T, f"({T}.Add 0)"), ("now", "now"), ("(semver \"1.2.3\")", "(semver \"1.2.3\")"),
             ("(semver \"1.2.3\").IncPatch", "(semver \"1.2.2\").IncPatch"),
             ("(semver \"1.2.3\").IncPatch", "(semver \"v1.2.2\").IncPatch"),
             (T, "(semver \"1.2.3\")"), (T, "\"x\""), (T, "nil"), (f"{T}.Location", f"{T}.Location"),
             (f"{T}.Location", f"{U}.Location"), (f"{Z}.Location", f"{Z}.Location")]:
    for op in ["eq", "ne", "lt"]:
        case("obj-cmp", "{{ %s %s %s }}" % (op, a, b))
case("obj-cmp", '{{ $v := semver "1.2.3" }}{{ eq $v $v }} {{ ne $v $v }} {{ eq $v (semver "1.2.3") }}')
case("obj-cmp", "{{ $t := %s }}{{ eq $t $t }} {{ eq (list $t) (list $t) }}" % T)
case("obj-cmp", "{{ eq %s %s %s }}" % (T, U, T))

# ---- JSON of objects ----
objs = [T, U, Z, f"{T}.UTC", "(semver \"v1.2.3-rc.1+b7\")", "(semver \"1.2\").IncMinor", D, f"{T}.Month",
        f"{T}.Weekday", f"{T}.Location", '(toDate "2006-01-02" "10000-01-01")', '(toDate "2006" "-0001")',
        "(genCA \"x\" 1).Nope", "now.Sub now"]
for o in objs:
    for fn in ["toJson", "toPrettyJson"]:
        case("json", "{{ %s %s }}" % (fn, o))
        case("json", "{{ %s (list %s 1 \"<a>\") }}" % (fn, o))
        case("json", "{{ %s (dict \"a\" %s \"b\" (dict \"c\" (list %s))) }}" % (fn, o, o))
case("json", "{{ toJson (list (list %s) (dict \"x\" (list (dict \"y\" %s)))) }}" % (T, U))
case("json", "{{ $m := dict \"t\" %s }}{{ $_ := set $m \"self\" (list 1) }}{{ toJson $m }} {{ toJson $m.t }}" % T)
case("json", '{{ toJson (list 1 (toDate "2006" "20000")) }}')

# ---- methods of the version ----
V = '(semver "v1.2.3-rc.1+b7")'
for m in ["String", "Original", "Major", "Minor", "Patch", "Prerelease", "Metadata", "IncMajor", "IncMinor",
          "IncPatch", "MarshalJSON", "MarshalText", "Value", "GoString", "major", "Nope"]:
    case("semver", "{{ %s.%s }}" % (V, m))
    case("semver", "{{ %s.IncPatch.%s }}" % (V, m))
for m in ["SetPrerelease", "SetMetadata"]:
    for arg in ['"alpha.1"', '""', '"01"', '"0"', '"a..b"', '"a_b"', '"x-y.7"', "1", "nil", ".s", "(list 1)"]:
        case("semver-set", "{{ %s.%s %s }}" % (V, m, arg), {"s": "beta"})
    case("semver-set", '{{ $v := semver "1.2.3" }}{{ "beta" | $v.%s }}' % m)
    case("semver-set", '{{ $v := semver "1.2.3" }}{{ $v.%s }}' % m)
    case("semver-set", '{{ $v := semver "1.2.3" }}{{ $v.%s "a" "b" }}' % m)
    case("semver-set", '{{ ((semver "v2.0.0").%s "z").Original }} {{ ((semver "V2.0.0").%s "z") }}' % (m, m))
    case("semver-set", '{{ ((semver "2.0.0").%s "z").IncMajor }} {{ ((semver "2.0.0").%s "z").LessThan (semver "3.0.0") }}' % (m, m))
for m in ["LessThan", "GreaterThan", "Equal", "Compare"]:
    for other in ['(semver "1.2.3")', '(semver "1.2.3-rc.1")', '(semver "1.2.3-rc.1+other")', '(semver "2.0.0")',
                  '"1.2.3"', "nil", '(semver "1.2.3").IncPatch', "1", ".v"]:
        case("semver-cmp", "{{ %s.%s %s }}" % (V, m, other), {"v": "1.0.0"})
    case("semver-cmp", '{{ semver "1.0.0" | %s.%s }}' % (V, m))
    case("semver-cmp", '{{ %s.%s }}' % (V, m))
case("semver-mut", '{{ $v := semver "1.2.3" }}{{ $v.Scan "2.0.0" }} {{ $v }} {{ $v.Original }}')
case("semver-mut", '{{ $v := semver "1.2.3" }}{{ $v.Scan "bad" }} {{ $v }}')
case("semver-mut", '{{ $v := semver "1.2.3" }}{{ $v.Scan 5 }} {{ $v }}')
case("semver-mut", '{{ $v := semver "1.2.3" }}{{ $v.UnmarshalText nil }} {{ $v }}')
case("semver-mut", '{{ $v := semver "1.2.3" }}{{ $v.UnmarshalJSON }}')
case("semver-mut", '{{ $v := semver "1.2.3" }}{{ $w := $v }}{{ $_ := $v.Scan "4.5.6" }}{{ $w }}')
case("semver-fmt", '{{ $v := semver "1.2.3" }}{{ printf "%v %s %q %x %T %#v" $v $v $v $v $v $v }}')
case("semver-fmt", '{{ $v := (semver "1.2.3").IncMinor }}{{ printf "%v %s %T %#v" $v $v $v $v }}')
case("semver-fmt", '{{ printf "%%#v" %s }}' % T)
case("semver-fmt", '{{ printf "%%#v" (%s.In %s.Location) }} {{ printf "%%#v" %s.UTC }}' % (T, Z, T))

# ---- struct objects under the verbs no String method serves ----
# Only values whose printed fields hold no address: versions as operands or
# values, and UTC times (their location pointer is nil).
struct_objs = ['(semver "v1.2.3-rc.1+b7")', '(semver "1.2.3")', '(semver "1.2.3").IncPatch',
               '(semver "v1.2.3-rc.1+b7").IncMinor', f"{T}.UTC", Z]
for o in struct_objs:
    for verb in ["%d", "%o", "%O", "%b", "%c", "%U", "%e", "%f", "%g", "%t", "%z", "%5d", "%-4d|", "%08d", "%+d",
                 "%w", "%v", "%+v", "%s", "%x", "%q", "%T"]:
        case("struct-fmt", '{{ printf "%s" %s }}' % (verb, o))
for verb in ["%d", "%O", "%c", "%e", "%5d", "%+d", "%#v", "%v", "%s"]:
    case("struct-fmt", '{{ printf "%s" %s.UTC.Location }}' % (verb, T))
for o in struct_objs[2:]:
    case("struct-nested", '{{ printf "%%d %%o|%%e" (list %s) (dict "k" %s) (list %s) }}' % (o, o, o))
case("struct-nested", '{{ printf "%e|%w" (list (semver "1.2.3")) (list (semver "1.2.3").IncPatch) }}')
for o in ['(semver "1.2.3").IncPatch', f"{T}.UTC", f"{T}.Month", f"{T}.Weekday", D]:
    case("struct-p", '{{ printf "%%p" %s }}' % o)

# ---- small function texts ----
case("nilmap", '{{ set nil "a" 1 }}')
case("nilmap", '{{ set .missing "a" 1 }}')
case("nilmap", '{{ $m := unset nil "a" }}{{ set $m "b" 1 }}')
case("nilmap", '{{ $m := unset nil "a" }}{{ len $m }} {{ empty $m }} {{ toJson $m }} {{ printf "%#v %v" $m $m }}')
case("nilmap", '{{ $m := omit nil "a" }}{{ set $m "b" 1 }}')
case("nilmap", '{{ set (dict) "a" 1 }} {{ set .m "a" 1 }}', {"m": {}})
case("nilmap", '{{ merge nil (dict "a" 1) }} {{ keys nil }} {{ hasKey nil "a" }}')
special = ["İ", "ı", "ſ", "K", "Å", "ß", "ǅ", "ǆ", "Ǆ", "ᾳ", "ᾼ", "ῼ", "ŉ", "ǰ", "ΐ", "ẞ", "Ω", "ϴ", "ꞵ", "Ᲊ",
           "ⱟ", "Ⱟ", "Ꟁꟁ", "𞤀", "𐐀", "ꭰ", "Ꭰ", "ᏸ", "ᲀ", "ꙋ", "Ɥ", "ɥ", "ʂ", "Ʂ", "Ꞔ", "ꞔ"]
for ch in special:
    case("case", '{{ lower "%s" }}|{{ upper "%s" }}|{{ title "%s x" }}|{{ swapcase "%s" }}|{{ untitle "%s" }}' % (ch, ch, ch, ch, ch))
# A text with no white-space byte comes back unchanged (the last ones: U+2003
# and U+2028 are white space, but none of their bytes is); U+00E0 ends in the
# byte 0xA0, which is.
for text in ["abc", "a b", "a\tb\nc", "é ü", "\u00a0x\u2003y", "", "\u0085z", "日本 語", "日本語", "éü", "\u00e0",
             "a\u00e0 b", "x\u2003y", "a\u2028b"]:
    case("nospace", "{{ nospace %s }}" % json.dumps(text))

write()
