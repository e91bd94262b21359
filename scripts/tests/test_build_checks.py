#!/usr/bin/env python3
"""The layer and link checks fail on what they are there to catch, on small trees made for each case."""
import contextlib
import importlib.machinery
import importlib.util
import io
import os
import tempfile
import textwrap
import unittest

SCRIPTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def write(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(textwrap.dedent(text))


def run(script, root):
    name = script.replace("-", "_")
    loader = importlib.machinery.SourceFileLoader(name, os.path.join(SCRIPTS, script))
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(name, loader))
    loader.exec_module(module)
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        rc = module.main(root)
    return rc, out.getvalue()


class LayerIncludes(unittest.TestCase):
    README = """\
        # lib

        ## Layers

        ```
        Top
        Low
        Linux
        CrossPlatform
        ```
        """
    FILES = {
        "CrossPlatform/Top/T.h": "#pragma once\nclass TopClass\n{\n};\n",
        "CrossPlatform/Low/L.h": "#pragma once\nstruct LowClass : Base {};\n",
        "CrossPlatform/R.h": "",
        "Linux/X.h": "",
    }

    def check(self, files, includes="", declarations="", readme=None, accessors=""):
        with tempfile.TemporaryDirectory() as root:
            text = textwrap.dedent(self.README if readme is None else readme)
            for heading, block in (("Upward includes left", includes), ("Upward declarations left", declarations),
                                   ("Process-wide accessors", accessors)):
                text += f"\n## {heading}\n\n```\n{block}```\n" if block else ""
            write(root, {"README.md": text, **self.FILES, **files})
            return run("check-layer-includes", root)

    def test_what_goes_down_passes(self):
        files = {
            "CrossPlatform/Top/T.cpp": '#include "L.h"\n#include <R.h>\nclass LowClass;\n',
            "CrossPlatform/Low/L.cpp": '#include "X.h"\nnamespace N { class OwnClass; }\n',
            "Linux/X.cpp": '#include "R.h"\n#include <QString>\n',
        }
        self.assertEqual(self.check(files), (0, ""))

    def test_an_include_going_up_fails_with_its_file_and_line_whatever_its_place_or_form(self):
        cases = (
            ("a nested folder", "CrossPlatform/Low/Deep/D.cpp", '#include "T.h"\n',
             "Low/Deep/D.cpp:1: includes T.h of Top"),
            ("a header at the root", "CrossPlatform/R.h", '#pragma once\n#include "L.h"\n',
             "R.h:2: includes L.h of Low"),
            ("the Linux folder", "Linux/X.cpp", '#include "X.h"\n#include "L.h"\n',
             "Linux/X.cpp:2: includes L.h of Low"),
            ("angle brackets", "CrossPlatform/Low/L.cpp", "#include <T.h>\n", "Low/L.cpp:1: includes T.h of Top"),
            ("a table", "CrossPlatform/Low/rows.inc", '// rows\n#include "T.h"\n',
             "Low/rows.inc:2: includes T.h of Top"),
        )
        for name, path, text, message in cases:
            with self.subTest(name):
                rc, out = self.check({path: text})
                self.assertEqual(rc, 1)
                self.assertIn(message, out)

    def test_a_declaration_of_a_class_above_fails_with_its_file_and_line(self):
        cases = (
            ("at the top", "class TopClass;\n", "Low/D.h:1: declares TopClass of Top"),
            ("in a namespace", "namespace N\n{\nclass TopClass;\n}\n", "Low/D.h:3: declares TopClass of Top"),
            ("a friend", "struct D\n{\n    friend class TopClass;\n};\n", "Low/D.h:3: declares TopClass of Top"),
            ("at the root", None, "R.h:1: declares LowClass of Low"),
        )
        for name, text, message in cases:
            with self.subTest(name):
                files = {"CrossPlatform/R.h": "struct LowClass;\n"} if text is None else {"CrossPlatform/Low/D.h": text}
                rc, out = self.check(files)
                self.assertEqual(rc, 1)
                self.assertIn(message, out)

    def test_a_root_or_linux_folder_with_files_must_be_drawn(self):
        rc, out = self.check({}, readme=self.README.replace("        Linux\n        CrossPlatform\n", ""))
        self.assertEqual(rc, 1)
        self.assertIn("CrossPlatform: not drawn", out)
        self.assertIn("Linux: not drawn", out)

    def test_a_listed_include_or_declaration_passes_with_its_reason_above_or_beside(self):
        files = {"CrossPlatform/Low/Deep/D.cpp": '#include "T.h"\n', "CrossPlatform/Low/D.h": "class TopClass;\n"}
        for reason_above in (True, False):
            with self.subTest(reason_above=reason_above):
                pair = lambda p: f"# why it stays\n{p}\n" if reason_above else f"{p}   # why it stays\n"
                result = self.check(files, pair("Low/Deep/D.cpp -> T.h"), pair("Low/D.h -> TopClass"))
                self.assertEqual(result, (0, ""))

    def test_a_listed_include_or_declaration_that_is_gone_fails(self):
        rc, out = self.check({}, "Low/L.cpp -> T.h\n", "Low/L.h -> TopClass\n")
        self.assertEqual(rc, 1)
        self.assertIn("Low/L.cpp -> T.h: listed as an upward include left but gone", out)
        self.assertIn("Low/L.h -> TopClass: listed as an upward declaration left but gone", out)

    ACCESSORS = "N::Entry() Top   # the top layer may\nN::Other()   # no layer may\n"

    def test_an_accessor_called_below_its_folder_fails_with_its_file_and_line_whatever_its_form(self):
        cases = (
            ("qualified", "CrossPlatform/Low/L.cpp", "void f()\n{\n    Base* b = N::Entry();\n}\n",
             "Low/L.cpp:3: calls N::Entry(), which only the layers from Top up may call"),
            ("bare inside its namespace", "CrossPlatform/Low/L.cpp", "namespace N\n{\nvoid f() { Entry()->Go(); }\n}\n",
             "Low/L.cpp:3: calls N::Entry()"),
            ("bare under a using directive", "Linux/X.cpp", "using namespace N;\nint y = Entry();\n",
             "Linux/X.cpp:2: calls N::Entry()"),
            ("at the root", "CrossPlatform/R.h", "#pragma once\ninline void g() { N::Entry(); }\n",
             "R.h:2: calls N::Entry()"),
            ("one no layer may call", "CrossPlatform/Top/T.cpp", "return N::Other (1);\n",
             "Top/T.cpp:1: calls N::Other(), which no layer may call"),
        )
        for name, path, text, message in cases:
            with self.subTest(name):
                rc, out = self.check({path: text}, accessors=self.ACCESSORS)
                self.assertEqual(rc, 1)
                self.assertIn(message, out)

    def test_declarations_calls_from_above_and_other_names_pass(self):
        files = {
            "CrossPlatform/Low/L.h": "#pragma once\nnamespace N\n{\nBase* Entry();\nfriend void N::Other(int x);\n}\n",
            "CrossPlatform/Top/T.cpp": "Base* b = N::Entry();\n",
            "CrossPlatform/Low/L.cpp": "int Entry();\nint a = Entry() + GetEntry() + x.Entry() + p->Entry() + M::Entry();\n"
                                       "// N::Entry() in a comment\n",
            "CrossPlatform/Low/S.h": "namespace N\n{\nclass B;\n}\nstruct S\n{\n    void Entry(const N::B* b) { mB = b; }\n};\n",
        }
        self.assertEqual(self.check(files, accessors=self.ACCESSORS), (0, ""))


class LibraryLinks(unittest.TestCase):
    def check(self, low_deps, top_deps, top_includes, low_includes="", top_files=None):
        with tempfile.TemporaryDirectory() as root:
            write(root, {
                "KavriLibs/Low/CMakeLists.txt": f"kavri_library(Low {low_deps} EXPOSE Value.h)\n",
                "KavriLibs/Low/CrossPlatform/Concrete.h": "",
                "KavriLibs/Low/CrossPlatform/IService.h": "",
                "KavriLibs/Low/CrossPlatform/Value.h": "",
                "KavriLibs/Low/CrossPlatform/Low.cpp": low_includes,
                "KavriLibs/Top/CMakeLists.txt": f"kavri_library(Top {top_deps}\n    LIBS Qt5::Core)\n",
                "KavriLibs/Top/CrossPlatform/ITop.h": "",
                "KavriLibs/Top/CrossPlatform/Top.cpp": "".join(f'#include "{h}"\n' for h in top_includes),
                "KinejumpApp/CMakeLists.txt": "",
                **(top_files or {}),
            })
            return run("check-library-links", root)

    def test_links_equal_to_includes_pass(self):
        for deps, includes in (("DEPS Low", ["Concrete.h"]), ("DEPS LowHeaders", ["IService.h", "Value.h"])):
            with self.subTest(deps=deps):
                self.assertEqual(self.check("", deps, includes), (0, ""))

    def test_links_that_differ_from_the_includes_fail(self):
        cases = (
            ("a link without an include", "", "DEPS Low", [], "links Low but includes none"),
            ("an include without a link", "", "", ["IService.h"], "which is not in its DEPS"),
            ("a concrete header through the interfaces", "", "DEPS LowHeaders", ["Concrete.h"],
             "which LowHeaders does not expose"),
            ("a link upward", "DEPS Top", "DEPS Low", ["Concrete.h"], "links Top, a library above it"),
        )
        for name, low_deps, top_deps, includes, message in cases:
            with self.subTest(name):
                rc, out = self.check(low_deps, top_deps, includes, '#include "ITop.h"\n' if low_deps else "")
                self.assertEqual(rc, 1)
                self.assertIn(message, out)

    def test_an_include_in_angle_brackets_or_from_a_table_counts(self):
        cases = (
            ("angle brackets", "KavriLibs/Top/CrossPlatform/Top.cpp", "#include <QString>\n#include <Concrete.h>\n",
             "KavriLibs/Top/CrossPlatform/Top.cpp:2: includes Concrete.h of Low"),
            ("a table", "KavriLibs/Top/Linux/rows.inc", '#include "Concrete.h"\n',
             "KavriLibs/Top/Linux/rows.inc:1: includes Concrete.h of Low"),
        )
        for name, path, text, message in cases:
            with self.subTest(name):
                rc, out = self.check("", "", [], top_files={path: text})
                self.assertEqual(rc, 1)
                self.assertIn(message, out)

    def test_an_interface_of_a_library_above_through_its_headers_passes(self):
        self.assertEqual(self.check("DEPS TopHeaders", "DEPS Low", ["Concrete.h"], '#include "ITop.h"\n'), (0, ""))


if __name__ == "__main__":
    unittest.main()
