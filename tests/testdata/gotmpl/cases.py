#!/usr/bin/env python3
"""Engine cases: prints one JSON line per case in the oracle's batch input format.

Only the engine and its builtins are exercised (no library functions), so every
case must render here exactly as the reference renders it. `slice` is left out:
the reference's function set replaces the builtin of that name.
"""
import json
import zlib
import sys

cases = []


def case(group, template, data=None, missingkey=None):
    c = {"id": f"{group}-{sum(1 for x in cases if x['id'].startswith(group + '-')) + 1}", "template": template}
    if data is not None:
        c["data"] = data
    if missingkey is not None:
        c["missingkey"] = missingkey
    cases.append(c)


D = {
    "s": "hello", "e": "", "n": 3, "f": 2.5, "z": 0, "neg": -4, "big": 1000000, "t": True, "fa": False,
    "nul": None, "l": [1, "two", 3.5, None, True], "el": [], "m": {"a": 1, "b": {"c": "deep"}, "n": None},
    "em": {}, "ls": ["x", "y", "z"], "nested": {"list": [{"name": "a", "v": 1}, {"name": "b", "v": 2}]},
    "html": "<a href='x'>&\"</a>", "uni": "h\u00e9llo \u2028 \u4e16", "num": "42",
    "maps": [{"k": "1"}, {"k": "2"}],
}

# --- text, actions, comments, trim markers
for t in ["plain text", "", "{{/* c */}}", "a{{/* c */}}b", "a {{- /* c */ -}} b", "a\n{{- /* c */}}\nb",
          "{{- /* c */ -}}", "{{/* multi\nline */}}x", "x{{/*c*/ -}}  \n y", "a  {{- 1 -}}  b", "a {{- 1}} b",
          "a {{1 -}} b", "a\n\t {{- 1 -}} \n\tb", "{{-1}}", "{{- -1}}", "{{1 - 1}}", "{{ -1 -}}x",
          "{{- 3 }}", "{{1}}{{2}}", "}} {{1}} {{", "{{\"}}\"}}", "{{`{{`}}", "line1\nline2\n{{.n}}\n",
          "{{ .s }}", "{{.s}}{{.s}}", "{{ . }}", "{{.}}", "{{/**/}}", "a {{- /**/}}", "{{ /* sp */ }}",
          "{{- /* x */}}  y", "x  {{-/* x */}}", "{{ 1 }}  {{- 2 -}}  {{ 3 }}", "a\r\n{{- 1 -}}\r\nb"]:
    case("text", t, D)

# --- literals
for t in ["{{1}}", "{{-5}}", "{{+5}}", "{{1.5}}", "{{1e3}}", "{{1E-3}}", "{{1000000.0}}", "{{123456.0}}",
          "{{0.000001}}", "{{0.0001}}", "{{1e21}}", "{{0x1F}}", "{{0X1f}}", "{{0o17}}", "{{0O17}}", "{{017}}",
          "{{0b1011}}", "{{0B11}}", "{{1_000_000}}", "{{0x_ff}}", "{{0x1p4}}", "{{0x1.8p1}}", "{{'a'}}",
          "{{'\\n'}}", "{{'\\x41'}}", "{{'\\u00e9'}}", "{{'\u00e9'}}", "{{'\\''}}", "{{\"a\\tb\"}}",
          "{{\"\\u00e9\\U0001F600\"}}", "{{\"\\x41\\101\"}}", "{{`raw\\n`}}", "{{`multi\nline`}}",
          "{{true}}", "{{false}}", "{{1i}}", "{{2.5i}}", "{{1+2i}}", "{{1-2i}}", "{{-1.5+0.5i}}", "{{0i}}",
          "{{9223372036854775807}}", "{{-9223372036854775808}}", "{{9223372036854775808}}",
          "{{18446744073709551615}}", "{{18446744073709551616}}", "{{1__0}}", "{{1_}}", "{{0x}}", "{{08}}",
          "{{1e}}", "{{1e400}}", "{{1.e2}}", "{{.5}}", "{{-.5}}", "{{+.}}", "{{0x1.8}}", "{{1a}}", "{{1.2.3}}",
          "{{''}}", "{{'ab'}}", "{{'\\q'}}", "{{\"\\q\"}}", "{{\"\\'\"}}", "{{'\\\"'}}", "{{\"abc}}",
          "{{`abc}}", "{{'a}}", "{{\"a\nb\"}}", "{{nil}}", "{{-0}}", "{{-0.0}}", "{{1.0}}", "{{100}}",
          "{{1e6}}", "{{1.5e-7}}", "{{12345678.9}}", "{{3.0e0}}", "{{0x10 | print}}", "{{'x' | print}}",
          "{{\"\\xff\"}}", "{{\"\u00e9\\\\\"}}"]:
    case("lit", t, D)

# --- fields and missing keys
field_tpls = ["{{.s}}", "{{.missing}}", "{{.m.a}}", "{{.m.b.c}}", "{{.m.x}}", "{{.m.x.y}}", "{{.m.n}}",
              "{{.m.n.y}}", "{{.nul}}", "{{.nul.x}}", "{{.s.x}}", "{{.n.x}}", "{{.l.x}}", "{{.em.x}}",
              "{{.m.b}}", "{{.m}}", "{{.l}}", "{{.el}}", "{{.em}}", "{{$.s}}", "{{$.m.b.c}}", "{{$x := .m}}{{$x.b.c}}",
              "{{$x := .m.n}}{{$x.y}}", "{{$x := .missing}}{{$x.y}}", "{{(.m).a}}", "{{(.m.b).c}}", "{{(.nul).x}}",
              "{{(.missing).x}}", "{{.m.a.b}}", "{{with .m}}{{.b.c}}{{end}}", "{{range .l}}{{.x}}{{end}}",
              "{{with .n}}{{.x}}{{end}}", "{{.m.b.c.d}}", "a{{.x.y}}b", "{{.missing | print}}",
              "{{print .missing .nul}}", "{{.s 1}}", "{{.m.a 1}}", "{{1 | .m.a}}", "{{$.missing.x}}",
              "{{.n | print}}", "{{.ls}}", "{{.nested.list}}", "{{.big}}", "{{.f}}", "{{.neg}}", "{{.t}}",
              "{{.uni}}", "{{.html}}"]
for mk in [None, "default", "invalid", "zero", "error"]:
    for t in field_tpls:
        case("field" + (mk or ""), t, D, mk)
for mk in [None, "zero", "error"]:
    for t in ["{{.}}", "{{.x}}", "{{.x.y}}", "{{$}}", "{{$.x}}", "{{with .x}}a{{else}}b{{end}}", "{{range .}}x{{end}}",
              "{{len .}}", "{{index . 1}}", "{{print .}}", "{{not .}}", "{{and . 1}}", "{{or . 1}}"]:
        case("nildata" + (mk or ""), t, None, mk)
for t in ["{{.}}", "{{.x}}", "{{len .}}", "{{index . 0}}", "{{range .}}{{.}},{{end}}"]:
    for d in [1, "str", [1, 2], True, 2.5, {"x": None}]:
        case("dot", t, d)

# --- pipelines and parentheses
for t in ["{{.n | print}}", "{{.s | print \"a\"}}", "{{\"a\" | print \"b\" | print \"c\"}}", "{{1 | print 2 | print 3}}",
          "{{(print 1 2)}}", "{{print (print 1) (print 2)}}", "{{(1)}}", "{{((1))}}", "{{(.m).b.c}}",
          "{{print (.m.b).c}}", "{{(print \"x\") | print}}", "{{print | print}}", "{{1 | 2}}", "{{.s | \"x\"}}",
          "{{.s | .n}}", "{{.s | nil}}", "{{.s | true}}", "{{.s | .}}", "{{.s | $}}", "{{print 1 | len}}",
          "{{|}}", "{{1 |}}", "{{| 1}}", "{{()}}", "{{(1}}", "{{1)}}", "{{(1 2)}}", "{{print (1 2)}}",
          "{{print (len \"abc\") (len .ls)}}", "{{ print   1   2 }}", "{{print 1 2\n3}}", "{{\nprint 1\n}}",
          "{{(print 1).x}}", "{{(.ls).x}}", "{{print .s|print}}", "{{print \"a\"|printf \"%s-%s\" \"b\"}}",
          "{{not 1 | not}}", "{{nil | print}}", "{{print nil}}", "{{(nil).x}}", "{{nil.x}}", "{{1.x}}",
          "{{\"s\".x}}", "{{true.x}}", "{{..x}}", "{{.x..y}}", "{{$x.}}", "{{$x := 1}}{{$x.}}", "{{. x}}",
          "{{.s.}}", "{{print,}}", "{{print ,}}", "{{a=b}}", "{{:}}", "{{1 := 2}}", "{{@}}", "{{#}}", "{{\x01}}",
          "{{\u20ac}}", "{{.\u20ac}}", "{{.a\u20ac}}", "{{print}}", "{{println}}", "{{println 1 \"a\" 2}}",
          "{{print 1 \"a\" 2 \"b\" \"c\" 3 4}}", "{{print 1.5 2}}", "{{print .l}}", "{{print .m}}"]:
    case("pipe", t, D)

# --- variables
for t in ["{{$x := 1}}{{$x}}", "{{$x := 1}}{{$x = 2}}{{$x}}", "{{$x = 2}}", "{{$x}}", "{{$}}", "{{$.n}}",
          "{{$x := .m}}{{$x.a}}", "{{$x := 1}}{{if true}}{{$x := 2}}{{$x}}{{end}}{{$x}}",
          "{{$x := 1}}{{if true}}{{$x = 2}}{{end}}{{$x}}", "{{if true}}{{$y := 1}}{{end}}{{$y}}",
          "{{with $x := .n}}{{$x}}{{end}}", "{{with $x := .n}}{{end}}{{$x}}", "{{range $i, $e := .ls}}{{$i}}={{$e}},{{end}}",
          "{{range $e := .ls}}{{$e}}{{end}}", "{{range $k, $v := .m}}{{$k}}:{{$v}};{{end}}", "{{range $i, $e := .ls}}{{end}}{{$i}}",
          "{{$x := 1}}{{range .ls}}{{$x = .}}{{end}}{{$x}}", "{{$x, $y := 1}}", "{{$x, $y := 1, 2}}",
          "{{range $a, $b, $c := .ls}}{{end}}", "{{range $a, 1 := .ls}}{{end}}", "{{$x := 1 | print}}{{$x}}",
          "{{$x := $x}}", "{{$x := 1}}{{$x := 2}}{{$x}}", "{{$x := print 1 2}}{{$x}}", "{{$x := .missing}}{{$x}}",
          "{{$x := .nul}}{{$x}}", "{{$x := .nul}}{{print $x}}", "{{$ := 1}}{{$}}", "{{$ = 1}}{{$}}",
          "{{$x := 1}}{{$x 2}}", "{{$x := 1}}{{2 | $x}}", "{{$x:=3}}{{$x}}", "{{$x=3}}", "{{$x := 1}}{{$x=3}}{{$x}}",
          "{{define \"t\"}}{{$}}{{end}}{{$x := 5}}{{template \"t\" 7}}", "{{define \"t\"}}{{$x}}{{end}}{{$x := 5}}{{template \"t\"}}",
          "{{$x := 1}}{{with .m}}{{$x}}{{$.n}}{{end}}", "{{range $i, $e := .ls}}{{$i = 10}}{{$i}}{{end}}",
          "{{$x := 0}}{{range $i, $e := .ls}}{{$x = $i}}{{end}}{{$x}}", "{{$x := .ls}}{{range $x}}{{.}}{{end}}",
          "{{$x := 1}}{{$x.y}}", "{{$x := .m}}{{$x.b.c}}{{$x.zz}}", "{{$_ := 1}}{{$_}}", "{{$x1 := 1}}{{$x1}}",
          "{{$\u00e9 := 1}}{{$\u00e9}}", "{{$x := (print 1)}}{{$x}}", "{{($x := 1)}}", "{{print ($x := 1) $x}}",
          "{{if $x := .n}}{{$x}}{{end}}", "{{if $x := .z}}a{{else}}{{$x}}{{end}}"]:
    case("var", t, D)

# --- if / else if / with / range
for t in ["{{if .t}}y{{end}}", "{{if .fa}}y{{else}}n{{end}}", "{{if .z}}y{{else if .n}}n{{end}}",
          "{{if .z}}a{{else if .fa}}b{{else}}c{{end}}", "{{if .z}}a{{else if .fa}}b{{else if .s}}c{{else}}d{{end}}",
          "{{if}}{{end}}", "{{if .t}}", "{{if .t}}{{else}}", "{{if .t}}{{else}}{{else}}{{end}}", "{{end}}", "{{else}}",
          "{{if .t}}{{end}}{{end}}", "{{if .t}}{{else if}}{{end}}", "{{if .t}}a{{else if .t}}b{{else}}c{{end}}x",
          "{{if .e}}y{{else}}n{{end}}", "{{if .el}}y{{else}}n{{end}}", "{{if .em}}y{{else}}n{{end}}",
          "{{if .nul}}y{{else}}n{{end}}", "{{if .missing}}y{{else}}n{{end}}", "{{if .m}}y{{end}}", "{{if .l}}y{{end}}",
          "{{if .f}}y{{end}}", "{{if 0.0}}y{{else}}n{{end}}", "{{if 0i}}y{{else}}n{{end}}", "{{if 1i}}y{{end}}",
          "{{if \"\"}}y{{else}}n{{end}}", "{{if nil}}y{{end}}", "{{if .neg}}y{{end}}", "{{if 1 2}}{{end}}",
          "{{if .t}} {{- \"trim\" -}} {{end}}", "{{with .s}}{{.}}{{end}}", "{{with .e}}{{.}}{{else}}empty{{end}}",
          "{{with .m}}{{.a}}{{end}}", "{{with .missing}}x{{else}}{{.n}}{{end}}", "{{with .m.b}}{{.c}}{{$.n}}{{end}}",
          "{{with .z}}a{{else if .n}}b{{end}}", "{{with .z}}a{{else with .n}}b{{end}}", "{{range .z}}a{{else if .n}}b{{end}}",
          "{{with}}{{end}}", "{{with .s}}{{else}}{{else}}{{end}}", "{{range .ls}}{{.}}{{end}}", "{{range .ls}}{{.}}{{else}}none{{end}}",
          "{{range .el}}{{.}}{{else}}none{{end}}", "{{range .em}}{{.}}{{else}}none{{end}}", "{{range .missing}}x{{else}}none{{end}}",
          "{{range .nul}}x{{else}}none{{end}}", "{{range .m}}{{.}};{{end}}", "{{range .l}}[{{.}}]{{end}}",
          "{{range .nested.list}}{{.name}}={{.v}} {{end}}", "{{range .s}}x{{end}}", "{{range .n}}x{{end}}",
          "{{range .f}}x{{end}}", "{{range .t}}x{{end}}", "{{range 3}}x{{end}}", "{{range $i, $c := \"ab\"}}{{end}}",
          "{{range .ls}}{{if eq . \"y\"}}{{break}}{{end}}{{.}}{{end}}", "{{range .ls}}{{if eq . \"y\"}}{{continue}}{{end}}{{.}}{{end}}",
          "{{range .ls}}{{break}}{{else}}e{{end}}", "{{break}}", "{{continue}}", "{{if true}}{{break}}{{end}}",
          "{{range .ls}}{{break 1}}{{end}}", "{{range .ls}}{{continue}}x{{end}}done",
          "{{range .ls}}{{range .}}{{end}}{{end}}", "{{range $i, $x := .nested.list}}{{range $j, $y := $.ls}}{{$i}}{{$j}} {{end}}{{end}}",
          "{{range .ls}}{{range $.ls}}{{if eq . \"y\"}}{{break}}{{end}}{{.}}{{end}}|{{end}}",
          "{{range .ls}}{{with .}}{{if eq . \"y\"}}{{continue}}{{end}}{{end}}{{.}}{{end}}",
          "{{define \"t\"}}{{break}}{{end}}{{range .ls}}{{template \"t\"}}{{end}}", "{{range .maps}}{{.k}}{{end}}",
          "{{range $k, $v := .m}}{{$k}}{{end}}", "{{range $v := .m}}{{$v}}{{end}}",
          "{{range .}}{{.}}{{end}}", "{{range $k, $v := .}}{{$k}} {{end}}", "{{if .t}}{{range .ls}}{{.}}{{end}}{{end}}",
          "{{range .ls -}} {{.}} {{- end}}", "{{range .ls}}\n  {{- .}}\n{{- end}}", "{{range .l}}{{if .}}{{.}}{{end}}{{end}}",
          "{{range .ls}}{{else}}{{else}}{{end}}", "{{range}}{{end}}", "{{range .ls}}", "{{if .t}}{{range .ls}}{{end}}",
          "{{if .t}}a{{else if .t}}", "{{if .t}}{{define \"x\"}}{{end}}{{end}}", "{{with $x := .m}}{{$x.a}}{{end}}",
          "{{with $x := .z}}{{else}}{{$x}}{{end}}", "{{range $i := .ls}}{{$i}}{{end}}"]:
    case("ctl", t, D)

# --- define, template, block
for t in ["{{define \"a\"}}A{{end}}{{template \"a\"}}", "{{define \"a\"}}A{{.}}{{end}}{{template \"a\" .n}}",
          "{{template \"a\"}}", "{{template \"a\" .}}{{define \"a\"}}{{.s}}{{end}}", "{{define \"a\"}}A{{end}}",
          "{{define \"a\"}}A{{end}}  \n", "{{define \"a\"}}A{{end}}x{{define \"a\"}}B{{end}}", "{{define \"a\"}}{{end}}{{define \"a\"}}B{{end}}{{template \"a\"}}",
          "{{define \"base\"}}B{{end}}x", "{{define \"base\"}}B{{end}}", "{{define \"base\"}}B{{end}} ", "{{block \"b\" .}}default {{.s}}{{end}}",
          "{{block \"b\" .n}}[{{.}}]{{end}}{{template \"b\" 7}}", "{{block \"b\"}}x{{end}}", "{{block}}{{end}}", "{{block \"b\" .}}x",
          "{{define \"a\"}}{{template \"b\" .}}{{end}}{{define \"b\"}}B{{.}}{{end}}{{template \"a\" 1}}",
          "{{define \"r\"}}{{if gt . 0}}{{.}} {{template \"r\" (len (printf \"%*s\" (print .) \"\"))}}{{end}}{{end}}x",
          "{{define}}{{end}}", "{{define \"a\" 1}}{{end}}", "{{define a}}{{end}}", "{{define `a`}}A{{end}}{{template `a`}}",
          "{{define \"a\"}}{{else}}{{end}}", "{{define \"a\"}}", "{{template}}", "{{template 1}}", "{{template \"a\" 1 2}}",
          "{{define \"a\"}}{{.}}{{end}}{{template \"a\" print 1 2}}", "{{define \"a\"}}{{.}}{{end}}{{template \"a\" 1 | print}}",
          "{{define \"a\"}}x{{.missing}}{{end}}{{template \"a\" .}}", "{{define \"a\"}}{{.m.x.y}}{{end}}{{template \"a\" .}}",
          "{{define \"a\"}}{{len 1}}{{end}}\n\n{{template \"a\"}}", "{{define \"a\"}}\n{{.m.n.z}}{{end}}{{template \"a\" .}}",
          "{{define \"a\"}}{{template \"a\" .}}{{end}}{{template \"a\" .}}", "{{template \"a\" $x := 1}}",
          "{{define \"a\"}}{{$}}{{end}}{{template \"a\" .m.a}}", "{{define \"a\"}}a{{end}}{{define \"b\"}}b{{end}}{{template \"b\"}}{{template \"a\"}}",
          "{{define \"a\"}}{{define \"b\"}}{{end}}{{end}}", "{{if true}}{{template \"a\"}}{{end}}{{define \"a\"}}A{{end}}",
          "{{define \"a\"}}{{range .}}{{.}}{{end}}{{end}}{{template \"a\" .ls}}", "{{define \"a\"}} {{- . -}} {{end}}[{{template \"a\" 1}}]",
          "{{define \"\"}}empty{{end}}{{template \"\"}}", "{{define \"a b\"}}sp{{end}}{{template \"a b\"}}",
          "{{define \"a\"}}{{.}}{{end}}{{template \"a\" nil}}", "{{block \"b\" .}}{{break}}{{end}}"]:
    case("tmpl", t, D)

# --- and / or / not
for t in ["{{and 1 2}}", "{{and 0 2}}", "{{and 1 0}}", "{{and}}", "{{and 1}}", "{{or 0 \"\"}}", "{{or 0 \"x\"}}", "{{or 1 2}}",
          "{{or}}", "{{or .missing .s}}", "{{and .s .missing}}", "{{and .missing .s}}", "{{or .nul 0}}", "{{and .nul 1}}",
          "{{or .el .em .e .z .fa}}", "{{and .l .m .s .n .t}}", "{{not 0}}", "{{not 1}}", "{{not .missing}}", "{{not .nul}}",
          "{{not .e}}", "{{not .el}}", "{{not}}", "{{not 1 2}}", "{{1 | and 1}}", "{{0 | or 0}}", "{{1 | and 0}}",
          "{{\"x\" | or 0}}", "{{or 0 (len .ls)}}", "{{and 1 (index .ls 5)}}", "{{or 1 (index .ls 5)}}",
          "{{and 0 (index .ls 5)}}", "{{or .t (len 1)}}", "{{and .fa (len 1)}}", "{{and .t (len 1)}}",
          "{{if and .t .n}}y{{end}}", "{{if or .z .e}}y{{else}}n{{end}}", "{{and 1 nil}}", "{{or nil 0}}",
          "{{or .missing}}", "{{and .m.n}}", "{{print (and 1 .missing)}}", "{{not 0i}}", "{{not .m}}"]:
    case("logic", t, D)

# --- comparisons
vals = ["1", "-1", "2", "1.0", "1.5", "\"1\"", "\"a\"", "\"b\"", "true", "false", "nil", ".n", ".f", ".s", ".missing",
        ".nul", ".l", ".m", "1i", "'a'", ".big", ".z"]
for op in ["eq", "ne", "lt", "le", "gt", "ge"]:
    for a in vals:
        for b in vals:
            if (zlib.crc32((a + b + op).encode()) % 3 == 0) or a == b or op in ("eq", "lt"):
                case("cmp", "{{" + op + " " + a + " " + b + "}}", D)
for t in ["{{eq 1 2 3 1}}", "{{eq 1 2 3}}", "{{eq 1}}", "{{eq}}", "{{eq .s \"x\" \"hello\"}}", "{{eq 1 2 \"a\"}}",
          "{{eq 1 1 \"a\"}}", "{{eq .n 3}}", "{{eq .n 3.0}}", "{{lt .n 4.0}}", "{{ne 1 2 3}}", "{{lt 1}}", "{{lt 1 2 3}}",
          "{{eq .ls .ls}}", "{{eq .m .m}}", "{{eq .l .m}}", "{{eq .m nil}}", "{{eq nil .m}}", "{{eq .missing nil}}",
          "{{eq .nul nil}}", "{{eq .nul .missing}}", "{{lt .s .s}}", "{{lt \"a\" \"b\"}}", "{{lt \"B\" \"a\"}}",
          "{{le \"a\" \"a\"}}", "{{gt \"\u00e9\" \"z\"}}", "{{eq 'a' 97}}", "{{lt -1 1}}", "{{eq 9223372036854775807 9223372036854775807}}",
          "{{lt .neg .z}}", "{{ge .f 2.5}}", "{{gt .big 999999}}", "{{eq (len .ls) 3}}", "{{lt (len .ls) 2}}",
          "{{eq .t true}}", "{{eq .t 1}}", "{{lt true false}}", "{{eq 1i 1i}}", "{{lt 1i 2i}}", "{{eq .l.x 1}}",
          "{{eq (index .l 0) 1.0}}", "{{eq (index .l 3) nil}}", "{{eq .m.a 1}}", "{{3 | eq .n}}", "{{eq .n | not}}",
          "{{1 | lt 0}}", "{{1 | le 0 1}}", "{{if eq .s \"hello\"}}y{{end}}", "{{if ne .n 3}}y{{else}}n{{end}}",
          "{{eq .s .s .n}}", "{{eq .n .s}}", "{{eq .ls 1}}", "{{ne .ls 1}}", "{{ne .m .m}}"]:
    case("cmp2", t, D)

# --- len, index
for t in ["{{len .s}}", "{{len .ls}}", "{{len .m}}", "{{len .em}}", "{{len .el}}", "{{len .e}}", "{{len .n}}", "{{len .nul}}",
          "{{len .missing}}", "{{len .uni}}", "{{len nil}}", "{{len}}", "{{len 1 2}}", "{{len \"\u00e9\"}}", "{{len .t}}",
          "{{len .f}}", "{{.ls | len}}", "{{index .ls 0}}", "{{index .ls 2}}", "{{index .ls 3}}", "{{index .ls -1}}",
          "{{index .ls 1.0}}", "{{index .ls \"1\"}}", "{{index .ls nil}}", "{{index .ls .missing}}", "{{index .ls .n}}",
          "{{index .ls .z}}", "{{index .ls 'a'}}", "{{index .m \"a\"}}", "{{index .m \"b\" \"c\"}}", "{{index .m \"x\"}}",
          "{{index .m \"n\"}}", "{{index .m 1}}", "{{index .m nil}}", "{{index .m .missing}}", "{{index .s 0}}",
          "{{index .s 4}}", "{{index .s 5}}", "{{index .uni 1}}", "{{index .n 0}}", "{{index .nul 0}}", "{{index .missing 0}}",
          "{{index nil 0}}", "{{index .ls}}", "{{index .m}}", "{{index}}", "{{index .l 3}}", "{{index .l 3 0}}",
          "{{index .nested \"list\" 1 \"name\"}}", "{{index .nested.list 0 \"v\"}}", "{{index .l 1 0}}",
          "{{index .ls 0 0}}", "{{index .m \"b\" \"x\" \"y\"}}", "{{index .em \"x\"}}", "{{print (index .m \"x\")}}",
          "{{index .l 9223372036854775807}}", "{{index .ls 1 | print}}", "{{index .t 0}}", "{{index .f 0}}",
          "{{index .l 0 | printf \"%v\"}}", "{{index .ls 1i}}", "{{index .ls true}}", "{{index .m true}}",
          "{{(index .nested.list 1).name}}", "{{with index .nested.list 0}}{{.name}}{{end}}"]:
    case("idx", t, D)

# --- print, printf, println, html, js, urlquery
for t in ["{{print 1 2}}", "{{print \"a\" \"b\"}}", "{{print 1 \"a\"}}", "{{print .n .s .f}}", "{{print .l .m}}",
          "{{print nil}}", "{{print .nul .missing}}", "{{print true false}}", "{{print 1.5 2.0}}", "{{print 1i}}",
          "{{println}}", "{{println 1 2}}", "{{println \"a\" \"b\"}}", "{{printf \"%d\" 3}}", "{{printf \"%d\" .n}}",
          "{{printf \"%d\" .f}}", "{{printf \"%v\" .f}}", "{{printf \"%s\" .s}}", "{{printf \"%q\" .s}}",
          "{{printf \"%x\" .s}}", "{{printf \"%5.2f|%-5d|%05d\" .f 3 4}}", "{{printf \"%v %v\" 1}}", "{{printf \"%v\" 1 2}}",
          "{{printf \"%T %T %T %T %T\" 1 1.5 \"s\" .l .m}}", "{{printf \"%T\" .nul}}", "{{printf \"%T\" .missing}}",
          "{{printf \"%%\"}}", "{{printf}}", "{{printf 1}}", "{{printf .s}}", "{{printf \"%s\" nil}}", "{{printf \"%d\" \"x\"}}",
          "{{printf \"%v\" .m}}", "{{printf \"%+v\" .m}}", "{{printf \"%#v\" .s}}", "{{printf \"%t\" .t}}", "{{printf \"%c\" 'x'}}",
          "{{printf \"%U\" 'x'}}", "{{printf \"%e\" 1234.5}}", "{{printf \"%g\" .big}}", "{{printf \"%08.3f\" -3.14159}}",
          "{{printf \"%o %b %X\" 8 5 255}}", "{{printf \"%s\" .ls}}", "{{printf \"%d\" .ls}}", "{{printf \"%v\" .uni}}",
          "{{printf \"%10s|%-10s|\" \"a\" \"b\"}}", "{{printf \"%.2s\" \"abcdef\"}}", "{{printf \"%*d\" 5 3}}",
          "{{printf \"%[2]v %[1]v\" 1 2}}", "{{printf \"%!\"}}", "{{printf \"%z\" 1}}", "{{.n | printf \"%03d\"}}",
          "{{printf \"%v\" 1000000.0}}", "{{printf \"%v\" 0.1}}", "{{printf \"%.1f\" 0.05}}", "{{printf \"%6.2v\" 3.14159}}",
          "{{html .html}}", "{{html \"a\" 1}}", "{{html 1 2}}", "{{html .nul}}", "{{html .missing}}", "{{html nil}}",
          "{{html}}", "{{html .ls}}", "{{html \"\\x00\"}}", "{{js .html}}", "{{js \"line\\nnew\\ttab\\r\"}}", "{{js .uni}}",
          "{{js \"\\x7f\\x01\"}}", "{{js 1 \"a\"}}", "{{js nil}}", "{{js \"a=b\"}}", "{{urlquery \"a b&c=d/e?f\"}}",
          "{{urlquery .uni}}", "{{urlquery \"~-_.\"}}", "{{urlquery 1 2}}", "{{urlquery .nul}}", "{{urlquery}}",
          "{{.html | html}}", "{{.s | js}}", "{{print .html | urlquery}}", "{{html .html .html}}", "{{js \"\\u2028\"}}",
          "{{js \"\\xff\"}}", "{{html \"\\xff\"}}", "{{print \"\\xff\"}}", "{{print 'a'}}", "{{print 0x10 1e2 1_0}}",
          "{{printf \"%v|%v\" .big 1e6}}", "{{printf \"%s %d\" .num .n}}", "{{printf \"%v\" (index .l 3)}}",
          "{{printf \"%v\" nil}}", "{{printf \"%d %d\" (len .s) (len .ls)}}"]:
    case("print", t, D)

# --- functions: unknown names, calls, errors
for t in ["{{nosuch}}", "{{nosuch 1}}", "{{.s | nosuch}}", "{{if nosuch}}{{end}}", "{{call}}", "{{call .s}}", "{{call nil}}",
          "{{call .missing}}", "{{call .nul}}", "{{call .m.a 1}}", "{{len 1 | print}}", "{{print (len 1)}}",
          "{{with len 1}}{{end}}", "{{range len 1}}{{end}}", "{{len .s 1}}", "{{not .s .s}}", "{{printf 1 2}}",
          "{{printf nil}}", "{{printf .missing}}", "{{eq .n (len 1)}}", "{{html (len 1)}}",
          "{{\"x\" | printf}}", "{{1 | printf \"%d\"}}", "{{.s | len | printf \"%d\"}}", "{{index 1 | print}}",
          "{{print 1 | printf \"%s!\"}}", "{{print \"a\" | len}}", "{{break}}", "{{continue}}", "{{else}}x",
          "{{end}}x", "{{if 1}}{{end}}{{end}}", "{{define \"x\"}}{{end}}{{else}}"]:
    case("fn", t, D)

# --- parse-error lines and positions
for t in ["line1\nline2 {{.s\n}}", "a\nb\n{{if .t}}\nc", "a\n{{ (1 }}", "\n\n{{ nosuch }}", "x\n{{ \"abc }}",
          "{{.s}}\n{{.m.x.y}}\n{{.m.n.z}}", "a\n\n   {{ len 1 }}", "{{/* c\nc */}}\n{{ len 1 }}", "{{\n\n.s\n\n|\nnosuch}}",
          "{{ 1\n+ }}", "{{`a\nb` | len}}\n{{ len 1 }}", "{{ if\n}}{{end}}", "{{ .s\n\n", "{{ /* x */ 1 }}",
          "{{ 1 /* x */ }}", "{{/* x */ 1}}", "{{/* x", "{{/* x */", "{{/* x */ }}", "{{- /* x */}}", "{{-/* x */}}",
          "{{ -/* x */}}", "{{/* x */-}}", "{{/* x */ -}}", "{{", "{{ ", "}}", "{{}}", "{{ }}", "{{-}}", "{{- }}",
          "{{ -}}", "{{- -}}", "a {{- }}", "{{\n}}", "{{.s", "{{.s }", "{{.s}", "{{.s -}", "{{ 1 2", "{{'",
          "{{\"", "{{`", "{{\"\\", "{{(", "{{)", "{{((1)", "{{(1))}}", "x\n{{ (\n1\n}}", "{{if .t}}\n\n{{else}}\n{{end",
          "{{range .ls}}\n{{break}}\n{{end}}\n{{break}}", "{{$x :=}}", "{{$x := }}", "{{$x}}\n{{$y}}", "{{ $x := 1 }}\n{{ $x.y.z }}",
          "{{.s | 1}}", "{{1 | .s | \"a\"}}", "{{.s | .s | nil}}", "{{$x := 1 | 2}}", "{{\"a\" \"b\"}}", "{{1 2 3}}",
          "{{. 1}}", "{{$ 1}}", "{{true 1}}", "{{nil 1}}", "{{(1) 2}}", "{{print}} {{- \n\n .missing.x }}"]:
    case("pos", t, D)
for mk in ["error", "zero"]:
    for t in ["line1\n\n  {{ .missing }}", "{{ .m.b.x }}", "{{ .m.b.c }} {{ .m.b.x.y }}", "{{range .nested.list}}{{.name}}{{.nope}}{{end}}",
              "{{with .m}}{{.a}} {{.zz}}{{end}}", "{{index .m \"zz\"}}", "{{ $x := .m }}{{ $x.zz }}", "{{ .nul.x }}",
              "{{ (.m).zz }}", "{{ .m.zz | print }}", "{{ print .m.zz }}", "{{ .em.a }}", "{{if .missing}}a{{end}}",
              "{{ .m.n }}", "{{ .m.n.x }}"]:
        case("mk" + mk, t, D, mk)

# --- a realistic values file
values = """# generated values
global:
  registry: {{ .info.imageRegistries.nembrix.host }}{{ with .info.imageRegistries.nembrix.prefix }}/{{ . }}{{ end }}
  mono: {{ .tfi.dockerRegistryMonoRepo }}
{{- if eq .tfi.dockerRegistryMonoRepo "true" }}
  image: {{ .info.imageRegistries.nembrix.host }}/all:{{ "api" }}-{{ .version }}
{{- else }}
  image: {{ .info.imageRegistries.nembrix.host }}/api:{{ .version }}
{{- end }}
replicas: {{ .replicas }}
{{- range $name, $svc := .services }}
{{ $name }}:
  port: {{ $svc.port }}
  enabled: {{ $svc.enabled }}
  {{- if $svc.env }}
  env:
  {{- range $k, $v := $svc.env }}
    - name: {{ $k }}
      value: {{ printf "%q" (print $v) }}
  {{- end }}
  {{- end }}
{{- end }}
resources: {{ if gt (len .services) 1 }}multi{{ else }}single{{ end }}
missing: {{ .nothing }}
"""
vdata = {"info": {"imageRegistries": {"nembrix": {"host": "reg.local:5000", "prefix": "team"}}},
         "tfi": {"dockerRegistryMonoRepo": "false"}, "version": "1.2.3", "replicas": 2,
         "services": {"api": {"port": 8080, "enabled": True, "env": {"A": "x", "B": 2.5}},
                      "web": {"port": 80, "enabled": False, "env": {}}}}
case("values", values, vdata)
case("values", values, vdata, "error")
vdata2 = json.loads(json.dumps(vdata))
vdata2["tfi"]["dockerRegistryMonoRepo"] = "true"
vdata2["info"]["imageRegistries"]["nembrix"]["prefix"] = ""
case("values", values, vdata2, "zero")

for c in cases:
    sys.stdout.write(json.dumps(c, ensure_ascii=False) + "\n")
