#!/usr/bin/python3
"""scripts/check-includes against small trees of its own: a map, the files, and a made-up
`ninja -t deps` of what each object reached; and the tree's own map, read as the script reads
it, against the tree's folders.

  check_includes_test.py
"""
import importlib.machinery
import importlib.util
import json
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, "scripts", "check-includes")

MAP = """# A tree

| folder | what it holds | Qt | may include |
|---|---|---|---|
| `base/` | the base | no | nothing of ours |
| `core/` | the core | no | `base/` |
| `draw/plain` | the layout | no | nothing of ours |
| `draw/` | the painting | Core, Gui | `draw/plain` (its layout) |
| `win/` | the windows | Core, Gui, Widgets | `core/`, `draw/`, `base/` |
| `tests/` | the tests | any | anything |
"""

QT = "/usr/include/x86_64-linux-gnu/qt6"
VECTOR = "/usr/include/c++/12/vector"

# The files of the tree every case starts from: path -> its lines. "@build/" files are made by
# the build, in the build folder.
FILES = {
    "base/b.h": ["#include <vector>"],
    "base/b.cpp": ['#include "base/b.h"'],
    "core/a.h": ['#include "base/b.h"'],
    "core/a.cpp": ['#include "core/a.h"', "#include <vector>"],
    "draw/plain.h": [],
    "draw/plain_posix.cpp": ['#include "draw/plain.h"'],
    "draw/d.h": ["#include <QColor>", '#include "draw/plain.h"'],
    "draw/d.cpp": ['#include "draw/d.h"'],
    "win/w.h": ["#include <QWidget>", '#include "core/a.h"', '#include "draw/d.h"'],
    "win/w.cpp": ['#include "win/w.h"'],
    "tests/t.cpp": ["#include <QTest>", '#include "win/w.h"', '#include "draw/plain.h"'],
    "@build/win/win_autogen/mocs_compilation.cpp": ['#include "../../../src/win/w.h"'],
}

# Each object: the files the compiler reached, its source first.
OBJECTS = {
    "base/b.cpp.o": ["base/b.cpp", "base/b.h", VECTOR],
    "core/a.cpp.o": ["core/a.cpp", "core/a.h", "base/b.h", VECTOR],
    "draw/plain_posix.cpp.o": ["draw/plain_posix.cpp", "draw/plain.h"],
    "draw/d.cpp.o": ["draw/d.cpp", "draw/d.h", f"{QT}/QtGui/QColor", f"{QT}/QtCore/qglobal.h",
                     "draw/plain.h"],
    "win/w.cpp.o": ["win/w.cpp", "win/w.h", f"{QT}/QtWidgets/QWidget", f"{QT}/QtGui/QColor",
                    f"{QT}/QtCore/qglobal.h", "core/a.h", "base/b.h", VECTOR, "draw/d.h",
                    "draw/plain.h"],
    "win/mocs.cpp.o": ["@build/win/win_autogen/mocs_compilation.cpp", "win/w.h",
                       f"{QT}/QtWidgets/QWidget", f"{QT}/QtGui/QColor", "core/a.h", "base/b.h",
                       "draw/d.h", "draw/plain.h"],
    "tests/t.cpp.o": ["tests/t.cpp", f"{QT}/QtTest/QTest", "win/w.h", f"{QT}/QtWidgets/QWidget",
                      f"{QT}/QtGui/QColor", "core/a.h", "base/b.h", "draw/d.h", "draw/plain.h"],
}


def run_check(files=None, objects=None, map_text=MAP, state="VALID", commands=None):
    """Writes the tree, its build folder and the deps, runs the script; (status, output)."""
    files = {**FILES, **(files or {})}
    objects = {**OBJECTS, **(objects or {})}
    with tempfile.TemporaryDirectory() as top:
        source, build = os.path.join(top, "src"), os.path.join(top, "build")
        for path, lines in files.items():
            full = os.path.join(build, path[7:]) if path.startswith("@build/") else os.path.join(
                source, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write("".join(line + "\n" for line in lines))
        os.makedirs(build, exist_ok=True)

        def in_deps(path):  # as the compiler gave them: ours from the build folder
            if path.startswith("@build/"):
                return path[7:]
            return path if path.startswith("/") else os.path.join("..", "src", path)

        deps = "".join(
            f"{name}: #deps {len(reached)}, deps mtime 1 ({state})\n"
            + "".join(f"    {in_deps(p)}\n" for p in reached) + "\n"
            for name, reached in objects.items())
        with open(os.path.join(top, "deps"), "w") as f:
            f.write(deps)
        with open(os.path.join(top, "map.md"), "w") as f:
            f.write(map_text)
        if commands is not None:
            with open(os.path.join(build, "compile_commands.json"), "w") as f:
                json.dump([{"directory": build, "file": os.path.join(source, s), "output": o}
                           for o, s in commands], f)
        done = subprocess.run(
            [SCRIPT, "--map", os.path.join(top, "map.md"), "--deps", os.path.join(top, "deps"),
             "--source", source, build], capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr


class Includes(unittest.TestCase):
    def test_each_include_held_to_its_row(self):
        cases = [
            # name, files changed, objects changed, status, what the output says
            ("every include as the map allows", {}, {}, 0,
             ["12 files of ours", "all as"]),
            ("a folder the row does not name", {"core/a.cpp": ['#include "draw/plain.h"']},
             {"core/a.cpp.o": ["core/a.cpp", "draw/plain.h"]}, 1,
             ["core/a.cpp:1: includes draw/plain.h: core/ may include base/, not draw/plain"]),
            ("a header's include, named with the header, though its users may reach it",
             {"core/a.h": ['#include "base/b.h"', '#include "draw/plain.h"']},
             {"win/w.cpp.o": OBJECTS["win/w.cpp.o"]}, 1,
             ["core/a.h:2: includes draw/plain.h: core/ may include base/, not draw/plain"]),
            ("the plain files of a folder", {"draw/plain_posix.cpp": ['#include "draw/d.h"']},
             {"draw/plain_posix.cpp.o": ["draw/plain_posix.cpp", "draw/d.h",
                                         f"{QT}/QtGui/QColor", "draw/plain.h"]}, 1,
             ["draw/plain_posix.cpp:1: includes draw/d.h: draw/plain may include nothing of "
              "ours, not draw/"]),
            ("a Qt header in a Qt-free folder", {"core/a.cpp": ["#include <QString>"]},
             {"core/a.cpp.o": ["core/a.cpp", f"{QT}/QtCore/QString"]}, 1,
             ["core/a.cpp:1: includes <QString> of QtCore: core/ is free of Qt"]),
            ("a Qt module the row does not name",
             {"draw/d.cpp": ['#include "draw/d.h"', "#include <QtWidgets/QWidget>"]},
             {"draw/d.cpp.o": OBJECTS["draw/d.cpp.o"] + [f"{QT}/QtWidgets/QWidget"]}, 1,
             ["draw/d.cpp:2: includes <QtWidgets/QWidget> of QtWidgets: draw/ may use Qt Core, "
              "Gui only"]),
            ("a header named by a macro", {"core/a.cpp": ["#define H <draw/plain.h>",
                                                          "#include H"]},
             {"core/a.cpp.o": ["core/a.cpp", "draw/plain.h"]}, 1,
             ["core/a.cpp: reaches draw/plain.h through no #include line of ours"]),
            ("a Qt module reached through no line of ours", {},
             {"core/a.cpp.o": ["core/a.cpp", "core/a.h", "base/b.h", f"{QT}/QtCore/QString"]},
             1, ["core/a.cpp: reaches QtCore through no #include line of ours: core/ is free "
                 "of Qt"]),
            ("a file in no row", {"other/x.cpp": ['#include "core/a.h"']},
             {"other/x.cpp.o": ["other/x.cpp", "core/a.h", "base/b.h"]}, 1,
             ["other/x.cpp: lies in no row of the map"]),
            ("a file the build made, in the row of its folder",
             {"@build/win/win_autogen/mocs_compilation.cpp": ['#include "../../../src/win/w.h"',
                                                              '#include "tests/t.h"'],
              "tests/t.h": []},
             {"win/mocs.cpp.o": OBJECTS["win/mocs.cpp.o"] + ["tests/t.h"]}, 1,
             ["build/win/win_autogen/mocs_compilation.cpp:2: includes tests/t.h: win/ may "
              "include base/, core/, draw/, not tests/"]),
        ]
        for name, files, objects, status, says in cases:
            with self.subTest(name):
                code, output = run_check(files, objects)
                self.assertEqual(code, status, output)
                for text in says:
                    self.assertIn(text, output)
                if status == 1:
                    self.assertEqual(output.count("includes break the map"), 1, output)

    def test_a_map_or_build_it_cannot_hold_to(self):
        cases = [
            ("a row naming a row below it",
             MAP.replace("| no | `base/` |", "| no | `base/`, `win/` |"),
             "VALID", None, "core/ may include win/, a row below its own"),
            ("a row naming a row of more Qt", MAP + "| `late/` | late | no | `draw/` |\n",
             "VALID", None, "late/ (Qt no) may include draw/ (Qt Core, Gui)"),
            ("a folder the map does not have",
             MAP.replace("| no | `base/` |", "| no | `base/`, `nowhere/` |"),
             "VALID", None, "core/ may include nowhere/, which has no row"),
            ("a Qt column that names nothing", MAP.replace("| Core, Gui |", "| some |"),
             "VALID", None, "the Qt column says neither no, any nor Qt modules"),
            ("no table of folders", "# A tree\n", "VALID", None,
             "no table with the columns folder, Qt and may include"),
            ("objects older than their record", MAP, "STALE", None, "build it first"),
            ("an object not built", MAP, "VALID",
             [("core/a.cpp.o", "core/a.cpp"), ("core/new.cpp.o", "core/new.cpp")],
             "1 objects are not built (core/new.cpp.o, ...)"),
        ]
        for name, map_text, state, commands, says in cases:
            with self.subTest(name):
                code, output = run_check(map_text=map_text, state=state, commands=commands)
                self.assertEqual(code, 2, output)
                self.assertIn(says, output)


def load_script():
    loader = importlib.machinery.SourceFileLoader("check_includes", SCRIPT)
    spec = importlib.util.spec_from_loader("check_includes", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


class TheTreesMap(unittest.TestCase):
    def test_every_file_of_the_tree_has_its_row(self):
        script = load_script()
        rows = script.read_map(os.path.join(ROOT, "docs", "architecture.md"))
        try:
            tracked = subprocess.run(["git", "-C", ROOT, "ls-files", "*.h", "*.cpp"],
                                     capture_output=True, text=True)
        except OSError:
            tracked = None
        if tracked is None or tracked.returncode != 0:
            self.skipTest("the tree's files are known only in a git checkout")
        files = tracked.stdout.split()
        self.assertTrue(files)
        for path in files:
            self.assertIsNotNone(script.row_of(path, rows), path)


if __name__ == "__main__":
    unittest.main(verbosity=2)
