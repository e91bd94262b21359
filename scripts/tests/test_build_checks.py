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
        ```
        """

    def check(self, files, left=""):
        with tempfile.TemporaryDirectory() as root:
            readme = textwrap.dedent(self.README)
            readme += f"\n## Upward includes left\n\n```\n{left}```\n" if left else ""
            write(root, {"README.md": readme, "CrossPlatform/Top/T.h": "", "CrossPlatform/Low/L.h": "", **files})
            return run("check-layer-includes", root)

    def test_an_include_going_down_passes(self):
        self.assertEqual(self.check({"CrossPlatform/Top/T.cpp": '#include "L.h"\n'})[0], 0)

    def test_an_include_going_up_fails_also_from_a_nested_folder(self):
        for path in ("CrossPlatform/Low/L.cpp", "CrossPlatform/Low/Deep/D.cpp"):
            with self.subTest(path=path):
                rc, out = self.check({path: '#include "T.h"\n'})
                self.assertEqual(rc, 1)
                self.assertIn("includes T.h of Top", out)

    def test_a_listed_include_passes_with_its_reason_above_or_beside(self):
        for left in ("# why it stays\nLow/Deep/D.cpp -> T.h\n", "Low/Deep/D.cpp -> T.h   # why it stays\n"):
            with self.subTest(left=left):
                self.assertEqual(self.check({"CrossPlatform/Low/Deep/D.cpp": '#include "T.h"\n'}, left)[0], 0)

    def test_a_listed_include_that_is_gone_fails(self):
        rc, out = self.check({}, "Low/L.cpp -> T.h\n")
        self.assertEqual(rc, 1)
        self.assertIn("listed as left but gone", out)


class LibraryLinks(unittest.TestCase):
    def check(self, low_deps, top_deps, top_includes, low_includes=""):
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

    def test_an_interface_of_a_library_above_through_its_headers_passes(self):
        self.assertEqual(self.check("DEPS TopHeaders", "DEPS Low", ["Concrete.h"], '#include "ITop.h"\n'), (0, ""))


if __name__ == "__main__":
    unittest.main()
