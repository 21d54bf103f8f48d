#!/usr/bin/env python3
"""Finds co_await expressions that are not of the one form GCC 12 handles soundly.

GCC 12 destroys a temporary written inside a co_await expression twice (an argument built in
place, a string or JSON value made for a by-value parameter, a temporary bound to a const&
parameter). Our code therefore awaits only named awaitables:

    auto op = f(args);
    co_await std::move(op);

The only operands accepted are `std::move(<name>)` and `asio::this_coro::executor`. Comments,
string and character literals are skipped. Usage: check-co-await.py SOURCE_DIR [FOLDER...];
the folders default to those holding our C++ code. Exits 1 and lists every other co_await.
"""

import pathlib
import re
import sys

FOLDERS = ["core", "cloud", "tools", "host", "bench", "fuzz"]
SUFFIXES = {".cpp", ".h", ".hpp", ".cc"}
ALLOWED = re.compile(r"(std::move\(\s*[A-Za-z_]\w*\s*\)|asio::this_coro::executor)(?![\w.(\[]|->|::)")
AWAIT = re.compile(r"\bco_await\b\s*")


def blank(text):
    """The text with comments and literals replaced by spaces; line breaks stay in place."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            out.append(" " * (end - i))
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i + 2)
            delim = text[i + 2:open_paren]
            end = text.find(")" + delim + '"', open_paren)
            end = n if end < 0 else end + len(delim) + 2
            out.append('""' + re.sub(r"[^\n]", " ", text[i + 2:end]))
            i = end
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            end = min(j + 1, n)
            out.append(c + " " * (end - i - 2) + c if end - i >= 2 else c)
            i = end
        else:
            out.append(c)
            i += 1
    return "".join(out)


def findings(text):
    """(line number, operand start) of each co_await whose operand is not a named awaitable."""
    code = blank(text)
    found = []
    for m in AWAIT.finditer(code):
        if not ALLOWED.match(code, m.end()):
            found.append(code.count("\n", 0, m.start()) + 1)
    return found


def self_test():
    bad = [
        "co_await f(Args{1, 2});",
        "auto r = co_await http.get(std::string(\"/x\"));",
        "co_return co_await account::login(ctx(), std::move(a.identity));",
        "co_await std::move(op).then();",
        "co_await std::move(a.b);",
        "co_await open();",
        "co_await\n  f(x);",
    ]
    good = [
        "auto op = f(args);\nco_await std::move(op);",
        "co_return co_await std::move(op);",
        "auto executor = co_await asio::this_coro::executor;",
        "// co_await f(Args{});",
        "/* co_await f(x); */",
        "log(\"co_await f(x)\");",
        "auto s = R\"(co_await f(x))\";",
    ]
    for sample in bad:
        assert findings(sample), "not caught: " + sample
    for sample in good:
        assert not findings(sample), "caught wrongly: " + sample


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    self_test()
    root = pathlib.Path(argv[1])
    folders = argv[2:] or FOLDERS
    failures = 0
    for folder in folders:
        base = root / folder
        if not base.exists():
            continue
        for path in sorted(base.rglob("*")):
            if path.suffix not in SUFFIXES or not path.is_file():
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            lines = text.splitlines()
            for line in findings(text):
                failures += 1
                print(f"{path.relative_to(root)}:{line}: {lines[line - 1].strip()}")
    if failures:
        print(f"{failures} co_await expression(s) await a temporary; name the awaitable first: "
              "`auto op = f(args); co_await std::move(op);`")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
