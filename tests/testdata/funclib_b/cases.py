#!/usr/bin/env python3
"""Date, semver, digest, password, URL and AES cases in the oracle's batch
input format, one JSON line each. Everything here is deterministic given
TZ=America/New_York (regen.sh sets it); random and clock-dependent functions
are checked by shape in the C++ tests instead.

Ciphertexts for decryptAES come from the oracle's own encryptAES (see
regen.sh), so they prove the formats agree.
"""
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from casebook import case, cases, write  # noqa: E402


# ---- dates ----
T = 1700000000  # 2023-11-14 22:13:20 UTC
layouts = [
    "2006-01-02 15:04:05 MST",
    "Mon Jan _2 15:04:05 2006",
    "Monday, 02-Jan-06 15:04:05 MST",
    "3:04PM pm",
    "03:04:05.000 .999 .000000000",
    "-07 -0700 -07:00 -070000 -07:00:00",
    "Z07 Z0700 Z07:00 Z070000 Z07:00:00",
    "__2 002 _2 2 01 1 January Jan",
    "Janx Monx Mon_ _2006 2006_ 20061",
    "literal 1.0 ,000 .9x",
]
for lay in layouts:
    case("date", "{{ date %s %d }}" % (json.dumps(lay), T))
    case("date", "{{ dateInZone %s %d \"UTC\" }}" % (json.dumps(lay), T))
for zone in ["UTC", "Asia/Kolkata", "Australia/Lord_Howe", "America/St_Johns", "Europe/London", "Local", "",
             "Nope/Zone", "../etc/passwd", "Etc/GMT+5", "America/New_York"]:
    case("zone", '{{ dateInZone "2006-01-02 15:04:05.999 MST Z07:00" 1700000000 %s }}' % json.dumps(zone))
    case("zone", '{{ date_in_zone "Jan 2 15:04 MST" 1720000000 %s }}' % json.dumps(zone))
for sec in [0, -1, 1, 951782400, 4102444800, 4133980800, -2208988800, -5000000000, 253402300799, 1710054000,
            1710053999, 1730613600]:
    case("instant", '{{ date "2006-01-02 15:04:05 MST -0700 Mon 002" %d }}' % sec)
case("instant", '{{ htmlDate 1700000000 }} {{ htmlDateInZone 1700000000 "Asia/Tokyo" }}')
case("instant", '{{ date "2006" (int64 1700000000) }}')
case("instant", '{{ date "2006" .x | len }}', {"x": 1700000000})

to_dates = [
    ("2006-01-02", "2024-03-10"),
    ("2006-01-02", "2024-3-10"),
    ("2006-1-2", "2024-3-9"),
    ("2006-01-02 15:04", "2024-03-10 02:30"),
    ("2006-01-02 15:04", "2024-11-03 01:30"),
    ("2006-01-02T15:04:05Z07:00", "2024-03-10T12:00:00+05:30"),
    ("2006-01-02T15:04:05Z07:00", "2024-07-10T12:00:00Z"),
    ("2006-01-02T15:04:05Z07:00", "2024-07-10T12:00:00-04:00"),
    ("2006-01-02T15:04:05Z07:00", "2024-07-10T12:00:00.123456789-05:00"),
    ("2006-01-02 15:04:05 MST", "2024-07-10 12:00:00 EDT"),
    ("2006-01-02 15:04:05 MST", "2024-07-10 12:00:00 EST"),
    ("2006-01-02 15:04:05 MST", "2024-07-10 12:00:00 CEST"),
    ("2006-01-02 15:04:05 MST", "2024-07-10 12:00:00 UTC"),
    ("2006-01-02 15:04:05 MST", "2024-07-10 12:00:00 GMT+3"),
    ("2006-01-02 15:04:05 MST", "2024-07-10 12:00:00 +03"),
    ("2006-01-02 15:04:05.000", "2024-07-10 12:00:00.5"),
    ("2006-01-02 15:04:05.000", "2024-07-10 12:00:00.500"),
    ("2006-01-02 15:04:05", "2024-07-10 12:00:00.25"),
    ("2006-01-02 15:04:05.999", "2024-07-10 12:00:00"),
    ("Jan 2, 2006 at 3:04pm", "Feb 29, 2024 at 11:59am"),
    ("Jan 2, 2006 at 3:04pm", "Feb 30, 2024 at 11:59am"),
    ("Jan 2, 2006 at 3:04PM", "feb 3, 2024 at 12:01AM"),
    ("Monday January 2 2006", "Tuesday march 5 2024"),
    ("02/01/06", "31/12/68"),
    ("02/01/06", "31/12/69"),
    ("15:04", "23:59"),
    ("2006 002", "2024 060"),
    ("2006 __2", "2024  60"),
    ("2006-01-02", "2024-02-29x"),
    ("2006-01-02", ""),
    ("", ""),
    ("2006-01-02   15", "2024-01-02 15"),
    ("2006-01-02 -0700", "2024-01-02 +0100"),
    ("2006-01-02 -07", "2024-01-02 -03"),
    ("2006-01-02 Z07:00:00", "2024-01-02 +01:02:03"),
    ("2006-01-02 MST", "2024-01-02 ChST"),
    ("2006-01-02T15:04:05Z07:00", "2100-07-01T00:00:00Z"),
]
for lay, val in to_dates:
    case("toDate", "{{ toDate %s %s }}" % (json.dumps(lay), json.dumps(val)))
case("toDate", '{{ $t := toDate "2006-01-02 15:04" "2024-03-10 13:45" }}{{ $t.Year }} {{ $t.Month }} {{ $t.Day }} '
     '{{ $t.Hour }} {{ $t.Minute }} {{ $t.Second }} {{ $t.YearDay }} {{ $t.Weekday }} {{ $t.Unix }} {{ $t.Nanosecond }}')
case("toDate", '{{ (toDate "2006-01-02" "2024-03-10").Format "Jan 2 Mon" }}')
case("toDate", '{{ (toDate "2006-01-02" "2024-03-10").UTC }}')
case("toDate", '{{ (toDate "2006-01-02" "2024-01-31").AddDate 0 1 0 }}')
case("toDate", '{{ toDate "2006-01-02" "2024-03-10" | date "02.01.2006" }}')
case("toDate", '{{ toDate "2006-01-02" "2024-03-10" | unixEpoch }}')
case("toDate", '{{ toDate "2006-01-02" 5 }}')
case("toDate", '{{ unixEpoch 5 }}')

durations = ["1h", "-1h30m", "1.5h", "90m", "1h0m0.5s", "+5s", "300ms", "1us", "2\u00b5s", "7ns", "0", "",
             "1", "h", "1x", "1.h", ".5m", "-0", "2562047h", "2562048h", "1d"]
for d in durations:
    case("modify", '{{ toDate "2006-01-02 15:04:05" "2024-03-09 23:59:59" | dateModify %s }}' % json.dumps(d))
case("modify", '{{ date_modify "24h" (toDate "2006-01-02" "2024-03-09") }}')
case("modify", '{{ dateModify "1h" "x" }}')

# ---- semantic versions ----
for v in ["1.2.3", "v1.2.3", "1.2", "1", "1.2.3-beta.1+build.5", "1.2.3+meta", "01.2.3", "1.2.3-01",
          "1.2.3-0a", "1.2.3.4", "", "x", "1.2.3-", "99999999999999999999", "V1.2.3", " 1.2.3"]:
    case("semver", "{{ semver %s }}" % json.dumps(v))
case("semver", '{{ $v := semver "v1.2.3-rc.1+b7" }}{{ $v.Major }} {{ $v.Minor }} {{ $v.Patch }} '
     '{{ $v.Prerelease }} {{ $v.Metadata }} {{ $v.Original }} {{ $v.String }}')
case("semver", '{{ (semver "1.2.3").LessThan (semver "1.10.0") }} {{ (semver "1.2.3-a").Compare (semver "1.2.3") }}')
case("semver", '{{ (semver "v1.2.3-rc1").IncPatch }} {{ (semver "1.2.3").IncMinor }} {{ (semver "1.2.3").IncMajor }}')

constraints = [
    "1.2.3", "=1.2.3", "!=1.2.3", ">1.2.3", "<1.2.3", ">=1.2.3", "=>1.2.3", "<=1.2.3", "=<1.2.3",
    "~1.2.3", "~>1.2", "~1", "~0", "~0.0.0", "^1.2.3", "^0.2.3", "^0.0.3", "^0.0", "^0", "^1.2", "^1.x",
    "1.2.x", "1.x", "*", "x", "", ">1", ">1.2", "<=1", "<=1.2", "!=1.x", "!=1.2.x",
    "1.2 - 1.4", "1.2.3 - 2", ">=1.0, <2.0", ">=1.0 <2.0", "<1.0 || >=2.0", "~1.2 || ^3", ">= 1.2.3",
    ">=1.2.3-0", "^1.2.3-alpha", "~1.2.3-beta", "1.2.3-beta", "!1.2", "1.2.3 ||", ">=a", "1 - x",
    ">1.x", "<=1.2.x", "=1.2.3-rc.1", "1.2.3+meta", ">1.2.3-rc1",
]
versions = ["1.2.3", "1.2.4", "1.3.0", "2.0.0", "0.2.5", "0.0.3", "1.2.3-beta", "1.2.3-rc.1", "0.0.0", "v1.2"]
for c in constraints:
    row = " ".join('{{ semverCompare %s %s }}' % (json.dumps(c), json.dumps(v)) for v in versions)
    case("constraint", row)
for c in ["!1.2", ">=a", "1.2.3 ||", "1.2.3 - x.y", "1 2 3", "1.2.3,", ",1.2.3", "~1.2.3 ~1.3"]:
    case("constraint-error", '{{ semverCompare %s "1.2.3" }}' % json.dumps(c))
for v in ["x", "", "1.2.3.4", "1.2.3-01"]:
    case("constraint-error", '{{ semverCompare "^1" %s }}' % json.dumps(v))
for pre in [("1.0.0-alpha", "1.0.0-alpha.1"), ("1.0.0-alpha.1", "1.0.0-alpha.beta"), ("1.0.0-beta.2", "1.0.0-beta.11"),
            ("1.0.0-rc.1", "1.0.0"), ("1.0.0-1", "1.0.0-a"), ("1.0.0-a.b", "1.0.0-a")]:
    case("precedence", '{{ (semver %s).Compare (semver %s) }}' % (json.dumps(pre[0]), json.dumps(pre[1])))

# ---- digests ----
for s in ["", "a", "hello world", "h\u00e9llo \u4e16\u754c", "x" * 6000, "\n\t\u0000"]:
    q = json.dumps(s)
    case("digest", "{{ sha1sum %s }} {{ sha256sum %s }} {{ adler32sum %s }}" % (q, q, q))
case("digest", "{{ sha256sum .n }}", {"n": 5})
case("digest", "{{ .s | sha1sum }}", {"s": "piped"})

# ---- site passwords ----
for args in [(1, "long", "password", "user", "example.com"), (0, "maximum", "p", "u", "s"),
             (4294967295, "medium", "p\u00e4ss", "\u00fcser", "site.org"), (7, "short", "", "", ""),
             (2, "basic", "pw", "me", "x.y"), (3, "pin", "pw", "me", "x.y"), (1, "nope", "a", "b", "c")]:
    case("password", "{{ derivePassword %d %s %s %s %s }}" % ((args[0],) + tuple(json.dumps(a) for a in args[1:])))
case("password", '{{ derivePassword -1 "long" "a" "b" "c" }}')

# ---- URLs ----
for u in ["http://u:p@h:80/p?q#f", "https://example.com", "https://exa%41mple.com/", "http://[::1]:8080/x",
          "http://[fe80::1%25en0]/", "mailto:joe@example.com", "/a/b%20c?x=1&y=%zz", "a/b", "a:b/c", "//host/path",
          "///p", "http://h/a%2Fb", "http://h/%7e?#", "http://h/p?", "HTTP://H/P", "http://user@h", "http://@h",
          "http://h:port", "http://h:", "%zz", "http://a b/", "http://h/\u00e9", "*", "", "http://h/#a%20b",
          "http://h#f#g", "?q", "#f", "http://x%20y:p@h", "1http://h", ":x", "http://h/p\x7f",
          "http://[::1/", "http://h/a b"]:
    case("urlParse", "{{ urlParse %s }}" % json.dumps(u))
    case("urlRoundTrip", "{{ urlParse %s | urlJoin }}" % json.dumps(u))
for d in [{"scheme": "https", "host": "h", "path": "/a b", "query": "x=1", "fragment": "f g"},
          {"host": "h", "path": "p"}, {"path": "a:b"}, {"scheme": "mailto", "opaque": "x@y"},
          {"userinfo": "a:b", "host": "h"}, {"userinfo": "a@b", "host": "h"}, {"userinfo": "a b"},
          {"host": "h", "port": "1"}, {}, {"host": 5}, {"path": None}, {"fragment": "a!b(c)*'"},
          {"scheme": "http", "host": "h\u00e9"}, {"path": "/?x"}]:
    case("urlJoin", "{{ urlJoin . }}", d)

# ---- AES ----
for pw, b64 in [("k", ""), ("k", "abc"), ("k", "YWJj"), ("k", "MTIzNDU2Nzg5MDEyMzQ1Ng=="),
                ("k", "MTIzNDU2Nzg5MDEyMzQ1NjEyMzQ1Njc4OTAxMjM0NTY="), ("k", "MTIzNDU2Nzg5MDEyMzQ1NjEy"),
                ("k", "ab=c"), ("k", "a"), ("k", "abcde"), ("k", "ab==ab=="), ("k", "a==="), ("k", "ab\ncd")]:
    case("aes-error", "{{ decryptAES %s %s }}" % (json.dumps(pw), json.dumps(b64)))
case("aes", '{{ encryptAES "k" "" }}')
# Ciphertexts made by the reference, decrypted here: the formats must agree.
secrets = [("pw", "secret"), ("k", "exactly16bytes!!"), ("", "\u00e9t\u00e9"), ("0123456789abcdef0123456789abcdefXYZ", "x")]
oracle = os.environ["REF_ORACLE"]
req = "".join(json.dumps({"id": i, "template": "{{ encryptAES %s %s }}" % (json.dumps(p), json.dumps(t))}) + "\n"
              for i, (p, t) in enumerate(secrets))
out = subprocess.run([oracle, "batch"], input=req, capture_output=True, text=True, check=True).stdout
for (p, t), line in zip(secrets, out.splitlines()):
    case("aes", "{{ decryptAES %s %s }}" % (json.dumps(p), json.dumps(json.loads(line)["output"])))
case("aes", '{{ encryptAES "pw" "secret" | decryptAES "pw" }}')
case("aes", '{{ encryptAES "0123456789abcdef0123456789abcdefXYZ" "long key" | decryptAES "0123456789abcdef0123456789abcdef" }}')

# ---- keys and certificates: the deterministic failures ----
for t in ['{{ genPrivateKey "foo" }}', '{{ buildCustomCert "x" "y" }}', '{{ buildCustomCert "eHg=" "y" }}',
          '{{ buildCustomCert "eHg=" "eHg=" }}',
          '{{ buildCustomCert "LS0tLS1CRUdJTiBDRVJUSUZJQ0FURS0tLS0tCmFiY2QKLS0tLS1FTkQgQ0VSVElGSUNBVEUtLS0tLQo=" "eHg=" }}',
          '{{ genSelfSignedCert "a" (list 1) nil 3 }}', '{{ genSelfSignedCert "a" (list "1.2.3") nil 3 }}',
          '{{ genSelfSignedCert "a" nil (list 3) 3 }}', '{{ genSignedCert "a" nil nil 3 "x" }}',
          '{{ genSelfSignedCert "a" (list "::1" "01.2.3.4") nil 3 }}', '{{ genCA "a" "3" }}',
          '{{ randAlpha -1 }}|{{ randNumeric 0 }}|{{ shuffle "" }}|{{ shuffle "x" }}|{{ shuffle "\u00e9" }}',
          '{{ randAscii "x" }}']:
    case("crypto-error", t)

write()
