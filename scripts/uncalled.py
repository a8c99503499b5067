#!/usr/bin/env python3
"""Lists the product's functions that nothing calls, from the object files of the build trees.

    python3 scripts/uncalled.py [TREE] [--callers TREE]... [--allowed FILE] [--all]

TREE (build, the release tree, by default) gives the product's functions: GCC compiles the
libraries position-independent (-fPIC) and so keeps every call of an exported function a call
through its symbol, where another object could take its place (semantic interposition). It inlines
none of them, nor makes local copies of them for some callers, so a call in the unit that defines
the function still leaves a relocation naming it. clang (the sanitizer tree) inlines them within a
unit, where one unit holds sixteen sources, and a function inlined at every call leaves no trace
in the code (its debug information names no copy that folded away). An object compiled otherwise
(not by GCC, not -fPIC, hidden visibility, link-time optimisation) cannot show that: its
functions are left out, and so are functions of hidden or protected visibility.

The callers are every object of TREE and of each --callers tree: the product, the test programs,
the fuzz targets and the benchmarks. scripts/test.sh reads the release tree, which compiles the
browser and end-to-end test sources and the benchmarks, with the sanitizer tree (build-sanitize),
which compiles the other test sources, the fuzz targets and the product with its debug checks;
neither sees all callers alone. Both are built from the same sources there.

A function counts when an object of TREE's product (all but tests/, fuzz/ and bench/) defines it
as a global, strong function: inline functions and template instances are weak definitions in
COMDAT groups and are left out, and so is code whose source lies outside the source tree or inside
a build tree (third-party code, and generated code such as moc's and rcc's), and main.
It has a caller when
- a relocation in an object's code or data names it, other than from within the function itself:
  direct calls, taken addresses, virtual functions and their thunks through their vtables (a vtable
  counts whether or not anything uses it), slots, invokable methods and signals through moc's code
  (which calls each by its index). Constructors and destructors count as one function over their
  variants (C1/C2, D0/D1/D2), by their demangled names, and a function as one with its thunks.
  Static initialisers are local functions;
- it is extern "C" and its name is a string of the product's data: a loadable module's entry,
  which the library looks up by name (base/LoadableModule.h).

Prints "file:line name" for each uncalled function, sorted. The allow-list
(tests/layers/uncalled-allowed.txt) names those kept on purpose, one a line as the demangled name
without its ABI tags (with its parameters when it is overloaded), '#' starting a comment: they are
not printed (--all prints them too). Fails (exit 1) when another function has no caller, or when
the list names one that has a caller now or is gone. Needs llvm-dwarfdump and c++filt.
"""

import argparse
import json
import mmap
import os
import re
import shlex
import struct
import subprocess
import sys
import time
from concurrent.futures import ProcessPoolExecutor

SHT_PROGBITS, SHT_SYMTAB, SHT_RELA, SHT_GROUP, SHT_SYMTAB_SHNDX = 1, 2, 4, 17, 18
SHF_ALLOC, SHF_EXECINSTR = 0x2, 0x4
GRP_COMDAT = 1
STB_LOCAL, STB_GLOBAL = 0, 1
STT_FUNC, STT_SECTION, STT_GNU_IFUNC = 2, 3, 10
STV_DEFAULT = 0
SHN_UNDEF, SHN_LORESERVE, SHN_XINDEX = 0, 0xFF00, 0xFFFF
R_X86_64_64 = 1
TEST_FOLDERS = ('tests/', 'fuzz/', 'bench/')
LOADER_CALLS = {'main'}


class SectionNames:
    """The sections' names, read when asked for: an object of the sanitizer tree has a hundred thousand."""

    def __init__(self, elf, table):
        self.elf, self.table, self.names = elf, table, {}

    def __getitem__(self, index):
        name = self.names.get(index)
        if name is None:
            name = self.names[index] = self.elf._string(self.table, self.elf.sections[index][0])
        return name


class Elf:
    """The sections, symbols and relocations of one relocatable ELF64 little-endian object."""

    def __init__(self, path):
        self.path = path
        with open(path, 'rb') as file:
            self.data = mmap.mmap(file.fileno(), 0, access=mmap.ACCESS_READ)
        data = self.data
        if data[:4] != b'\x7fELF' or data[4] != 2 or data[5] != 1 or struct.unpack_from('<H', data, 0x10)[0] != 1:
            raise ValueError(f'{path}: not a relocatable 64-bit little-endian ELF object')
        shoff, = struct.unpack_from('<Q', data, 0x28)
        shnum, shstrndx = struct.unpack_from('<HH', data, 0x3C)
        if shnum == 0:
            shnum, = struct.unpack_from('<Q', data, shoff + 0x20)
        if shstrndx == SHN_XINDEX:
            shstrndx, = struct.unpack_from('<I', data, shoff + 0x28)
        # (name, type, flags, offset, size, link, info) of each section
        self.sections = list(struct.iter_unpack('<IIQ8xQQII16x', data[shoff:shoff + 64 * shnum]))
        self.section_names = SectionNames(self, self.sections[shstrndx][3])
        symtab = next(s for s in self.sections if s[1] == SHT_SYMTAB)
        self.strtab = self.sections[symtab[5]][3]
        self.symbol_offset, self.symbol_count = symtab[3], symtab[4] // 24
        shndx = next((s for s in self.sections if s[1] == SHT_SYMTAB_SHNDX), None)
        self.extended = memoryview(data)[shndx[3]:shndx[3] + shndx[4]].cast('I') if shndx else None

    def _string(self, table, offset):
        start = table + offset
        return self.data[start:self.data.find(b'\0', start)].decode('utf-8', 'replace')

    def symbol(self, index):
        """(name, bind, type, visibility, section, value, size); section is negative for the reserved
        indices (absolute, common)."""
        name, info, other, shndx, value, size = struct.unpack_from('<IBBHQQ', self.data, self.symbol_offset + 24 * index)
        if shndx == SHN_XINDEX:
            shndx = self.extended[index]
        elif shndx >= SHN_LORESERVE:
            shndx = -shndx
        return self._string(self.strtab, name), info >> 4, info & 0xF, other & 3, shndx, value, size

    def name_starts(self, index, prefixes):
        start = self.section_names.table + self.sections[index][0]
        return any(self.data[start:start + len(p)] == p for p in prefixes)

    def section_bytes(self, index):
        section = self.sections[index]
        return self.data[section[3]:section[3] + section[4]]

    def comdat_sections(self):
        comdat = set()
        for index, section in enumerate(self.sections):
            if section[1] == SHT_GROUP:
                words = memoryview(self.section_bytes(index)).cast('I')
                if words[0] & GRP_COMDAT:
                    comdat.update(words[1:])
        return comdat


def read_object(job):
    """The names an object's relocations use and, for the product's objects, the functions it
    defines: (mangled name, section name, offset, visibility)."""
    path, product = job
    elf = Elf(path)
    used, symbols = set(), {}
    for index, (_, kind, _, offset, size, _, target) in enumerate(elf.sections):
        if kind != SHT_RELA or size == 0:
            continue
        # The program's code and data; not the debug information, the unwind tables or the
        # sanitizer coverage's table of functions.
        if not elf.sections[target][2] & SHF_ALLOC or elf.name_starts(target, (b'.eh_frame\0', b'__sancov')):
            continue
        entries = memoryview(elf.data)[offset:offset + size]
        within = []
        for symbol_index in set(entries.cast('I')[3::6]):
            symbol = symbols.get(symbol_index) or symbols.setdefault(symbol_index, elf.symbol(symbol_index))
            name, bind, kind, _, section = symbol[:5]
            # A function's symbol, never its section's, names it: assemblers keep relocations
            # against global symbols (and clang's local "$local" aliases stand for them).
            if kind == STT_SECTION or (bind == STB_LOCAL and not name.endswith('$local')):
                continue
            if section == target:
                within.append(symbol_index)  # perhaps a function calling itself
            else:
                used.add(name.removesuffix('$local'))
        if within:
            offsets, indices = entries.cast('Q')[0::3], entries.cast('I')[3::6]
            for symbol_index in within:
                name, _, _, _, _, value, size = symbols[symbol_index]
                if any(s == symbol_index and not value <= o < value + size for o, s in zip(offsets, indices)):
                    used.add(name.removesuffix('$local'))
    defined = []
    if product:
        comdat = elf.comdat_sections()
        for index in range(1, elf.symbol_count):
            name, bind, kind, visibility, section, value, _ = elf.symbol(index)
            if bind == STB_GLOBAL and kind in (STT_FUNC, STT_GNU_IFUNC) and section > 0 and section not in comdat:
                defined.append((name, elf.section_names[section], value, visibility))
    return path, defined, used


def keeps_calls(tree):
    """The product objects of `tree` whose compiler keeps every call of their exported functions (GCC,
    -fPIC with semantic interposition, no hidden visibility, no link-time optimisation)."""
    try:
        with open(os.path.join(tree, 'compile_commands.json'), encoding='utf-8') as file:
            commands = json.load(file)
    except OSError:
        return set()
    objects = set()
    for entry in commands:
        args = shlex.split(entry['command'])
        if '-o' not in args:
            continue
        output = os.path.realpath(os.path.join(entry['directory'], args[args.index('-o') + 1]))
        pic = [a for a in args if a in ('-fPIC', '-fpic', '-fPIE', '-fpie', '-fno-pic', '-fno-PIC')]
        interposition = [a for a in args if a.endswith('semantic-interposition')]
        if (pic and pic[-1] in ('-fPIC', '-fpic') and (not interposition or interposition[-1] == '-fsemantic-interposition')
                and not any(a.startswith(('-flto', '-fvisibility=')) for a in args)):
            objects.add(output)
    return objects


def compiled_by_gcc(path):
    elf = Elf(path)
    index = next((i for i in range(len(elf.sections)) if elf.section_names[i] == '.comment'), None)
    comment = elf.section_bytes(index) if index is not None else b''
    return b'GCC:' in comment and b'clang' not in comment


def demangle(names):
    names = list(names)
    if not names:
        return {}
    out = subprocess.run(['c++filt'], input='\n'.join(names) + '\n', capture_output=True, text=True,
                         check=True).stdout.split('\n')
    return dict(zip(names, out))


def without_parameters(name):
    """'ostrel::A::f[abi:cxx11](int) const' -> 'ostrel::A::f'"""
    depth = 0
    for i in range(len(name) - 1, -1, -1):
        if name[i] == ')':
            depth += 1
        elif name[i] == '(':
            depth -= 1
            if depth == 0:
                name = name[:i]
                break
    return re.sub(r'\[abi:[^\]]*\]', '', name)


def named_in_data(job):
    """The names among `names` that a string of the object's data holds."""
    path, names = job
    elf = Elf(path)
    data = b'\0'.join(elf.section_bytes(i) for i, (_, kind, flags, _, size, _, _) in enumerate(elf.sections)
                      if kind == SHT_PROGBITS and flags & SHF_ALLOC and not flags & SHF_EXECINSTR and size)
    return {n for n in names if re.search(rb'(?<![A-Za-z0-9_])' + re.escape(n.encode()) + rb'\0', data)}


def from_source_root(directory):
    """Whether a folder of a line table is written from the source tree's root (".", "./core")."""
    return directory == '.' or directory.startswith('./')


class LineTable:
    """The line table of one object, by code section: (offset, file, line) rows in the order of the
    table. Each sequence of rows starts at an address relocated against its section."""

    def __init__(self, path):
        elf = Elf(path)
        starts = []
        for index, (_, kind, _, offset, size, _, target) in enumerate(elf.sections):
            if kind == SHT_RELA and elf.section_names[target] == '.debug_line':
                for where, info, addend in struct.iter_unpack('<QQq', elf.data[offset:offset + size]):
                    if info & 0xFFFFFFFF == R_X86_64_64:
                        _, _, _, _, section, value, _ = elf.symbol(info >> 32)
                        if section > 0 and elf.sections[section][2] & SHF_EXECINSTR:
                            starts.append((where, elf.section_names[section]))
        sections = [name for _, name in sorted(starts)]
        dump = subprocess.run(['llvm-dwarfdump', '--debug-line', path], capture_output=True, text=True,
                              check=True).stdout
        self.rows = {}
        directories, files, rows, sequence, file_index, file_name = {}, {}, [], 0, 0, ''
        for line in dump.splitlines():
            if line.startswith('0x'):
                fields = line.split()
                rows.append((int(fields[0], 16), files.get(int(fields[3]), ''), int(fields[1])))
                if 'end_sequence' in fields:
                    if sequence >= len(sections):
                        raise RuntimeError(f'{path}: more line sequences than code sections')
                    # The dump relocates the addresses: offsets in the section.
                    self.rows.setdefault(sections[sequence], []).extend(rows)
                    rows, sequence = [], sequence + 1
            elif line.startswith('include_directories['):
                index, _, value = line.partition('] = ')
                directories[int(index.split('[')[1])] = value.strip().strip('"')
            elif line.startswith('file_names['):
                file_index = int(line.split('[')[1].split(']')[0])
            elif line.lstrip().startswith('name: "'):
                file_name = line.split('"', 1)[1].rsplit('"', 1)[0]
            elif line.lstrip().startswith('dir_index:'):
                directory = directories.get(int(line.split()[-1]), '')
                # The release tree names the source tree's root "." (scripts/build.sh maps it so):
                # such a folder is the root's, not the compile folder's.
                if not os.path.isabs(directory) and not from_source_root(directory):
                    directory = os.path.join(directories.get(0, ''), directory)
                files[file_index] = os.path.normpath(os.path.join(directory, file_name))
            elif line.startswith('debug_line['):
                directories, files = {}, {}
        if sequence != len(sections):
            raise RuntimeError(f'{path}: {sequence} line sequences for {len(sections)} code sections')

    def start(self, section, offset):
        """(file, line) of the first row of the function at `offset` of `section`."""
        return next(((f, l) for a, f, l in self.rows.get(section, ()) if a == offset and l), ('', 0))


def declaration_line(file, line, name):
    """The line naming the function: a body's first row is often its opening brace, below the name."""
    try:
        with open(file, encoding='utf-8', errors='replace') as source:
            text = source.read().split('\n')
    except OSError:
        return line
    bare = re.split(r'::(?![^<]*>)', without_parameters(name))[-1].split('<')[0].lstrip('~')
    return next((n for n in range(line, max(line - 8, 0), -1) if bare in text[n - 1]), line)


def places(job):
    """file:line where each function (section, offset) of an object starts."""
    path, functions = job
    lines = LineTable(path)
    return {(path, section, offset): lines.start(section, offset) for section, offset in functions}


def main():
    here = os.path.realpath(os.path.join(os.path.dirname(__file__), '..'))
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('tree', nargs='?', default=os.path.join(here, 'build'))
    parser.add_argument('--callers', action='append', default=[], metavar='TREE',
                        help='another tree whose objects count as callers')
    parser.add_argument('--allowed', default=os.path.join(here, 'tests/layers/uncalled-allowed.txt'))
    parser.add_argument('--all', action='store_true', help='print the allowed functions too')
    parser.add_argument('--jobs', type=int, default=os.cpu_count())
    options = parser.parse_args()
    began = time.monotonic()
    tree = os.path.realpath(options.tree)
    try:
        with open(os.path.join(tree, 'CMakeCache.txt'), encoding='utf-8') as cache:
            source = next(os.path.realpath(line.split('=', 1)[1].strip()) for line in cache
                          if line.startswith('CMAKE_HOME_DIRECTORY:'))
    except (OSError, StopIteration):
        sys.exit(f'{tree}: not a configured build tree')
    trees = [tree] + [os.path.realpath(t) for t in options.callers]

    objects = []  # (path, whether it is one of TREE's product objects)
    for root in trees:
        for folder, _, files in os.walk(root):
            product = root == tree and not (os.path.relpath(folder, root) + '/').startswith(TEST_FOLDERS)
            objects.extend((os.path.join(folder, f), product) for f in files if f.endswith('.o'))
    if not any(product for _, product in objects):
        sys.exit(f'{tree}: no object files of the product (build the tree first)')
    for other in trees[1:]:
        if not any(path.startswith(other + os.sep) for path, _ in objects):
            sys.exit(f'{other}: no object files (build the tree first)')
    sound = keeps_calls(tree)

    used, defined, passed = set(), [], []  # defined: (object, mangled name, section, offset)
    with ProcessPoolExecutor(options.jobs) as pool:
        biggest_first = sorted(objects, key=lambda o: -os.path.getsize(o[0]))
        for path, functions, names in pool.map(read_object, biggest_first):
            used |= names
            if not functions:
                continue
            if os.path.realpath(path) not in sound or not compiled_by_gcc(path):
                passed.append(path)
                continue
            defined.extend((path, name, section, value) for name, section, value, visibility in functions
                           if visibility == STV_DEFAULT)

        # One function of each demangled name: the variants of a constructor or destructor, and the
        # thunks that adjust `this` for it (GCC leaves them out of an abstract class's vtable).
        demangled = demangle({d[1] for d in defined})
        functions = {}
        for path, mangled, section, value in defined:
            name = re.sub(r'^(non-virtual |virtual |covariant return )thunk to ', '', demangled[mangled])
            function = functions.setdefault(name, {'name': name, 'called': False, 'symbols': []})
            function['called'] |= mangled in used or mangled in LOADER_CALLS
            function['symbols'].append((path, mangled, section, value))
        uncalled = [f for f in functions.values() if not f['called']]

        # Entries looked up by name.
        entries = {m for f in uncalled for _, m, _, _ in f['symbols'] if not m.startswith('_Z')}
        if entries:
            named = set().union(*pool.map(named_in_data, [(p, entries) for p, product in objects if product]))
            for function in uncalled:
                function['called'] = any(m in named for _, m, _, _ in function['symbols'])
        uncalled = [f for f in uncalled if not f['called']]

    # Where they are: the line each starts at.
    jobs = {}
    for function in uncalled:
        for path, _, section, value in function['symbols']:
            jobs.setdefault(path, set()).add((section, value))
    found = {}
    with ProcessPoolExecutor(options.jobs) as pool:
        for result in pool.map(places, jobs.items()):
            found.update(result)
    report = []
    for function in uncalled:
        # The function's own place, not its thunks' (the class's).
        file, line = min((m.startswith(('_ZTh', '_ZTv', '_ZTc')), *found[(p, s, v)])
                         for p, m, s, v in function['symbols'])[1:]
        file = os.path.realpath(os.path.join(source, file)) if file else ''
        if not file.startswith(source + os.sep) or any(file.startswith(t + os.sep) for t in trees):
            continue  # third-party or generated code
        report.append((os.path.relpath(file, source), declaration_line(file, line, function['name']), function['name']))
    report.sort()

    allowed = set()
    if os.path.exists(options.allowed):
        with open(options.allowed, encoding='utf-8') as listing:
            allowed = {line.split('#', 1)[0].strip() for line in listing} - {''}
    def keys(name):  # an overload is named with its parameters
        return {without_parameters(name), re.sub(r'\[abi:[^\]]*\]', '', name)}

    others = [r for r in report if not keys(r[2]) & allowed]
    for file, line, name in report if options.all else others:
        print(f'{file}:{line} {name}')
    stale = sorted(allowed - set().union(*(keys(name) for _, _, name in report)))
    for name in stale:
        print(f'{options.allowed}: {name} has a caller now or is gone: take it off the list', file=sys.stderr)
    print(f'{len(others)} uncalled functions, {len(report) - len(others)} allowed, of {len(functions)} '
          f'({len(objects)} objects read, {len(passed)} passed over, {time.monotonic() - began:.1f} s)',
          file=sys.stderr)
    sys.exit(1 if others or stale else 0)


if __name__ == '__main__':
    main()
