#!/usr/bin/env python3
"""Holds every include of the sources to the layer order.

The engine layer (src/platform, with src/geometry below it) is at the bottom; the game's
subsystems follow in the order src/CMakeLists.txt lists them (VELMORA_LAYERS); the front ends
(src/backend) sit on top. A file may include headers of its own layer and of layers below it,
never of a layer above. Prints each upward include as FILE:LINE and exits 1 when there is one.

Usage: check-layers.py [SOURCE_ROOT]   (default: the src folder next to this script's folder)
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]+"')


def layer_order(src: pathlib.Path) -> list[str]:
    text = (src / "CMakeLists.txt").read_text()
    m = re.search(r"set\(VELMORA_LAYERS\s+([^)]*)\)", text)
    if not m:
        sys.exit(f"{src / 'CMakeLists.txt'}: no set(VELMORA_LAYERS ...)")
    return ["geometry", "platform", *m.group(1).split(), "backend"]


def main() -> int:
    src = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent / "src"
    order = layer_order(src)
    rank = {name: i for i, name in enumerate(order)}
    bad = 0
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".hpp", ".cpp", ".cc") or not path.is_file():
            continue
        own = path.relative_to(src).parts[0]
        if own not in rank:
            print(f"{path}: folder '{own}' is not in the layer order", file=sys.stderr)
            bad += 1
            continue
        for n, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m or m.group(1) not in rank:
                continue
            if rank[m.group(1)] > rank[own]:
                print(f"{path}:{n}: {own} includes {m.group(1)}, a layer above it", file=sys.stderr)
                bad += 1
    if bad:
        print(f"{bad} include(s) against the layer order {' < '.join(order)}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
