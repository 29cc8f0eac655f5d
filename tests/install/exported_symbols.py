#!/usr/bin/python3
"""The shared library exports exactly the C interface of the chief header: every function and
variable declared between ZIVERER_EXTERN_C_BEGIN and ZIVERER_EXTERN_C_END of the headers given and
of every header they include (quoted includes, looked for under ROOT), and nothing else (no C++
internals, no helpers).

Usage: exported_symbols.py LIBRARY ROOT HEADER... ; exit status 0 when the two sets are equal."""
import os
import re
import subprocess
import sys


def declared_names(header_text):
    """Names of the functions and variables declared with C linkage in one header."""
    names = set()
    for block in re.findall(r"ZIVERER_EXTERN_C_BEGIN(.*?)ZIVERER_EXTERN_C_END", header_text, re.S):
        text = re.sub(r"/\*.*?\*/", " ", block, flags=re.S)
        text = re.sub(r"//[^\n]*", " ", text)
        text = re.sub(r"^\s*#[^\n]*", " ", text, flags=re.M)
        # Statements at brace depth 0; record bodies are dropped.
        statements, depth, current = [], 0, []
        for ch in text:
            if ch == "{":
                depth += 1
            elif ch == "}":
                depth -= 1
            elif depth == 0:
                if ch == ";":
                    statements.append("".join(current))
                    current = []
                else:
                    current.append(ch)
        for st in statements:
            st = " ".join(st.split())
            if not st or st.startswith("typedef") or st.startswith("struct") and "(" not in st:
                continue
            call = re.search(r"([A-Za-z_]\w*)\s*\(", st)
            if call:
                names.add(call.group(1))
            elif st.startswith("extern"):
                names.add(re.findall(r"[A-Za-z_]\w*", st)[-1])
    return names


def included_headers(headers, root):
    """The headers given and every header of the tree they reach through quoted includes."""
    seen, todo = [], [os.path.abspath(h) for h in headers]
    while todo:
        h = todo.pop(0)
        if h in seen:
            continue
        seen.append(h)
        with open(h) as f:
            for name in re.findall(r'^\s*#\s*include\s+"([^"]+)"', f.read(), re.M):
                for base in (os.path.dirname(h), root):
                    candidate = os.path.abspath(os.path.join(base, name))
                    if os.path.isfile(candidate):
                        todo.append(candidate)
                        break
    return seen


def exported_names(library):
    out = subprocess.run(["nm", "-D", "--defined-only", library], check=True,
                         capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        fields = line.split()
        # AddressSanitizer adds an "__odr_asan." marker beside each exported variable.
        if len(fields) >= 3 and fields[1] not in ("A",) and \
                not fields[2].startswith("__odr_asan."):
            names.add(fields[2].split("@")[0])
    return names


def main():
    library, root, headers = sys.argv[1], sys.argv[2], sys.argv[3:]
    declared = set()
    for h in included_headers(headers, root):
        with open(h) as f:
            declared |= declared_names(f.read())
    exported = exported_names(library)
    extra, missing = sorted(exported - declared), sorted(declared - exported)
    print(f"{len(exported)} symbols exported, {len(declared)} declared with C linkage")
    for name in extra:
        print(f"exported but not declared: {name}")
    for name in missing:
        print(f"declared but not exported: {name}")
    return 0 if not extra and not missing else 1


if __name__ == "__main__":
    sys.exit(main())
