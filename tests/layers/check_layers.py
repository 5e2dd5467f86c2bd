#!/usr/bin/env python3
"""The folders of src/ point down only: each may include the folders below it and no
other, so that the engine never reaches the windows and no two folders need each other.
The build keeps the same floors (one library per folder, src/CMakeLists.txt); this check
also catches an include that needs no linking, such as a header alone.

    check_layers.py SRC_DIR        exit status 1 and a line per wrong include
"""
import re
import sys
from pathlib import Path

ENGINE = {"core", "chunks", "webservice", "transfer"}
# Each folder and the folders that it may include. The engine's start-up (engine/) builds
# every service; only the programs call it. The desktop's services need no window, the
# windows (ui/) use them, and the support windows (support/) use the windows.
ALLOWED = {
    "core": set(),
    "chunks": {"core"},
    "webservice": {"core"},
    "transfer": {"core", "chunks", "webservice"},
    "engine": ENGINE,
    "services": ENGINE,
    "ui": ENGINE | {"services"},
    "support": ENGINE | {"services", "ui"},
    "app": ENGINE | {"engine", "services", "ui", "support"},
    "gaes32": set(),
    "resources": set(),
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_]+)/', re.M)


def wrong_includes(src: Path):
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        relative = path.relative_to(src)
        folder = relative.parts[0]
        for target in INCLUDE.findall(path.read_text(errors="replace")):
            if target in ALLOWED and target != folder and target not in ALLOWED.get(folder, set()):
                yield f"{relative}: includes {target}/, above {folder}/"


def main() -> int:
    src = Path(sys.argv[1] if len(sys.argv) > 1 else "src")
    unknown = sorted(p.name for p in src.iterdir() if p.is_dir() and p.name not in ALLOWED)
    problems = list(wrong_includes(src))
    problems += [f"{name}/: a folder with no place among the layers" for name in unknown]
    for line in problems:
        print(line)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
