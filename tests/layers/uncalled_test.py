#!/usr/bin/env python3
"""scripts/uncalled.py on a small tree compiled here as the release tree compiles the product (g++,
-fPIC -O2 -g1, each function a section of its own, one unit of several sources): which functions it
names as uncalled, and when it fails.

    python3 tests/layers/uncalled_test.py
"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'uncalled.py')

# The library's unit (two sources, as a unity unit holds them) and a program calling into it.
SOURCES = {
    'lib/Shapes.h': '''
#pragma once
namespace shapes {
struct Shape {
    virtual ~Shape();
    virtual int area() const;
};
struct Square : Shape {
    explicit Square(int side);
    int area() const override;
    int side;
};
// An abstract class with a second base: GCC leaves its destructor's thunks out of its vtable.
struct Named {
    virtual ~Named();
    virtual const char* name() const = 0;
};
struct Item : Shape, Named {
    ~Item() override;
};
struct Circle : Item {
    const char* name() const override;
};
int tiny(int x);
int twice(int x);
int countdown(int n);
int unused(int x);
int unusedOverload(int x);
int unusedOverload(const char* x);
int calledByTests(int x);
int keptOnPurpose(int x);
}
extern "C" const void* shapesEntry();
extern "C" const void* forgottenEntry();
''',
    'lib/Shapes.cpp': '''
#include "lib/Shapes.h"
namespace shapes {
Shape::~Shape() = default;
int Shape::area() const { return 0; }
Square::Square(int s) : side(s) {}
int Square::area() const { return side * side; }
// Small enough for any compiler to inline at its one call in the unit.
int tiny(int x) { return x + 1; }
int countdown(int n) { return n <= 0 ? 0 : countdown(n - 1) + 1; }
int unused(int x) { return x * 3; }
int unusedOverload(int x) { return x; }
int unusedOverload(const char* x) { return x[0]; }
int calledByTests(int x) { return x - 1; }
int keptOnPurpose(int x) { return x * 5; }
Named::~Named() = default;
Item::~Item() = default;
const char* Circle::name() const { return "circle"; }
}
extern "C" const void* shapesEntry() { static int table; return &table; }
extern "C" const void* forgottenEntry() { static int table; return &table; }
''',
    'lib/Calls.cpp': '''
#include "lib/Shapes.h"
#include <dlfcn.h>
namespace shapes {
int twice(int x) { return tiny(x) * 2; }
void* lookUp(void* module) { return dlsym(module, "shapesEntry"); }
Shape* make(int side) { return side ? static_cast<Shape*>(new Square(side)) : new Circle; }
}
''',
    'tests/ShapesTest.cpp': '''
#include "lib/Shapes.h"
namespace shapes { Shape* make(int side); void* lookUp(void* module); }
int main() { return shapes::twice(2) + shapes::make(3)->area() + (shapes::lookUp(nullptr) != nullptr); }
''',
    'other/tests/OtherTest.cpp': '''
#include "lib/Shapes.h"
int callFromAnotherTree() { return shapes::calledByTests(1); }
''',
}


class UncalledTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        root = cls.work.name
        cls.source, cls.tree, cls.other = (os.path.join(root, name) for name in ('src', 'tree', 'other'))
        for name, text in SOURCES.items():
            path = os.path.join(cls.source, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'w', encoding='utf-8') as file:
                file.write(text)
        unity = os.path.join(cls.tree, 'lib/CMakeFiles/lib.dir/Unity/unity_0_cxx.cxx')
        os.makedirs(os.path.dirname(unity))
        with open(unity, 'w', encoding='utf-8') as file:
            file.write(f'#include "{cls.source}/lib/Shapes.cpp"\n#include "{cls.source}/lib/Calls.cpp"\n')
        os.makedirs(cls.other)
        for tree in (cls.tree, cls.other):
            with open(os.path.join(tree, 'CMakeCache.txt'), 'w', encoding='utf-8') as file:
                file.write(f'CMAKE_HOME_DIRECTORY:INTERNAL={cls.source}\n')
        commands = []
        for unit, tree, output, flags in (
                (unity, cls.tree, 'lib/CMakeFiles/lib.dir/Unity/unity_0_cxx.cxx.o', ['-fPIC', '-ffunction-sections']),
                (os.path.join(cls.source, 'tests/ShapesTest.cpp'), cls.tree, 'tests/CMakeFiles/t.dir/ShapesTest.cpp.o',
                 ['-fPIE']),
                (os.path.join(cls.source, 'other/tests/OtherTest.cpp'), cls.other,
                 'tests/CMakeFiles/o.dir/OtherTest.cpp.o', ['-fPIE'])):
            os.makedirs(os.path.join(tree, os.path.dirname(output)), exist_ok=True)
            # The release tree names the source tree's root "." in its debug information.
            command = ['g++', '-std=c++20', '-O2', '-g1', f'-fdebug-prefix-map={cls.source}=.', *flags,
                       f'-I{cls.source}', '-o', output, '-c', unit]
            subprocess.run(command, cwd=tree, check=True)
            commands.append({'directory': tree, 'command': ' '.join(command), 'file': unit})
        with open(os.path.join(cls.tree, 'compile_commands.json'), 'w', encoding='utf-8') as file:
            json.dump(commands, file)

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def check(self, allowed, *callers):
        listing = os.path.join(self.work.name, 'allowed.txt')
        with open(listing, 'w', encoding='utf-8') as file:
            file.write(''.join(f'{line}  # why\n' for line in allowed))
        args = [sys.executable, SCRIPT, self.tree, '--allowed', listing, '--jobs', '2']
        for tree in callers:
            args += ['--callers', tree]
        run = subprocess.run(args, capture_output=True, text=True)
        return run.returncode, run.stdout.splitlines(), run.stderr

    def test_names_each_function_nothing_calls_at_the_line_naming_it(self):
        status, lines, _ = self.check(['shapes::keptOnPurpose'], self.other)
        self.assertEqual(status, 1)
        self.assertEqual(lines, [
            'lib/Shapes.cpp:10 shapes::countdown(int)',
            'lib/Shapes.cpp:11 shapes::unused(int)',
            'lib/Shapes.cpp:12 shapes::unusedOverload(int)',
            'lib/Shapes.cpp:13 shapes::unusedOverload(char const*)',
            'lib/Shapes.cpp:21 forgottenEntry',
        ])

    def test_counts_the_callers_of_each_tree_read(self):
        _, lines, _ = self.check([])
        self.assertIn('lib/Shapes.cpp:14 shapes::calledByTests(int)', lines)
        _, lines, _ = self.check([], self.other)
        self.assertNotIn('lib/Shapes.cpp:14 shapes::calledByTests(int)', lines)

    def test_passes_when_the_list_holds_every_uncalled_function(self):
        status, lines, _ = self.check([
            'shapes::countdown', 'shapes::unused', 'shapes::unusedOverload(int)',
            'shapes::unusedOverload(char const*)', 'forgottenEntry', 'shapes::keptOnPurpose'], self.other)
        self.assertEqual((status, lines), (0, []))

    def test_an_overload_is_allowed_by_its_parameters(self):
        _, lines, _ = self.check(['shapes::unusedOverload(int)'], self.other)
        self.assertNotIn('lib/Shapes.cpp:12 shapes::unusedOverload(int)', lines)
        self.assertIn('lib/Shapes.cpp:13 shapes::unusedOverload(char const*)', lines)

    def test_fails_on_a_listed_function_that_has_a_caller(self):
        status, _, errors = self.check([
            'shapes::countdown', 'shapes::unused', 'shapes::unusedOverload', 'forgottenEntry',
            'shapes::keptOnPurpose', 'shapes::tiny'], self.other)
        self.assertEqual(status, 1)
        self.assertIn('shapes::tiny has a caller now or is gone', errors)


if __name__ == '__main__':
    unittest.main()
