#!/usr/bin/env python3
"""The formatting corpus: printf cases (a format and its operands in the
reference's operand encoding), fmtv documents, and print/println operand
lists. Writes one JSON object per line; regen.sh adds the reference answers."""
import json
import sys

# Operands of every kind the system prints, in the reference's encoding:
# plain numbers are float64, {"int": N}, {"int64": N}, {"uint64": N},
# {"nil": true} and {"error": "text"} choose a Go type.
OPERANDS = [
    0.0, 1.0, -2.5, 3.14159, 1e6, 1e-7, 123456789.0, -0.0, 0.000123, 2.5e21,
    {"int": 0}, {"int": 42}, {"int": -42}, {"int": 65}, {"int": 0x1F600}, {"int": -1},
    {"int64": 9223372036854775807}, {"int64": -9223372036854775808},
    {"uint64": 18446744073709551615}, {"uint64": 255},
    True, False,
    "", "hello", "h\u00e9llo w\u00f6rld \u4e16\u754c", "tab\there\"q\\", "a`b", "\u00ad\u200b\ufeff\U0001F600",
    "\x07\x1b\x7f\u0085",
    {"nil": True}, {"error": "boom"},
    [1, "a", None, True, 2.5], {"b": 2, "a": [1, "x"], "c": None}, [], {}, [[]], {"k": {}},
]

VERBS = ["v", "T", "d", "s", "q", "x", "X", "o", "O", "b", "e", "E", "f", "F",
         "g", "G", "t", "c", "U", "z"]
FLAGS = ["", "+", "-", "#", " ", "0", "5", "-8", "08", ".2", "8.3", "+#", "# ",
         "-#10", "+.0", "010.4", ".0", "+08.1", "#.3", "+ "]


def printf_cases():
    cases = []
    for verb in VERBS:
        for flags in FLAGS:
            fmt = "|".join("%" + flags + verb for _ in OPERANDS)
            cases.append({"format": fmt, "args": OPERANDS})
    floats = [0.0, 1.0, 0.5, 1.5, 2.5, 0.125, 0.1, 1 / 3, 2 / 3, 100.0, 1e15, 1e16, 1e20,
              1e21, 1e-4, 1e-5, 9.999999e5, 999999.5, 1.7976931348623157e308, 5e-324,
              2.2250738585072014e-308, 123456.789, -98765.4321, 0.000999, 5.55, 6.65,
              3.0000000000000004, 1e23, 9.5, 0.05]
    for spec in ["%v", "%.0f", "%.1f", "%.2f", "%.3f", "%.10f", "%.20f", "%.0e", "%.1e",
                 "%.3e", "%.17e", "%.20e", "%.0g", "%.1g", "%.2g", "%.3g", "%.6g", "%.10g",
                 "%.17g", "%.25g", "%x", "%.0x", "%.1x", "%.3x", "%.14x", "%.20x", "%#.0x",
                 "%b", "%#g", "%#.2g", "%#.0f", "%#.0e", "%12.4e", "%-12.3g|", "%+.3e",
                 "%012.5f", "% .2f", "%#v", "%+v", "%08v", "%.100f"]:
        cases.append({"format": " ".join(spec for _ in floats), "args": floats})
    ints = [{"int": n} for n in [0, 1, -1, 7, 8, 255, 256, -255, 65535, 0x10FFFF, 0x110000,
                                  0xD800, 0xFFFD, 0xA0, 0x300, 1000000, -1000000]]
    ints += [{"int64": 9223372036854775807}, {"uint64": 18446744073709551615},
             {"int64": -9223372036854775808}]
    for spec in ["%d", "%5d", "%-5d|", "%05d", "%+d", "% d", "%.3d", "%.0d", "%8.3d",
                 "%08.3d", "%+05d", "% 05d", "%x", "%X", "%#x", "%#X", "%#08x", "%# x",
                 "%o", "%#o", "%O", "%#O", "%b", "%#b", "%c", "%5c", "%-3c|", "%q",
                 "%+q", "%#q", "%#+q", "%U", "%#U", "%.6U", "%#8U|", "%-10U|", "%010U",
                 "%#v", "%+v", "%x", "%.0x", "%#.0o"]:
        cases.append({"format": " ".join(spec for _ in ints), "args": ints})
    texts = ["", "a", "abc", "h\u00e9llo", "\u4e16\u754c", "\U0001F600x", "a\nb\tc",
             "`raw`", "\u2028\u00a0", "ok\ufeff", "\x00", "\u0378", "\U0010FFFF",
             "line\\back\"q'single"]
    for spec in ["%s", "%5s|", "%-5s|", "%05s", "%.2s", "%5.1s|", "%q", "%+q", "%#q",
                 "%#+q", "%10q|", "%-10q|", "%.3q", "%x", "%X", "% x", "%# x", "%#X",
                 "%#x", "% X", "%.1x", "%8x|", "%-8x|", "%08x", "%.0x", "%5.0x|",
                 "%#v", "%v", "%10v|", "%.2v", "%d", "%t", "%c"]:
        cases.append({"format": " ".join(spec for _ in texts), "args": texts})
    rest = [
        # argument indexes, width and precision from operands
        ("%[2]d %[1]d", [{"int": 1}, {"int": 2}]),
        ("%[3]*.[2]*[1]f", [12.0, {"int": 2}, {"int": 6}]),
        ("%d %d %#[1]x %#x", [{"int": 16}, {"int": 17}]),
        ("%[1]d %[1]x %[1]o %[1]q", [{"int": 65}]),
        ("%[5]d", [{"int": 1}, {"int": 2}]),
        ("%[0]d", [{"int": 1}]),
        ("%[-1]d", [{"int": 1}]),
        ("%[x]d", [{"int": 1}]),
        ("%[1]", [{"int": 1}]),
        ("%[1", [{"int": 1}]),
        ("%[", [{"int": 1}]),
        ("%[]d", [{"int": 1}]),
        ("%[2]2d", [{"int": 1}, {"int": 2}]),
        ("%[2].2d", [{"int": 1}, {"int": 2}]),
        ("%3[2]d", [{"int": 1}, {"int": 2}]),
        ("%.[2]d", [{"int": 1}, {"int": 2}]),
        ("%[1]*d", [{"int": 5}, {"int": 2}]),
        ("%[2]*[1]d", [{"int": 12}, {"int": 5}]),
        ("%[1]d %d %d", [{"int": 1}, {"int": 2}]),
        ("%[2]d %d", [{"int": 1}, {"int": 2}]),
        ("%[99999999999999]d", [{"int": 1}]),
        ("%*d", [{"int": 5}, {"int": 42}]),
        ("%-*d|", [{"int": 5}, {"int": 42}]),
        ("%*d|", [{"int": -5}, {"int": 42}]),
        ("%0*d", [{"int": -5}, {"int": 42}]),
        ("%.*d", [{"int": 5}, {"int": 42}]),
        ("%.*d", [{"int": -1}, {"int": 42}]),
        ("%*d", [4.0, {"int": 42}]),
        ("%*d", ["x", {"int": 42}]),
        ("%.*f", [2.0, 3.14159]),
        ("%*.*f|", [{"int": 10}, {"int": 3}, 3.14159]),
        ("%*d", [{"int64": 7}, {"int": 1}]),
        ("%*d", [{"uint64": 7}, {"int": 1}]),
        ("%*d", [{"int": 10000000}, {"int": 1}]),
        ("%*d", [{"uint64": 18446744073709551615}, {"int": 1}]),
        ("%.*d", [{"int": 10000000}, {"int": 1}]),
        ("%*d", [{"int": 5}]),
        ("%*", [{"int": 5}]),
        ("%.*", [{"int": 5}]),
        # operands missing, left over, and malformed formats
        ("%d %d", [{"int": 1}]),
        ("%s", []),
        ("%d", [{"int": 1}, "x", 2.5, {"nil": True}, {"error": "e"}, [1], {"a": 1}]),
        ("x", [{"int": 1}]),
        ("", [1.0, "a"]),
        ("%", []),
        ("abc%", [{"int": 1}]),
        ("%-", [{"int": 1}]),
        ("%5", [{"int": 1}]),
        ("%.", [{"int": 1}]),
        ("%5.", [{"int": 1}]),
        ("%.5", [{"int": 1}]),
        ("%%", []),
        ("%%", [{"int": 1}]),
        ("%5%|%-5%|%05%", []),
        ("100%% %d%%", [{"int": 7}]),
        ("%!", [{"int": 1}]),
        ("%\u00e4 %\u4e16", [{"int": 1}, "s"]),
        ("%A %Z %y %_ %1", [{"int": 1}, "s", 2.0, True, [1]]),
        ("%9999999999d", [{"int": 1}]),
        ("%.9999999999d", [{"int": 1}]),
        ("%1000000d|", []),
        ("%w", [{"error": "wrapped"}]),
        ("%w %v", ["a", "b"]),
        ("%p", [1.0]),
        ("%p", ["s"]),
        ("%p", [{"nil": True}]),
        ("%v %s", [{"nil": True}, {"nil": True}]),
        ("%T %T %T %T %T %T %T %T %T", [1.0, {"int": 1}, {"int64": 1}, {"uint64": 1}, "s", True, [1], {"a": 1}, {"error": "e"}]),
        ("%T|%10T|%-10T|%.3T", [{"nil": True}, 1.0, "s", [1]]),
        # composite operands under every verb
        ("%v %+v %#v", [[1, [2, [3, {"a": None}]]]] * 3),
        ("%5v|%-5v|%05v", [[1, "ab", None]] * 3),
        ("%x %X %q %s %d", [["ab", 255.0, {"k": "v"}]] * 5),
        ("%.1f %e %g %t", [[1.25, True, "s"]] * 4),
        ("%v %#v %d %s", [{"z": 1, "a": "x", "m": {"n": [None]}}] * 4),
        ("%v|%#v|%s|%x|%q|%d|%5v|%-8v|%.2v", [{"error": "bad thing"}] * 9),
        ("%#v %#v %#v %#v", ["", "q\"", "`", [[], {}]]),
        ("%+v %+d %+q %+s", [[1, -1], [1, -1], ["\u00e9"], ["\u00e9"]]),
        ("% v % d %# x", [[1, -1], [1, -1], ["ab", "c"]]),
    ]
    for fmt, args in rest:
        cases.append({"format": fmt, "args": args})
    return cases


def fmtv_cases():
    docs = [
        "null", "true", "false", "0", "-0", "-0.0", "3", "2.5", "1e6", "1000000", "999999",
        "17179869184", "1e-05", "0.0001", "0.00001234", "1e21", "1e20", "123456789012345678",
        "1.7976931348623157e308", "5e-324", "4.9e-324", "2.2250738585072014e-308",
        "0.1", "0.30000000000000004", "100", "1e100", "-1.5e-10", "12345.6789",
        '""', '"x y"', '"\\u00e9\\n\\t"', '"<nil>"', "[]", "{}", "[[]]", '{"a":{}}',
        "[1,3]", '[1,"a",null,true,2.5]', '{"b":[1,2],"a":1}',
        '{"a":[1,{"b":null}],"c":"x y","d":1e6}',
        '{"z":1,"A":2,"a":3,"_":4,"1":5,"":6,"\\u00e9":7}',
        '[{"k":[{"k":[1]}]}]', '{"m":{"n":{"o":"deep"}}}', '["a b", " ", ""]',
        '[[1,2],[3,[4,[5]]]]', '{"list":[],"map":{},"nil":null}',
    ]
    return [{"input": d} for d in docs]


def print_cases():
    # print and println of the template engine are Sprint and Sprintln.
    operand_lists = [
        [1.0, 2.0], ["a", "b"], [1.0, "a", 2.0], ["a", 1.0, "b"], [1.0, True],
        [True, False], ["", ""], ["", 1.0, ""], [[1], [2]], [{"a": 1}, "x", [1]],
        [None, 1.0], ["a", None, "b"], [None, None], [1.0], [],
    ]
    cases = []
    for fn in ["print", "println"]:
        for ops in operand_lists:
            names = " ".join(".a%d" % i for i in range(len(ops)))
            data = {"a%d" % i: v for i, v in enumerate(ops)}
            cases.append({"func": fn, "args": ops, "template": "{{%s %s}}" % (fn, names), "data": data})
    return cases


if __name__ == "__main__":
    which = sys.argv[1]
    cases = {"printf": printf_cases, "fmtv": fmtv_cases, "print": print_cases}[which]()
    for c in cases:
        sys.stdout.write(json.dumps(c, ensure_ascii=False) + "\n")
