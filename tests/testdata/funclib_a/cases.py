#!/usr/bin/env python3
"""Generic-function cases in the oracle's batch input format.

With no arguments, prints one JSON line per case. With ORACLE OUT, runs the
cases through the oracle and writes them with its answers ("output", "error",
and "output_b64" for bytes that are not UTF-8) to OUT.

Groups cover the text, conversion, list, dictionary, math, default, encoding,
path, regex, reflection and environment functions. Data comes the way values
files give it (JSON: float64 numbers, maps of any, lists of any). Map keys and
values print in key order, so `keys` and `values` are sorted or joined.
"""
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from casebook import case, cases, write  # noqa: E402


D = {
    "s": "hello world", "e": "", "n": 3, "f": 2.5, "nf": -2.5, "z": 0, "neg": -4, "big": 1e20, "t": True, "fa": False,
    "nul": None, "l": [1, "two", 3.5, None, True], "el": [], "ls": ["b", "a", "c"],
    "m": {"a": 1, "b": {"c": "deep", "d": [1, 2]}, "n": None}, "em": {},
    "uni": "h\u00e9llo W\u00f6rld \u4e16\u754c", "num": "42", "fnum": "3.75", "hex": "0x1F",
    "ws": " \t hi there \n\u00a0", "ml": "line1\nline2\n", "path": "/a/b/../c.tar.gz",
}


def each(group, templates, data=D):
    for t in templates:
        case(group, t, data)


each("hello", ["{{ hello }}", "{{ hello 1 }}"])

each("abbrev", [
    '{{ abbrev 5 "hello world" }}', '{{ abbrev 3 "hello world" }}', '{{ abbrev 11 "hello world" }}',
    '{{ abbrev 4 "hello" }}', '{{ abbrev -1 "x" }}', '{{ abbrev 5 "" }}', '{{ abbrev 5 .uni }}',
    '{{ abbrev 6 .uni }}', '{{ abbrevboth 5 10 "1234567890abcdefghij" }}', '{{ abbrevboth 0 5 "1234567890" }}',
    '{{ abbrevboth 1 6 "1234567890abc" }}', '{{ abbrevboth 10 8 "1234567890abcdefghij" }}',
    '{{ abbrevboth 100 8 "1234567890abcdefghij" }}', '{{ abbrevboth -3 8 "1234567890abcdefghij" }}',
    '{{ abbrevboth 3 3 "abcdefghij" }}', '{{ abbrevboth 5 20 "short" }}', '{{ abbrev .n .s }}', '{{ abbrev "5" .s }}',
])

each("trunc", [
    '{{ trunc 5 "hello world" }}', '{{ trunc 50 "hello" }}', '{{ trunc 0 "hello" }}', '{{ trunc -3 "hello" }}',
    '{{ trunc -10 "hello" }}', '{{ trunc 2 .uni }}', '{{ trunc .n .s }}', '{{ trunc 1.5 "abc" }}',
])

each("case", [
    '{{ upper .s }}', '{{ lower "HeLLo ÄÖÜ" }}', '{{ upper .uni }}', '{{ upper "ß straße ǆ" }}', '{{ title .s }}',
    '{{ title "hello wORLD o\'neil x_y 1a éa-b" }}', '{{ untitle "Hello World  FOO-Bar" }}', '{{ title "" }}',
    '{{ swapcase "Hello World ǅ ß Ä" }}', '{{ swapcase .uni }}', '{{ upper 3 }}', '{{ initials "hello  world-x Foo" }}',
    '{{ initials "" }}', '{{ initials " éa ßb" }}', '{{ lower .nul }}',
])

for s in ["HelloWorld", "helloWorld FooBar", "HTTPServer", "a-b_c d", "ID2Name a1B", "__a__b__", "hello_world",
          "hello-world foo", "helloWorld", "HTTP_server", "a1b_2c", "ÉtéÀVoir", "", "A", "aB.c", "a.b", "_", "a",
          "a  b", "a - b", "a1b", "a12bc", "A1", "1a", "1A", "12 34", "aB1", "AB1C", "a.bC", "x!!yZ", "ABC",
          "aBC", "ABc", " a", "a ", "a_B", "v1.2.3Alpha", "a1 b", "a1-B", "a1b2c", "myHTTPRequest2Go",
          "get_HTTP_response", "dockerRegistryMonoRepo", "Nembrix Installer", "x--y", "é1é"]:
    for f in ["snakecase", "kebabcase", "camelcase"]:
        case("wordcase", "{{ %s %s }}" % (f, json.dumps(s)), D)

each("trim", [
    '{{ trim .ws | quote }}', '{{ trim "" }}', '{{ trimall "$" "$$5.00$" }}', '{{ trimAll "ab" "abcba" }}',
    '{{ trimAll "" "  x " }}', '{{ trimAll "é" "éaé" }}', '{{ trimSuffix "-" "hello-" }}', '{{ trimSuffix "x" "hello" }}',
    '{{ trimPrefix "-" "-hello" }}', '{{ trimPrefix "" "hello" }}', '{{ nospace .ws }}', '{{ nospace "a b\tc\u2003d" }}',
    '{{ trim 5 }}',
])

each("substr", [
    '{{ substr 0 5 "hello world" }}', '{{ substr 6 -1 "hello world" }}', '{{ substr 6 100 "hello world" }}',
    '{{ substr -1 3 "hello" }}', '{{ substr 0 5 "abc" }}', '{{ substr -1 5 "abc" }}', '{{ substr -1 -2 "abc" }}',
    '{{ substr 5 6 "abc" }}', '{{ substr 2 1 "abc" }}', '{{ substr 4 -1 "abc" }}', '{{ substr 1 2 .uni }}',
    '{{ substr 3 3 "abc" }}',
])

each("repeat", [
    '{{ repeat 3 "ab" }}', '{{ repeat 0 "ab" }}', '{{ repeat -1 "a" }}', '{{ repeat 2 "" }}', '{{ repeat .n "x" }}',
    '{{ repeat "2" "x" }}',
])

each("wrap", [
    '{{ wrap 5 "hello world foo bar" }}', '{{ wrap 10 "a b c d e f g h i j k l" }}', '{{ wrap 3 "abcdefgh ij" }}',
    '{{ wrap 0 "ab cd" }}', '{{ wrap 80 "short" }}', '{{ wrap 5 "" }}', '{{ wrap 5 "   leading spaces here" }}',
    '{{ wrap 4 "ab\ncd ef gh" }}', '{{ wrapWith 5 "\\t" "hello world foo" }}', '{{ wrapWith 3 "|" "abcdefgh ij" }}',
    '{{ wrapWith 5 "" "hello world" }}', '{{ wrap 5 "hello     world" }}', '{{ wrap -1 "a b" }}',
])

each("has", [
    '{{ contains "cat" "catch" }}', '{{ contains "" "x" }}', '{{ contains "dog" "catch" }}',
    '{{ hasPrefix "ca" "cat" }}', '{{ hasPrefix "at" "cat" }}', '{{ hasSuffix "at" "cat" }}', '{{ hasSuffix "" "" }}',
    '{{ contains 1 "1" }}',
])

each("quote", [
    '{{ quote "a" }}', '{{ quote "a\\"b" "c" }}', '{{ quote .n .f .nul .t }}', '{{ quote }}', '{{ quote .l }}',
    '{{ quote .m }}', '{{ quote .uni "\\u0001\\t" }}', '{{ squote "a" .n .nul .big }}', '{{ squote }}',
    '{{ cat "a" "b" 1 .nul 2.5 .t }}', '{{ cat }}', '{{ cat .nul }}', '{{ cat .l .em }}', '{{ quote .missing }}',
    '{{ cat .missing "x" }}', '{{ quote (list 1 2) (dict "a" 1) }}', '{{ quote .big .z .nf }}',
])

each("indent", [
    '{{ indent 2 "a\\nb" }}', '{{ indent 0 "a" }}', '{{ indent -2 "a" }}', '{{ nindent 4 .ml }}', '{{ nindent 2 "" }}',
    '{{ indent 3 "" }}', '{{ indent .n "x\\ny" }}', '{{ nindent -1 "a" }}',
])

each("replace", [
    '{{ replace " " "-" "a b c" }}', '{{ replace "" "-" "abc" }}', '{{ replace "" "-" "" }}', '{{ replace "x" "" "xaxbx" }}',
    '{{ replace "é" "e" .uni }}', '{{ "a.b.c" | replace "." "/" }}', '{{ replace "" "|" "é世" }}',
])

each("plural", [
    '{{ plural "one" "many" 1 }}', '{{ plural "one" "many" 0 }}', '{{ plural "one" "many" -1 }}',
    '{{ plural "one" "many" .n }}', '{{ plural "one" "many" 1.0 }}',
])

each("split", [
    '{{ split "," "a,b,c" }}', '{{ (split "," "a,b,c")._1 }}', '{{ split "," "" }}', '{{ split "" "abc" }}',
    '{{ split "," "a,,b," | typeOf }}', '{{ splitList "," "a,b,c" }}', '{{ splitList "," "" | toJson }}',
    '{{ splitList "" "aé" }}', '{{ splitList "::" "a::b:c::" }}', '{{ splitn "," 2 "a,b,c" }}', '{{ splitn "," 0 "a,b" }}',
    '{{ splitn "," -1 "a,b,c" }}', '{{ splitn "" 2 "abc" }}', '{{ splitn "," 10 "a,b" }}', '{{ typeOf (splitList "," "a") }}',
    '{{ range $i, $v := split "." "x.y.z.w.v.u.t.s.r.q.p" }}{{ $i }}={{ $v }};{{ end }}',
])

each("join", [
    '{{ join "," .ls }}', '{{ join "-" .l }}', '{{ join "," .el }}', '{{ join "," .nul }}', '{{ join "," "abc" }}',
    '{{ join "," 5 }}', '{{ join ", " (list 1 .nul "x" (list 1 2)) }}', '{{ join "" (splitList "," "a,b") }}',
    '{{ join "," .m }}', '{{ join "/" (until 4) }}',
])

each("sortAlpha", [
    '{{ sortAlpha .ls }}', '{{ sortAlpha (list "b" 10 2 "B" "a") }}', '{{ sortAlpha .nul }}', '{{ sortAlpha 3 }}',
    '{{ sortAlpha .el }}', '{{ sortAlpha .l }}', '{{ sortAlpha .m }}', '{{ sortAlpha "cba" }}', '{{ sortAlpha .ls | typeOf }}',
])

each("conv", [
    '{{ toString 1 }}', '{{ toString .f }}', '{{ toString .nul }}', '{{ toString .l }}', '{{ toString .m }}',
    '{{ toString .big }}', '{{ toString .t }}', '{{ toString "x" | typeOf }}',
    '{{ atoi "42" }}', '{{ atoi " 42" }}', '{{ atoi "-7" }}', '{{ atoi "+7" }}', '{{ atoi "4.2" }}', '{{ atoi "" }}',
    '{{ atoi "99999999999999999999" }}', '{{ atoi "-99999999999999999999" }}', '{{ atoi "0x10" }}', '{{ atoi "1_0" }}',
    '{{ atoi .num | typeOf }}',
])
for v in ['"42"', '"0x10"', '"010"', '"08"', '"1.0"', '"1.50"', '"1.000"', '"-3"', '"+3"', '"abc"', '""', '"1_000"',
          '"0b101"', '"0o17"', '" 1"', '"1e3"', '"99999999999999999999"', '3.9', '-3.9', '.big', '.t', '.fa', '.nul',
          '.l', '.m', '.num', '.fnum', '.hex', '"9223372036854775807"', '"-9223372036854775808"', '"1."', '"1.0.0"']:
    for f in ["int", "int64", "float64"]:
        case("number", "{{ %s %s }}{{ typeOf (%s %s) }}" % (f, v, f, v), D)
for v in ['"inf"', '"-Inf"', '"NaN"', '"infinity"', '"1e400"', '"0x1p4"', '"0x10"', '"1_0.5"', '"_1"', '".5"', '"5."']:
    case("number", "{{ float64 %s }}" % v, D)
each("toDecimal", [
    '{{ toDecimal "0777" }}', '{{ toDecimal "777" }}', '{{ toDecimal "8" }}', '{{ toDecimal 777 }}', '{{ toDecimal .n }}',
    '{{ toDecimal .f }}', '{{ toDecimal "-17" }}', '{{ toDecimal "" }}', '{{ toDecimal .nul }}', '{{ toDecimal "0o17" }}',
    '{{ toDecimal "1_7" }}', '{{ toDecimal "7777777777777777777777777" }}', '{{ toDecimal "+17" }}',
    '{{ toDecimal 1.0 }}', '{{ typeOf (toDecimal "1") }}',
])
each("toStrings", [
    '{{ toStrings .l }}', '{{ toStrings .l | toJson }}', '{{ toStrings .nul | toJson }}', '{{ toStrings 5 }}',
    '{{ toStrings "ab" }}', '{{ toStrings .m }}', '{{ toStrings (list 1 2.5 .t) | typeOf }}', '{{ toStrings .ls }}',
    '{{ first (toStrings (list .f)) }}',
])

each("list", [
    '{{ list 1 "a" .f .nul }}', '{{ list }}', '{{ tuple 1 2 }}', '{{ list | toJson }}', '{{ typeOf (list 1) }}',
    '{{ append .ls "d" }}', '{{ push .l 9 }}', '{{ prepend .ls "z" }}', '{{ push .el 1 }}', '{{ append .nul 1 }}',
    '{{ push 1 2 }}', '{{ prepend 1 2 }}', '{{ append 1 2 }}', '{{ push .m 1 }}', '{{ push "abc" 1 }}',
    '{{ $a := list 1 }}{{ $b := append $a 2 }}{{ $a }} {{ $b }}', '{{ typeOf (append (splitList "," "a") "b") }}',
    '{{ first .ls }}', '{{ first .el }}', '{{ first .nul }}', '{{ first 1 }}', '{{ first "abc" }}', '{{ first .l | typeOf }}',
    '{{ last .ls }}', '{{ last .el }}', '{{ last 1 }}', '{{ last .nul }}', '{{ rest .ls }}', '{{ rest .el }}',
    '{{ rest .nul }}', '{{ rest 1 }}', '{{ initial .ls }}', '{{ initial .el }}', '{{ initial 1 }}', '{{ initial .nul }}',
    '{{ reverse .ls }}', '{{ reverse .el }}', '{{ reverse 1 }}', '{{ reverse .nul }}', '{{ rest .el | typeOf }}',
    '{{ first (splitList "," "a,b") | typeOf }}', '{{ rest (splitList "," "a,b") | typeOf }}',
    '{{ uniq (list 1 1.0 "1" 1 .nul .nul (list 1) (list 1)) }}', '{{ uniq .el }}', '{{ uniq 1 }}', '{{ uniq .nul }}',
    '{{ uniq (list .m .m (dict "a" 1.0)) | toJson }}',
    '{{ without (list 1 2 1 "1") 1 }}', '{{ without .ls "a" "c" }}', '{{ without .ls }}', '{{ without .el 1 }}',
    '{{ without 1 }}', '{{ without .nul }}', '{{ without .l .nul 3.5 }}',
    '{{ has 1 (list 1 2) }}', '{{ has 1.0 (list 1 2) }}', '{{ has 1 .l }}', '{{ has "two" .l }}', '{{ has .nul .l }}',
    '{{ has 1 .nul }}', '{{ has 1 2 }}', '{{ has "a" "abc" }}', '{{ has (list 1) (list (list 1)) }}', '{{ has 1 .el }}',
    '{{ compact (list 0 "" .nul .fa (list) 1 "a" .em .m) }}', '{{ compact .el }}', '{{ compact 1 }}',
    '{{ compact .nul }}', '{{ compact .l }}',
    '{{ slice .ls 1 }}', '{{ slice .ls 1 2 }}', '{{ slice .ls }}', '{{ slice .ls 0 3 }}', '{{ slice .ls 3 }}',
    '{{ slice .ls 4 }}', '{{ slice .ls -1 }}', '{{ slice .ls 2 1 }}', '{{ slice .el 1 5 }}', '{{ slice .el 1 5 | typeOf }}',
    '{{ slice 1 }}', '{{ slice .nul }}', '{{ slice .ls "1" }}', '{{ slice .ls 1.9 }}', '{{ slice .ls .nul 2 }}',
    '{{ slice (splitList "," "a,b,c") 1 | typeOf }}', '{{ slice "abc" 1 }}', '{{ slice .ls 1 2 3 }}',
    '{{ concat .ls .l }}', '{{ concat }}', '{{ concat .el .el }}', '{{ concat 1 }}', '{{ concat .nul }}',
    '{{ concat .ls .nul }}', '{{ concat (splitList "," "a") (until 2) }}', '{{ concat .ls | typeOf }}',
    '{{ concat "ab" }}',
])

each("dict", [
    '{{ dict "a" 1 "b" "x" }}', '{{ dict }}', '{{ dict "a" }}', '{{ dict "a" 1 "b" | toJson }}', '{{ dict 1 2 .nul 3 }}',
    '{{ dict .t .f }}', '{{ dict "a" 1 "a" 2 }}', '{{ typeOf (dict) }}', '{{ (dict "k" "v").k }}',
    '{{ $d := dict "a" 1 }}{{ $_ := set $d "b" 2 }}{{ $d }}', '{{ set .m "x" 1 }}', '{{ set .em "k" .nul }}',
    '{{ set .nul "k" 1 }}', '{{ $d := dict }}{{ set $d "a" (list 1) | toJson }}{{ $d }}',
    '{{ unset .m "a" }}', '{{ unset .m "zz" }}', '{{ unset .nul "a" }}', '{{ $d := dict "a" 1 "b" 2 }}{{ $_ := unset $d "a" }}{{ $d }}',
    '{{ hasKey .m "a" }}', '{{ hasKey .m "n" }}', '{{ hasKey .m "zz" }}', '{{ hasKey .nul "a" }}', '{{ hasKey .em "" }}',
    '{{ pluck "a" .m (dict "a" 2) (dict "b" 3) }}', '{{ pluck "a" }}', '{{ pluck "n" .m }}', '{{ pluck "a" .nul .m }}',
    '{{ keys .m | sortAlpha }}', '{{ keys .em }}', '{{ keys .m .m (dict "z" 1) | sortAlpha }}', '{{ keys | toJson }}',
    '{{ keys .nul }}', '{{ keys .m | typeOf }}', '{{ values .em }}', '{{ values (dict "a" 1) }}', '{{ values .m | toJson }}',
    '{{ values .m | typeOf }}', '{{ values .nul }}',
    '{{ pick .m "a" "n" "zz" }}', '{{ pick .m }}', '{{ pick .nul "a" }}', '{{ omit .m "a" }}', '{{ omit .m }}',
    '{{ omit .m "a" "b" "n" }}', '{{ omit .nul "a" }}', '{{ $p := pick .m "b" }}{{ $_ := set $p.b "c" 9 }}{{ .m.b.c }}',
    '{{ dict "a" 1 | typeOf }}', '{{ set (split "," "a") "k" 1 }}', '{{ hasKey 1 "a" }}', '{{ keys "abc" }}',
])

M1 = {"a": 1, "b": {"x": 1, "y": "", "l": [1]}, "c": "", "d": [1, 2], "e": None, "f": 0, "g": "keep", "h": {},
      "i": [], "j": False}
M2 = {"a": 2, "b": {"x": 2, "y": "new", "z": 3, "l": [9]}, "c": "filled", "d": [3], "e": "was nil", "f": 5,
      "g": {"map": 1}, "h": {"k": 1}, "i": [7], "j": True, "k": "only2", "n": None}
M3 = {"a": 3, "z": {"q": 1}, "b": "str", "g": "", "d": []}
MD = {"m1": M1, "m2": M2, "m3": M3, "em": {}, "nul": None}
for f in ["merge", "mergeOverwrite"]:
    each("merge", [
        '{{ %s .m1 .m2 | toJson }}' % f, '{{ %s .m2 .m1 | toJson }}' % f, '{{ %s .m1 .m2 .m3 | toJson }}' % f,
        '{{ %s .m1 .m3 | toJson }}' % f, '{{ %s .em .m1 | toJson }}' % f, '{{ %s .m1 | toJson }}' % f,
        '{{ $r := %s .m1 .m2 }}{{ toJson .m1 }}' % f, '{{ %s .nul .m1 | toJson }}' % f, '{{ %s .m1 .nul | toJson }}' % f,
        '{{ %s (dict "a" 1) (dict "a" 0) }}' % f, '{{ %s (dict "a" "x") (dict "a" (dict "b" 1)) }}' % f,
        '{{ %s (dict "a" (dict "b" 1)) (dict "a" "x") }}' % f, '{{ %s (dict "a" (list 1)) (dict "a" (list)) }}' % f,
        '{{ %s (dict) (dict "a" (dict "b" 1)) | typeOf }}' % f, '{{ %s .m3 .m2 | toJson }}' % f,
        '{{ %s (dict "a" (dict)) (dict "a" (dict "x" 1)) }}' % f, '{{ %s 1 }}' % f,
        '{{ %s (dict "a" 1) (dict "a" "") (dict "a" nil) }}' % f, '{{ %s (dict "a" nil) (dict "a" (list 1)) }}' % f,
    ], MD)

each("math", [
    '{{ until 5 }}', '{{ until 0 }}', '{{ until -3 }}', '{{ until .n }}', '{{ typeOf (until 2) }}',
    '{{ untilStep 0 10 3 }}', '{{ untilStep 10 0 -3 }}', '{{ untilStep 0 10 0 }}', '{{ untilStep 0 10 -1 }}',
    '{{ untilStep 10 0 1 }}', '{{ untilStep -5 5 4 }}', '{{ untilStep 3 3 1 }}',
    '{{ add1 1 }}', '{{ add1 .f }}', '{{ add1 "41" }}', '{{ add1 .nul }}', '{{ add1 "x" }}', '{{ typeOf (add1 1) }}',
    '{{ add 1 2 3 }}', '{{ add }}', '{{ add 1.9 1.9 }}', '{{ add .n .f "2" }}', '{{ add 9223372036854775807 1 }}',
    '{{ sub 5 3 }}', '{{ sub 3 5 }}', '{{ sub .f 1 }}', '{{ sub "10" .nul }}', '{{ sub -9223372036854775808 1 }}',
    '{{ mul 2 3 4 }}', '{{ mul 2 }}', '{{ mul 2.9 2.9 }}', '{{ mul .n "x" }}', '{{ mul 4294967296 4294967296 }}',
    '{{ div 7 2 }}', '{{ div -7 2 }}', '{{ div 7 -2 }}', '{{ div 1 0 }}', '{{ div .f .nul }}', '{{ div 7.9 2.1 }}',
    '{{ div -9223372036854775808 -1 }}', '{{ mod 7 3 }}', '{{ mod -7 3 }}', '{{ mod 7 -3 }}', '{{ mod 1 0 }}',
    '{{ mod -9223372036854775808 -1 }}', '{{ div "9" "2" }}', '{{ typeOf (div 4 2) }}',
    '{{ max 1 5 3 }}', '{{ max 1 }}', '{{ max -1 -5 }}', '{{ biggest 1 2.9 "7" }}', '{{ min 3 1 2 }}', '{{ min 1 }}',
    '{{ min .neg .n }}', '{{ min "x" 5 }}', '{{ typeOf (max 1 2) }}',
    '{{ ceil 1.1 }}', '{{ ceil -1.1 }}', '{{ ceil "2.5" }}', '{{ ceil 3 }}', '{{ floor 1.9 }}', '{{ floor -1.1 }}',
    '{{ floor .nul }}', '{{ floor "x" }}', '{{ typeOf (ceil 1) }}', '{{ ceil .big }}',
    '{{ round 2.5 0 }}', '{{ round 2.4 0 }}', '{{ round -2.5 0 }}', '{{ round -2.4 0 }}', '{{ round 3.14159 2 }}',
    '{{ round 1234.5 -2 }}', '{{ round 2.45 1 0.4 }}', '{{ round "2.5" 0 }}', '{{ round .f 0 }}', '{{ round .nf 0 }}',
    '{{ round 1.005 2 }}', '{{ round 0.5 0 1.0 }}', '{{ round 5 0 }}', '{{ round .big 2 }}', '{{ round 2.5 }}',
    '{{ round 2.5 "1" }}',
])

each("default", [
    '{{ default "d" .e }}', '{{ default "d" "x" }}', '{{ default "d" .nul }}', '{{ default "d" .missing }}',
    '{{ default "d" .z }}', '{{ default "d" .fa }}', '{{ default "d" .el }}', '{{ default "d" .em }}', '{{ default "d" .l }}',
    '{{ default "d" }}', '{{ .e | default "x" }}', '{{ default 5 .n }}', '{{ default "d" "" "x" }}',
    '{{ empty .e }}', '{{ empty .nul }}', '{{ empty .z }}', '{{ empty 0.0 }}', '{{ empty .fa }}', '{{ empty .el }}',
    '{{ empty .em }}', '{{ empty .m }}', '{{ empty " " }}', '{{ empty .missing }}', '{{ empty .t }}', '{{ empty 1 }}',
    '{{ coalesce .nul .e .z "x" "y" }}', '{{ coalesce .nul .e }}', '{{ coalesce }}', '{{ coalesce .el .l }}',
    '{{ coalesce .missing 5 }}', '{{ coalesce .nul | typeOf }}',
    '{{ ternary "y" "n" true }}', '{{ ternary "y" "n" false }}', '{{ ternary "y" "n" .t }}', '{{ true | ternary 1 2 }}',
    '{{ ternary "y" "n" 1 }}', '{{ ternary "y" "n" .nul }}', '{{ ternary .l .m .fa }}',
    '{{ toJson .m }}', '{{ toJson .l }}', '{{ toJson .nul }}', '{{ toJson "<a&b>" }}', '{{ toJson .f }}', '{{ toJson .big }}',
    '{{ toJson (list 1 2.5 "x") }}', '{{ toJson .uni }}', '{{ toJson (until 3) }}', '{{ toJson (split "," "a,b") }}',
    '{{ toJson .el }}', '{{ toJson .em }}', '{{ toJson 1e21 }}', '{{ toJson 0.000001 }}', '{{ toJson 1e-7 }}',
    '{{ toPrettyJson .m }}', '{{ toPrettyJson .el }}', '{{ toPrettyJson .em }}', '{{ toPrettyJson .s }}',
    '{{ toPrettyJson (dict "a" (list) "b" (dict)) }}', '{{ toJson .missing }}',
    '{{ deepCopy .m }}', '{{ $c := deepCopy .m }}{{ $_ := set $c.b "c" "changed" }}{{ .m.b.c }} {{ $c.b.c }}',
    '{{ deepCopy .nul }}', '{{ deepCopy 5 | typeOf }}', '{{ deepCopy .l }}', '{{ deepCopy (splitList "," "a") | typeOf }}',
    '{{ fail "boom" }}', '{{ fail "" }}', '{{ fail 1 }}', 'a{{ fail "x" }}b',
])

each("encoding", [
    '{{ b64enc "hello" }}', '{{ b64enc "" }}', '{{ b64enc "a" }}', '{{ b64enc "ab" }}', '{{ b64enc .uni }}',
    '{{ b64dec "aGVsbG8=" }}', '{{ b64dec "YQ==" }}', '{{ b64dec "YWI=" }}', '{{ b64dec "" }}', '{{ b64dec "!!!" }}',
    '{{ b64dec "YQ" }}', '{{ b64dec "YQ=" }}', '{{ b64dec "YQ===" }}', '{{ b64dec "aGVs\\nbG8=" }}', '{{ b64dec "a" }}',
    '{{ b64dec "aGVsbG8=x" }}', '{{ b64dec "YR==" }}', '{{ b64dec "Y===" }}', '{{ b64dec "=" }}', '{{ b64dec "aGVsbG8" }}',
    '{{ b64dec "a b" }}', '{{ b64enc .uni | b64dec }}',
    '{{ b32enc "hello" }}', '{{ b32enc "" }}', '{{ b32enc "a" }}', '{{ b32enc "abcdef" }}', '{{ b32dec "NBSWY3DP" }}',
    '{{ b32dec "ME======" }}', '{{ b32dec "me======" }}', '{{ b32dec "ME" }}', '{{ b32dec "M1======" }}',
    '{{ b32dec "" }}', '{{ b32dec "ME=====" }}', '{{ b32enc .uni | b32dec }}', '{{ b32dec "MEZQ====" }}',
    '{{ b64enc 5 }}',
])

for p in ["", ".", "/", "//", "a", "/a/b/", "a/b/c.txt", "/a/b/../c.tar.gz", "a//b/./c/..", "../../x", "/../x",
          "x/", ".hidden", "a.b/c", "a/b.", "/a/./b/../../..", "é/ü.ß"]:
    for f in ["base", "dir", "clean", "ext", "isAbs"]:
        case("path", "{{ %s %s }}" % (f, json.dumps(p)), D)
each("path", ['{{ base .path }}', '{{ base 1 }}'])

each("regex", [
    '{{ regexMatch "^[a-z]+$" "abc" }}', '{{ regexMatch "^[a-z]+$" "aBc" }}', '{{ regexMatch "(" "x" }}',
    '{{ regexMatch "" "" }}', '{{ regexMatch "b" "abc" }}', '{{ regexMatch "(?i)B" "abc" }}',
    '{{ regexFind "[0-9]+" "ab123cd45" }}', '{{ regexFind "x" "abc" }}', '{{ regexFind "(" "a" }}',
    '{{ regexFind "a**" "a" }}', '{{ regexFind "\\\\8" "a" }}', '{{ regexFind "[z-a]" "a" }}', '{{ regexFind "a{2,1}" "a" }}',
    '{{ regexFind "x{1001}" "a" }}', '{{ regexFind "[a" "a" }}', '{{ regexFind "a)" "a" }}', '{{ regexFind "\\\\" "a" }}',
    '{{ regexFind "*" "a" }}', '{{ regexFind "(?P<n" "a" }}', '{{ regexFind "(?<n>a)" "a" }}', '{{ regexFind "(?z)" "a" }}',
    '{{ regexFind "[[:foo:]]" "a" }}', '{{ regexFind "\\\\pX" "a" }}', '{{ regexFind "a|*" "a" }}',
    '{{ regexFind "\\"`" "a" }}', '{{ regexFind "a+?" "aaa" }}', '{{ regexFind "a|ab" "ab" }}',
    '{{ regexFindAll "[0-9]+" "a1b22c333" -1 }}', '{{ regexFindAll "[0-9]+" "a1b22c333" 2 }}',
    '{{ regexFindAll "[0-9]+" "a1b22c333" 0 }}', '{{ regexFindAll "x*" "abc" -1 }}', '{{ regexFindAll "a*" "baaab" -1 }}',
    '{{ regexFindAll "" "é世" -1 }}', '{{ regexFindAll "x" "abc" -1 }}', '{{ regexFindAll "(" "a" 1 }}',
    '{{ regexFindAll "\\\\b" "ab cd" -1 | toJson }}', '{{ regexFindAll "^a" "aaa" -1 }}', '{{ regexFindAll "(?m)^a" "a\\na" -1 }}',
    '{{ regexFindAll "[0-9]+" "a1b22c333" -1 | typeOf }}',
    '{{ regexReplaceAll "a(x*)b" "-ab-axxb-" "${1}W" }}', '{{ regexReplaceAll "a(x*)b" "-ab-axxb-" "$1W" }}',
    '{{ regexReplaceAll "a(x*)b" "-ab-axxb-" "$$1" }}', '{{ regexReplaceAll "a(?P<x>x*)b" "-ab-axxb-" "<${x}>" }}',
    '{{ regexReplaceAll "a(?P<x>x*)b" "-ab-axxb-" "<$x>" }}', '{{ regexReplaceAll "x*" "abc" "-" }}',
    '{{ regexReplaceAll "a*" "baaac" "-" }}', '{{ regexReplaceAll "" "é世" "|" }}', '{{ regexReplaceAll "(" "a" "b" }}',
    '{{ regexReplaceAll "a" "aaa" "$2" }}', '{{ regexReplaceAll "a" "aaa" "${" }}', '{{ regexReplaceAll "a" "aaa" "$" }}',
    '{{ regexReplaceAll "(a)" "aaa" "${1" }}', '{{ regexReplaceAll "(a)(b)?" "ab a" "[$2]" }}',
    '{{ regexReplaceAll "(a)" "a" "$01 $1x ${1}x $100" }}', '{{ regexReplaceAll "(?P<é>a)" "a" "$é" }}',
    '{{ regexReplaceAll "\\\\s+" "a  b \\t c" " " }}', '{{ regexReplaceAll "^" "ab" ">" }}', '{{ regexReplaceAll "$" "ab" "<" }}',
    '{{ regexReplaceAll "b*" "abbbc" "X" }}',
    '{{ regexReplaceAllLiteral "a(x*)b" "-ab-axxb-" "${1}" }}', '{{ regexReplaceAllLiteral "" "ab" "$" }}',
    '{{ regexReplaceAllLiteral "(" "a" "b" }}',
    '{{ regexSplit "z+" "pizza" -1 }}', '{{ regexSplit "z+" "pizza" 0 }}', '{{ regexSplit "z+" "pizza" 1 }}',
    '{{ regexSplit "z+" "pizza" 2 }}', '{{ regexSplit "" "abc" -1 }}', '{{ regexSplit "a" "" -1 }}',
    '{{ regexSplit "" "" -1 }}', '{{ regexSplit "x*" "axbxxc" -1 }}', '{{ regexSplit "," ",a,,b," -1 }}',
    '{{ regexSplit "(" "a" -1 }}', '{{ regexSplit "z+" "pizza" -1 | typeOf }}', '{{ regexSplit "a" "a" -1 | toJson }}',
    '{{ regexSplit "[" "a" 1 }}',
])

each("reflect", [
    '{{ typeOf .s }}', '{{ typeOf .n }}', '{{ typeOf 1 }}', '{{ typeOf 1.5 }}', '{{ typeOf .nul }}', '{{ typeOf .missing }}',
    '{{ typeOf .l }}', '{{ typeOf .m }}', '{{ typeOf .t }}', '{{ typeOf (split "," "a") }}', '{{ typeOf (int64 1) }}',
    '{{ typeOf "x" }}', '{{ typeOf (until 1) }}', '{{ typeOf (regexFindAll "a" "a" -1) }}',
    '{{ typeIs "string" .s }}', '{{ typeIs "float64" .n }}', '{{ typeIs "int" .n }}', '{{ typeIs "<nil>" .nul }}',
    '{{ typeIs "[]interface {}" .l }}', '{{ typeIsLike "string" .s }}', '{{ typeIsLike "float64" 1.0 }}',
    '{{ typeIsLike "int" "x" }}', '{{ typeIsLike "map[string]interface {}" .m }}',
    '{{ kindOf .s }}', '{{ kindOf .n }}', '{{ kindOf 1 }}', '{{ kindOf .nul }}', '{{ kindOf .l }}', '{{ kindOf .m }}',
    '{{ kindOf .t }}', '{{ kindOf .missing }}', '{{ kindOf (int64 1) }}', '{{ kindOf (split "," "a") }}',
    '{{ kindIs "string" .s }}', '{{ kindIs "slice" .l }}', '{{ kindIs "map" .m }}', '{{ kindIs "invalid" .nul }}',
    '{{ kindIs "int" .n }}', '{{ kindIs "float64" .n }}',
    '{{ deepEqual .m .m }}', '{{ deepEqual .l (list 1 "two" 3.5 .nul .t) }}', '{{ deepEqual 1 1.0 }}',
    '{{ deepEqual .n 3.0 }}', '{{ deepEqual .n 3 }}', '{{ deepEqual "a" "a" }}', '{{ deepEqual .nul .missing }}',
    '{{ deepEqual .el (list) }}', '{{ deepEqual .em (dict) }}', '{{ deepEqual (list "a") (splitList "," "a") }}',
    '{{ deepEqual (dict "a" 1) (dict "a" 1) }}', '{{ deepEqual (dict "a" 1) (dict "a" 2) }}', '{{ deepEqual .nul .nul }}',
    '{{ deepEqual (int64 1) 1 }}', '{{ deepEqual (until 2) (until 2) }}',
])

each("env", [
    '{{ env "PLINTHOR_SPRIG_TEST" }}', '{{ env "PLINTHOR_SPRIG_UNSET" }}', '{{ env "" }}',
    '{{ expandenv "a $PLINTHOR_SPRIG_TEST b" }}', '{{ expandenv "${PLINTHOR_SPRIG_TEST}x" }}',
    '{{ expandenv "$PLINTHOR_SPRIG_TESTx" }}', '{{ expandenv "$PLINTHOR_SPRIG_UNSET|" }}', '{{ expandenv "$" }}',
    '{{ expandenv "a$" }}', '{{ expandenv "$$" }}', '{{ expandenv "${}" }}', '{{ expandenv "${" }}',
    '{{ expandenv "${PLINTHOR_SPRIG_TEST" }}', '{{ expandenv "$-x" }}', '{{ expandenv "$ x" }}', '{{ expandenv "${1}" }}',
    '{{ expandenv "${a b}" }}', '{{ expandenv "%$/" }}', '{{ expandenv "no vars" }}', '{{ expandenv "$é" }}',
])



def regenerate(oracle, out_path):
    """Runs every case through the oracle's batch mode and records its answer."""
    env = dict(os.environ, PLINTHOR_SPRIG_TEST="v a$l")
    env.pop("PLINTHOR_SPRIG_UNSET", None)
    feed = "".join(json.dumps(c, ensure_ascii=False) + "\n" for c in cases).encode()
    answers = subprocess.run([oracle, "batch", "--timeout=20"], input=feed, env=env, check=True,
                             capture_output=True).stdout.decode().splitlines()
    assert len(answers) == len(cases), (len(answers), len(cases))
    with open(out_path, "w", encoding="utf-8") as f:
        for c, line in zip(cases, answers):
            a = json.loads(line)
            assert a["id"] == c["id"], (a["id"], c["id"])
            c.update({k: a[k] for k in ("output", "error", "output_b64") if k in a})
            f.write(json.dumps(c, ensure_ascii=False, sort_keys=True) + "\n")
    print("%d cases" % len(cases), file=sys.stderr)


if __name__ == "__main__":
    if len(sys.argv) == 3:
        regenerate(sys.argv[1], sys.argv[2])
    else:
        write()
