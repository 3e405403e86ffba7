#!/usr/bin/env python3
"""Checks the layering of Velmora's libraries and programs.

Every #include of a target's own files is resolved to the target that holds the header (a library of
ours, by the source lists CMake gives) or to the Qt module it comes from. Then:
  - the target's row of the table (scripts/layers.txt) must allow it, and no `never` rule may forbid it;
  - the target must link what it includes (directly, or through what those libraries pass on), and
    link nothing of ours or of Qt that none of its files includes;
  - a library links PUBLIC exactly what its headers include, the rest PRIVATE;
  - nothing it links, however deep, may be forbidden by a `never` rule (Qt Widgets stays out of the
    command-line program even when no file names it).
Each fault is printed as FILE:LINE (or the target) with what to do, and the exit status is 1.

CMake (cmake/VelmoraLayers.cmake) writes the targets file and runs this as the test check_layers.
    check_layers.py --root SRC --table scripts/layers.txt --targets BUILD/layers/targets.txt [--graph]
--graph prints instead what each target links (Mermaid), for the README.
"""
import argparse
import fnmatch
import os
import re
import sys
from collections import defaultdict

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
CODE = ('.h', '.hpp', '.c', '.cc', '.cpp')
HEADER = ('.h', '.hpp')
LIBRARY_TYPES = ('STATIC_LIBRARY', 'SHARED_LIBRARY', 'OBJECT_LIBRARY', 'MODULE_LIBRARY')


def canonical(name):
    # Qt's versionless names are aliases of the versioned targets.
    return re.sub(r'^Qt::', 'Qt6::', name)


class Targets:
    """The targets file of cmake/VelmoraLayers.cmake: types, sources, links and Qt's header folders."""

    def __init__(self, path, root):
        self.type, self.dir, self.sources = {}, {}, defaultdict(list)
        self.links, self.public, self.qt_dirs = defaultdict(list), defaultdict(list), {}
        with open(path, encoding='utf-8') as f:
            for line in f:
                kind, name, *rest = line.rstrip('\n').split('\t')
                name = canonical(name)
                if kind == 'target':
                    self.type[name], self.dir[name] = rest[0], rest[1]
                elif kind == 'source':
                    self.sources[name].append(rest[0])
                elif kind == 'link':
                    self.links[name].append(canonical(rest[0]))
                elif kind == 'iface' and not rest[0].startswith('$<'):
                    self.public[name].append(canonical(rest[0]))
                elif kind == 'incdir' and os.path.basename(rest[0]) == 'Qt' + name.split('::')[-1]:
                    self.qt_dirs[name] = rest[0]
        # The code files of each target of ours in its own folder, relative to the root; generated
        # sources (build folder) and Qt's resource objects have none.
        self.files = {}
        for name, sources in self.sources.items():
            folder = os.path.relpath(self.dir[name], root)
            files = []
            for s in sources:
                rel = os.path.relpath(os.path.join(self.dir[name], s), root)
                if (rel.startswith(folder + os.sep) and rel.endswith(CODE)
                        and os.path.isfile(os.path.join(root, rel))):
                    files.append(rel)
            if files:
                self.files[name] = files

    @staticmethod
    def reach(names, follow):
        seen, queue = set(), list(names)
        while queue:
            n = queue.pop()
            if n not in seen:
                seen.add(n)
                queue.extend(follow(n))
        return seen

    def passed_on(self, names):
        # What a user of these targets may include: them and what they pass on (PUBLIC), transitively.
        return self.reach(names, lambda n: self.public.get(n, []))

    def linked(self, name):
        # Everything that ends up linked into name.
        return self.reach([name], lambda n: self.links[n] if n in self.links else self.public.get(n, []))


def read_table(path):
    # Rows "may TARGET ..." and "never PATTERN ..."; an indented line goes on with the row above it.
    rows = []
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            words = line.split('#', 1)[0].split()
            if not words:
                continue
            if line[0].isspace() and rows:
                rows[-1][1].extend(words)
            elif len(words) >= 2 and words[0] in ('may', 'never'):
                rows.append((number, words))
            else:
                sys.exit(f'{path}:{number}: expected "may TARGET ..." or "never PATTERN ..."')
    may = {words[1]: set(words[2:]) for number, words in rows if words[0] == 'may'}
    never = [(words[1], words[2:], number) for number, words in rows if words[0] == 'never']
    return may, never


def forbidden(never, target, used):
    # The line of the first never rule that forbids target to use used, or None.
    for pattern, banned, number in never:
        if fnmatch.fnmatchcase(target, pattern) and any(fnmatch.fnmatchcase(used, b) for b in banned):
            return number
    return None


def scan_includes(t, root):
    """uses[target][holder] = [(file, line, header, in_a_header)], and the faults found on the way."""
    owner = defaultdict(set)
    for name, files in t.files.items():
        for rel in files:
            owner[rel].add(name)
    qt_header = {}

    def qt_module(header):
        first = header.split('/')[0]
        for module, folder in t.qt_dirs.items():
            if first == os.path.basename(folder) or os.path.isfile(os.path.join(folder, header)):
                return module
        return None

    faults = []
    uses = defaultdict(lambda: defaultdict(list))
    for name, files in t.files.items():
        for rel in files:
            with open(os.path.join(root, rel), encoding='utf-8', errors='replace') as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    delim, header = m.groups()
                    where = (rel, number, header, rel.endswith(HEADER))
                    # Quoted names are looked up beside the file first; then from the top of the tree.
                    local = os.path.normpath(os.path.join(os.path.dirname(rel), header))
                    found = [p for p in ([local] if delim == '"' else []) + [os.path.normpath(header)]
                             if os.path.isfile(os.path.join(root, p))]
                    if found:
                        holders = owner.get(found[0])
                        if not holders:
                            faults.append(f'{rel}:{number}: {name} includes {header}, which no library '
                                          f'holds: add it to the sources of the library it belongs to')
                        elif name not in holders:
                            uses[name][sorted(holders)[0]].append(where)
                        continue
                    if header not in qt_header:
                        qt_header[header] = qt_module(header)
                    if qt_header[header]:
                        uses[name][qt_header[header]].append(where)
    return uses, owner, faults


def check_target(t, name, uses, may, never, table):
    faults = []
    for used, wheres in sorted(uses.items()):
        rel, number, header, _ = wheres[0]
        rule = forbidden(never, name, used)
        if rule:
            faults.append(f'{rel}:{number}: {name} includes {header} of {used}, which {table}:{rule} forbids')
        elif used not in may:
            faults.append(f'{rel}:{number}: {name} includes {header} of {used}, which its row in {table} '
                          f'does not allow')
    for dep in sorted(t.linked(name) - {name}):
        rule = forbidden(never, name, dep)
        if rule:
            faults.append(f'{name}: links {dep}, which {table}:{rule} forbids')

    # Links to other libraries (util, simpleini) and to Qt's resource objects are not checked.
    direct = [d for d in t.links[name] if d in t.files or d.startswith('Qt6::')]
    reachable = t.passed_on(direct)
    for used, wheres in sorted(uses.items()):
        if used not in reachable:
            rel, number, header, _ = wheres[0]
            faults.append(f'{rel}:{number}: {name} includes {header} of {used} but does not link it')
    for dep in direct:
        if dep not in uses:
            faults.append(f'{name}: links {dep} but includes nothing of it')
    if t.type[name] not in LIBRARY_TYPES:
        return faults

    public = [d for d in t.public[name] if d in direct]
    in_headers = {}
    for used, wheres in uses.items():
        in_headers.update({used: w for w in reversed(wheres) if w[3]})
    passed = t.passed_on(public)
    for used, (rel, number, header, _) in sorted(in_headers.items()):
        if used not in passed:
            faults.append(f'{rel}:{number}: {name} includes {header} of {used} in a header: link {used} '
                          f'PUBLIC')
    for dep in public:
        if dep not in in_headers:
            faults.append(f'{name}: links {dep} PUBLIC but none of its headers includes {dep}: link it '
                          f'PRIVATE')
    return faults


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--root', required=True)
    ap.add_argument('--table', required=True)
    ap.add_argument('--targets', required=True)
    ap.add_argument('--graph', action='store_true')
    args = ap.parse_args()
    root = os.path.realpath(args.root)
    t = Targets(args.targets, root)
    may, never = read_table(args.table)
    table = os.path.relpath(os.path.realpath(args.table), root)
    uses, owner, faults = scan_includes(t, root)

    if args.graph:
        # Solid: PUBLIC; dotted: PRIVATE (or a program's). Each node names the Qt modules it includes.
        print('graph TD')
        for name in sorted(t.files):
            qt = sorted(u.split('::')[1] for u in uses[name] if u.startswith('Qt6::'))
            print(f'  {name}["{name}<br/>Qt {" ".join(qt)}"]')
            for dep in t.links[name]:
                if dep in t.files:
                    print(f'  {name} {"-->" if dep in t.public[name] else "-.->"} {dep}')
        return 0

    for pattern, banned, number in never:
        for name, allowed in may.items():
            for a in sorted(allowed):
                if fnmatch.fnmatchcase(name, pattern) and any(fnmatch.fnmatchcase(a, b) for b in banned):
                    faults.append(f'{table}:{number}: the row of {name} allows {a}, which this rule forbids')

    for name in sorted(t.files):
        if name in may:
            faults += check_target(t, name, uses[name], may[name], never, table)
        else:
            faults.append(f'{table}: {name} ({os.path.relpath(t.dir[name], root)}/) has no row: say what '
                          f'it may include')

    # A code file of a checked folder that no target builds would escape the check. Where a row's
    # target is not built here (no pseudo-terminals: no simulator), its files cannot be told apart.
    folders = set(os.path.relpath(t.dir[name], root) for name in t.files)
    if any(name not in t.type for name in may):
        folders = set()
    for folder in sorted(folders):
        for entry in sorted(os.listdir(os.path.join(root, folder))):
            rel = os.path.join(folder, entry)
            if entry.endswith(CODE) and rel not in owner:
                faults.append(f'{rel}: no target of {folder}/ builds it, so nothing checks its includes')

    for fault in faults:
        print(fault)
    if faults:
        print(f'check_layers: {len(faults)} fault(s); the rules are in {table}')
        return 1
    print(f'check_layers: {len(t.files)} targets, {sum(len(f) for f in t.files.values())} files: '
          f'layering holds')
    return 0


if __name__ == '__main__':
    sys.exit(main())
