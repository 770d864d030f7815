#!/usr/bin/env python3
"""The batch check on small trees of its own: each case writes a library
(and a test folder) of a few sources, runs scripts/check-batches on it and
compares what it reports with what joining those sources in one translation
unit would break."""

import importlib.machinery
import importlib.util
import os
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-batches")

_loader = importlib.machinery.SourceFileLoader("check_batches", SCRIPT)
check_batches = importlib.util.module_from_spec(importlib.util.spec_from_loader(_loader.name, _loader))
_loader.exec_module(check_batches)

CMAKE = "pivlar_library(lib SUBDIRS sub DEPS pivlar_core ALONE Alone.cpp)\n"
TEST_CMAKE = "pivlar_test_dir(lib LABEL unit LIBS pivlar_lib)\n"


def problems_of(files):
    with tempfile.TemporaryDirectory() as root:
        tree = {"lib/CMakeLists.txt": CMAKE, "tests/lib/CMakeLists.txt": TEST_CMAKE}
        tree.update(files)
        for path, text in tree.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)
        return check_batches.check(root)


class FileLocalNames(unittest.TestCase):
    def test_each_kind_of_file_local_name_met_twice_is_reported_with_both_places(self):
        cases = [
            ("static function", "static int Helper(int x) { return x; }\n",
             "static double Helper(double x) { return x; }\n", "Helper"),
            ("unnamed namespace function", "namespace {\nvoid Refresh() {}\n}\n",
             "namespace {\nvoid Refresh(int n) {}\n}\n", "Refresh"),
            ("overloads of another parameter type", "namespace {\nstd::string Quoted(const std::string& t) "
             "{ return t; }\n}\n", "namespace {\nstd::string Quoted(std::string_view t) { return {}; }\n}\n",
             "Quoted"),
            ("constant", "namespace {\nconstexpr int kHeadings = 1;\n}\n",
             "namespace {\nconst int kHeadings[] = {1, 2};\n}\n", "kHeadings"),
            ("class", "namespace {\nclass Recorder {\npublic:\n  int n = 0;\n};\n}\n",
             "namespace {\nstruct Recorder { int m; };\n}\n", "Recorder"),
            ("static variable", "static int g_count = 0;\n", "static int g_count;\n", "g_count"),
            ("alias of other types", "namespace {\nusing Rows = std::vector<int>;\n}\n",
             "namespace {\nusing Rows = std::vector<double>;\n}\n", "Rows"),
            ("inside a named namespace", "namespace sim {\nnamespace {\nstd::string Format(const char* f) "
             "{ return f; }\n}\n}\n", "namespace sim {\nstatic std::string Format(const char* f, double v) "
             "{ return f; }\n}\n", "sim::Format"),
        ]
        for what, first, second, name in cases:
            with self.subTest(what):
                found = problems_of({"lib/A.cpp": first, "lib/sub/B.cpp": second})
                self.assertEqual(len(found), 1, found)
                self.assertIn("file-local name %s " % name, found[0])
                self.assertIn("lib/A.cpp:", found[0])
                self.assertIn("lib/sub/B.cpp:", found[0])

    def test_a_file_local_name_that_hides_a_name_of_the_library_is_reported(self):
        found = problems_of({
            "lib/LinkOpener.cpp": "namespace ui {\nnamespace {\nint& Opener() { static int o; return o; }\n}\n}\n",
            "lib/WindowFit.cpp": "namespace ui {\nnamespace {\nint Fit(const int* w) { return Opener(w); }\n}\n"
                                 "int Opener(const int* w) { return *w; }\n}\n",
        })
        self.assertEqual(len(found), 1, found)
        self.assertIn("ui::Opener (lib/LinkOpener.cpp:3) hides ui::Opener of lib/WindowFit.cpp:5", found[0])

    def test_names_that_may_meet_pass(self):
        found = problems_of({
            # the same name in files compiled apart, as members, in functions,
            # in other named namespaces, and the same alias twice
            "lib/A.cpp": "namespace {\nint Twice() { return 1; }\nusing Bytes = std::vector<int>;\n}\n"
                         "int Shared::Member() { static int n; return n; }\n"
                         "namespace one { namespace { int Same() { return 1; } } }\n"
                         "void Run() { auto local = [] { return 2; }; int kLocal = local(); (void)kLocal; }\n"
                         "TEST(Suite, Name) {}\n",
            "lib/Alone.cpp": "namespace {\nint Twice() { return 2; }\n}\n",
            "lib/sub/B.cpp": "namespace {\nusing Bytes = std::vector<int>;\n}\n"
                             "int Other::Member() { return 0; }\n"
                             "namespace two { namespace { int Same() { return 2; } } }\n"
                             "void Go() { int kLocal = 3; (void)kLocal; }\nTEST(Suite, Other) {}\n"
                             # a member class defined out of its class beside
                             # a file-local class of the same short name
                             "struct Deferred::State { int n; };\n",
            "lib/C.cpp": "namespace {\nstruct State { int m; };\n}\n",
        })
        self.assertEqual(found, [])


class WhatReachesTheNextFile(unittest.TestCase):
    def test_using_directives_macros_and_xlib_are_reported_unless_the_file_is_alone(self):
        found = problems_of({
            "lib/A.cpp": "#include \"lib/A.h\"\n#include <X11/Xlib.h>\n#define LOCAL_MAX 4\n"
                         "using namespace platform;\nint F() { using namespace std; return LOCAL_MAX; }\n",
            "lib/B.cpp": "#define KEPT 1\nint G() { return KEPT; }\n#undef KEPT\n",
            "lib/Alone.cpp": "#include <X11/Xlib.h>\nusing namespace platform;\n#define STAYS 1\n",
        })
        self.assertEqual(len(found), 3, found)
        self.assertTrue(any("lib/A.cpp:2: an X11 header" in p for p in found), found)
        self.assertTrue(any("lib/A.cpp:3: the macro LOCAL_MAX" in p for p in found), found)
        self.assertTrue(any("lib/A.cpp:4: a using-directive" in p for p in found), found)

    def test_using_declarations_of_one_name_for_two_functions_are_reported(self):
        found = problems_of({
            "lib/Types.h": "namespace a {\nusing Bytes = std::vector<char>;\n}\n",
            "lib/A.cpp": "using a::Pump;\nusing a::Bytes;\n",
            "lib/B.cpp": "using b::Pump;\nusing b::Bytes;\nusing a::Same;\n",
            "lib/C.cpp": "using a::Same;\nnamespace {\nint Local() { return 0; }\n}\n",
            "lib/sub/D.cpp": "using c::Local;\n",
        })
        self.assertEqual(len(found), 2, found)
        self.assertTrue(any("make Pump stand for different things" in p and "a::Pump (lib/A.cpp:1)" in p
                            and "b::Pump (lib/B.cpp:1)" in p for p in found), found)
        self.assertTrue(any("Local is a file-local name of lib/C.cpp:3 and a using-declaration of c::Local" in p
                            for p in found), found)

    def test_a_test_program_may_use_the_tests_own_namespaces(self):
        found = problems_of({
            "tests/lib/Fixture.h": "namespace libtest {\nint Helper();\n}\n",
            "tests/lib/ATest.cpp": "#include \"tests/lib/Fixture.h\"\nusing namespace libtest;\n",
            "tests/lib/BTest.cpp": "using namespace platform;\n",
        })
        self.assertEqual(len(found), 1, found)
        self.assertIn("tests/lib/BTest.cpp:1: a using-directive", found[0])
        self.assertIn("test_lib", found[0])


if __name__ == "__main__":
    unittest.main()
