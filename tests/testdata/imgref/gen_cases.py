#!/usr/bin/env python3
"""Writes cases.txt: image references, one a line (the empty line is the empty
reference). Hand-picked cases by class, then lengths around each limit.
Lines are bytes: some cases are deliberately not valid UTF-8.
Usage: python3 tests/testdata/imgref/gen_cases.py"""
import os

H = "0123456789abcdef" * 8  # 128 lower-case hex digits


def hexd(n, s=H):
    return (s * (n // len(s) + 1))[:n]


def cases():
    c = []
    # Docker Hub short names, the library namespace and the legacy domain.
    c += ["nginx", "nginx:1.25", "nginx:latest", "library/nginx", "library/nginx:1",
          "docker.io/nginx", "docker.io/library/nginx", "docker.io/team/app:v1",
          "index.docker.io/nginx", "index.docker.io/library/nginx:1", "index.docker.io/team/app",
          "registry-1.docker.io/nginx", "docker.io/library/a/b", "library/a/b",
          "team/app", "team/app/sub", "a/b/c/d/e", "docker.io", "docker.io/", "index.docker.io",
          "docker.io:443/app", "Docker.io/app", "DOCKER.IO/app", "library", "library/"]
    # Registries: host names, ports, IP addresses, localhost.
    c += ["registry.example.com/team/app:1.0", "registry.example.com:5000/app",
          "Registry.Example.COM/app", "example.COM/app", "example.com", "example.com:443",
          "example.com/app", "localhost/app", "localhost:5000/app:tag", "localhost:5000",
          "localhost", "LOCALHOST/app", "Localhost/app", "localhost/App", "localhost.localdomain/app",
          "127.0.0.1/app", "127.0.0.1:5000/app", "[::1]/app", "[::1]:5000/app",
          "[fe80::1%eth0]/app", "[2001:db8::1]:443/team/app:1", "a.b/c", "a-b.c-d/e", "-a.com/b",
          "a-.com/b", "a.com:/b", "a.com:abc/b", "a.com:5000:6000/b", ":5000/b", ".com/b",
          "a..com/b", "a.com./b", "a_b.com/c", "a_b.c/d", "foo_bar.x/baz", "a:1/b", "a:b/c",
          "host:5000/Team/app", "xn--bcher-kva.example/app", "1.2.3.4.5/app", "a/b:5000/c"]
    # Empty, slashes and bare separators.
    c += ["", "/", "//", "/app", "app/", "app//x", "app:", "app@", "app:@", ":", "@", ":tag",
          "@sha256:" + hexd(64), "app:tag@", "app::tag", "app@@sha256:" + hexd(64), "app:tag:tag2"]
    # Separators inside a path component.
    for s in ["a.b", "a_b", "a__b", "a___b", "a-b", "a--b", "a---b", "a.-b", "a-.b", "a._b",
              "a_.b", "a..b", "a_-b", "a-_b", "a-+b", "a+b", ".a", "a.", "_a", "a_", "-a", "a-",
              "a__", "__a", "a.b.c", "a_b_c", "a-b-c", "a__b__c", "0", "0a", "a0", "00/11",
              "a.b/c_d/e-f", "a~b", "a=b", "a,b", "a;b"]:
        c.append(s)
    # Upper case: in the path, the domain, the tag, the digest.
    c += ["App", "team/App", "TEAM/app", "Team/app", "Example.com/App", "example.com/App",
          "example.com:5000/Team/app", "app:TAG", "app:Tag", "APP:tag", "app:tag/Sub",
          "APP@sha256:" + hexd(64), "app@SHA256:" + hexd(64), "app:t@SHA256:" + hexd(64),
          "app:t@Sha256:" + hexd(64), "app:t@sha256:" + hexd(64).upper(),
          "app@sha256:" + hexd(64).upper(), "app@sha256:" + hexd(63) + "A",
          "example.com/app:Tag@sha256:" + hexd(64)]
    # Tags: character set and edges.
    c += ["app:1", "app:_", "app:.x", "app:-x", "app:x.y-z_w", "app:a+b", "app:a/b", "app:a:b",
          "app:v1.2.3-rc.1", "app:0", "app:__", "app:a..b", "app:a--", "app:a b", "app:é"]
    # Digests: known algorithms, lengths, case, unknown and malformed algorithms.
    for alg, n in [("sha256", 64), ("sha384", 96), ("sha512", 128)]:
        for k in sorted({31, 32, 63, 64, 65, 95, 96, 97, 127, 128, 129, n}):
            c.append("app@%s:%s" % (alg, hexd(k)))
    c += ["app@md5:" + hexd(32), "app@sha1:" + hexd(40), "app@sha224:" + hexd(56),
          "app@sha256+b64:" + hexd(64), "app@sha256.x:" + hexd(64), "app@sha_256:" + hexd(64),
          "app@sha-256:" + hexd(64), "app@1sha:" + hexd(64), "app@sha256::" + hexd(64),
          "app@sha256:" + hexd(63) + "g", "app@sha256:" + "z" * 64, "app@a-b:" + hexd(64),
          "app@a--b:" + hexd(64), "app@a+b.c_d-e:" + hexd(64), "app@Md5:" + hexd(32),
          "app@multihash+base58:" + hexd(46), "app@sha256:" + hexd(64) + "x",
          "app@sha256:" + hexd(64) + ":tag", "app@sha256:" + hexd(64) + "@sha256:" + hexd(64),
          "app:tag@sha256:" + hexd(64), "team/app:1.0@sha256:" + hexd(64),
          "example.com:5000/team/app:1@sha512:" + hexd(128), "localhost/app@sha384:" + hexd(96),
          "docker.io/library/app:latest@sha256:" + hexd(64), "app@sha256:",
          "app@:" + hexd(64), "app@sha256", "app@" + hexd(64)]
    # Bare 64-digit hex texts (rejected as identifiers) and near misses.
    c += [hexd(64), hexd(63), hexd(65), hexd(64).upper(), hexd(64) + ":tag",
          hexd(64) + "@sha256:" + hexd(64), "team/" + hexd(64), "sha256:" + hexd(64)]
    # Non-ASCII: lower and upper case letters, letters without a lower form,
    # letters whose lower form is ASCII, and bytes that are not UTF-8.
    c += ["café", "Café", "caféÄ", "ΑΒΓ", "αβγ", "КИР", "кир", "appİ", "İ.com/app", "exa\u212aple.com/app",
          "app:\u212a", "app:İ", "app:Ü", "app:ü", "\U0001d400app", "app\u24b6", "app\u2160",
          "app\u01c5", "app\u1e9e", "app\u00b5", "app\u0345", "app\u13a0", "app\u00c5",
          "app\u212b", "app\u2126", "app\u03d2", "app\u2102", "app\ufffd", "app:\ufffd",
          b"app\xff", b"app:\xff", b"\xffapp", b"app\xc0\x80", b"app\xed\xa0\x80", b"app\xe2\x82",
          b"example\xff.com/app", "ex\u00e4mple.com/app", "EX\u00c4MPLE.com/app",
          "app\u2028", "app:\u2028"]
    # Characters that need care when passed as one argument or written as JSON.
    c += [" app", "app ", "a b", "app\t", "app\x01", "app\x7f", 'a"b', "a\\b", "a'b", "a<b>",
          "a&b", "$(id)", "`id`", "*", "app;ls", "app|x", "-", "--", "-app", "--help", "a%b"]
    return c


def lengths():
    c = []
    # Total name length limit (255) counts the normalised name, domain included.
    hub = len("docker.io/library/")
    for n in [254, 255, 256]:
        c.append("a" * (n - hub))                                      # docker.io/library/aaa
        c.append("team/" + "b" * (n - len("docker.io/team/")))         # docker.io/team/bbb
        c.append("example.com/" + "c" * (n - len("example.com/")))     # own domain
        c.append("example.com/" + "c" * (n - len("example.com/")) + ":t@sha256:" + hexd(64))
        c.append("d" * (n - len(".com/x")) + ".com/x")                 # a long domain
    # Many short components up to and past the limit.
    comps = "x/" * 120
    for n in [254, 255, 256]:
        path = comps[: n - len("example.com/")]
        c.append("example.com/" + path.rstrip("/") + ("y" if path.endswith("/") else ""))
    # Tags of 127, 128 and 129 characters, with and without a digest.
    for n in [1, 127, 128, 129]:
        c.append("app:" + "t" * n)
        c.append("app:" + "_" + "9" * (n - 1) + "@sha256:" + hexd(64))
    c.append("app:" + "v" * 200)
    # A very long text.
    c.append("z" * 1000)
    c.append("e.com/" + "/".join(["p"] * 500))
    return c


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    seen = set()
    with open(os.path.join(here, "cases.txt"), "wb") as f:
        for case in cases() + lengths():
            b = case if isinstance(case, bytes) else case.encode("utf-8")
            assert b"\n" not in b and b"\r" not in b
            if b in seen:
                continue
            seen.add(b)
            f.write(b + b"\n")
    print("%d cases" % len(seen))


if __name__ == "__main__":
    main()
