#!/usr/bin/env python3
"""scripts/check_layers.py on a small tree of its own: each row breaks one rule and names the fault the
check must print (file and line where there is one); the untouched tree passes."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'check_layers.py')

# Each file holds its #include lines only, one a line, so that a fault's line is its place in the list.
FILES = {
    'core/link.h': ['<QString>'],
    'core/link.cpp': ['"core/link.h"'],
    'widgets/button.h': ['<QWidget>', '"core/link.h"'],
    'widgets/button.cpp': ['"widgets/button.h"'],
    'scope/rec.h': ['"core/link.h"'],
    'scope/rec.cpp': ['"scope/rec.h"'],
    'scope/window.h': ['<QWidget>', '"scope/rec.h"'],
    'scope/window.cpp': ['"scope/window.h"', '"widgets/button.h"'],
}
QT = ['QtCore/QString', 'QtGui/QColor', 'QtWidgets/QWidget']
TARGETS = '''\
target velmora_core STATIC_LIBRARY {root}/core
source velmora_core link.h
source velmora_core link.cpp
link velmora_core Qt6::Core
iface velmora_core Qt6::Core
target velmora_widgets STATIC_LIBRARY {root}/widgets
source velmora_widgets button.h
source velmora_widgets button.cpp
link velmora_widgets velmora_core
link velmora_widgets Qt6::Widgets
iface velmora_widgets velmora_core
iface velmora_widgets Qt6::Widgets
target velmora_scope_core STATIC_LIBRARY {root}/scope
source velmora_scope_core rec.h
source velmora_scope_core rec.cpp
link velmora_scope_core velmora_core
iface velmora_scope_core velmora_core
target velmora_scope_ui STATIC_LIBRARY {root}/scope
source velmora_scope_ui window.h
source velmora_scope_ui window.cpp
link velmora_scope_ui velmora_scope_core
link velmora_scope_ui Qt6::Widgets
link velmora_scope_ui velmora_widgets
iface velmora_scope_ui velmora_scope_core
iface velmora_scope_ui Qt6::Widgets
iface velmora_scope_ui $<LINK_ONLY:velmora_widgets>
target Qt6::Core SHARED_LIBRARY -
incdir Qt6::Core {root}/qt/QtCore
target Qt6::Gui SHARED_LIBRARY -
incdir Qt6::Gui {root}/qt/QtGui
iface Qt6::Gui Qt6::Core
target Qt::Widgets INTERFACE_LIBRARY -
iface Qt::Widgets Qt6::Widgets
target Qt6::Widgets SHARED_LIBRARY -
incdir Qt6::Widgets {root}/qt/QtWidgets
iface Qt6::Widgets Qt6::Core
iface Qt6::Widgets Qt::Gui
'''
TABLE = '''\
may velmora_core Qt6::Core
may velmora_widgets velmora_core Qt6::Core Qt6::Widgets
may velmora_scope_core velmora_core Qt6::Core
may velmora_scope_ui velmora_scope_core velmora_widgets velmora_core
    Qt6::Core Qt6::Widgets
never velmora_core velmora_* Qt6::Gui Qt6::Widgets
never velmora_*_core velmora_widgets velmora_*_ui
    Qt6::Gui Qt6::Widgets
'''


def include(path, header):
    return lambda tree: tree.files[path].append(header)


def replace(part, old, new):
    def change(tree):
        text = getattr(tree, part)
        assert old in text, old
        setattr(tree, part, text.replace(old, new))
    return change


class Tree:
    def __init__(self):
        self.files = {path: list(lines) for path, lines in FILES.items()}
        self.targets, self.table = TARGETS, TABLE

    def check(self, root):
        for path, lines in self.files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), 'w') as f:
                f.write(''.join(f'#include {h}\n' for h in lines))
        for header in QT:
            os.makedirs(os.path.join(root, 'qt', os.path.dirname(header)), exist_ok=True)
            open(os.path.join(root, 'qt', header), 'w').close()
        with open(os.path.join(root, 'targets.txt'), 'w') as f:
            lines = self.targets.format(root=root).splitlines()
            f.write('\n'.join(line.replace(' ', '\t') for line in lines))
        with open(os.path.join(root, 'layers.txt'), 'w') as f:
            f.write(self.table)
        command = [sys.executable, SCRIPT, '--root', root, '--table', os.path.join(root, 'layers.txt'),
                   '--targets', os.path.join(root, 'targets.txt')]
        run = subprocess.run(command, capture_output=True, text=True)
        return run.returncode, run.stdout + run.stderr


CORE_RULE = 'layers.txt:6'
LOGIC_RULE = 'layers.txt:7'
CASES = [
    ('a logic library includes a window header', include('scope/rec.cpp', '"scope/window.h"'),
     [f'scope/rec.cpp:2: velmora_scope_core includes scope/window.h of velmora_scope_ui, which {LOGIC_RULE} '
      'forbids',
      'scope/rec.cpp:2: velmora_scope_core includes scope/window.h of velmora_scope_ui but does not link '
      'it']),
    ('a logic library includes a Qt Widgets header', include('scope/rec.h', '<QWidget>'),
     [f'scope/rec.h:2: velmora_scope_core includes QWidget of Qt6::Widgets, which {LOGIC_RULE} forbids']),
    ('a Qt header named with its module', include('scope/rec.cpp', '<QtGui/QColor>'),
     [f'scope/rec.cpp:2: velmora_scope_core includes QtGui/QColor of Qt6::Gui, which {LOGIC_RULE} forbids']),
    ('the core includes a layer above it', include('core/link.cpp', '"scope/rec.h"'),
     [f'core/link.cpp:2: velmora_core includes scope/rec.h of velmora_scope_core, which {CORE_RULE} '
      'forbids']),
    ('an include its row does not allow', include('widgets/button.cpp', '"scope/rec.h"'),
     ['widgets/button.cpp:2: velmora_widgets includes scope/rec.h of velmora_scope_core, which its row in '
      'layers.txt does not allow']),
    ('a header of a library it does not link',
     replace('targets', 'link velmora_scope_ui velmora_widgets\n', ''),
     ['scope/window.cpp:2: velmora_scope_ui includes widgets/button.h of velmora_widgets but does not link '
      'it']),
    ('a library it links but does not include',
     replace('targets', 'link velmora_scope_core velmora_core\n',
             'link velmora_scope_core velmora_core\nlink velmora_scope_core Qt6::Core\n'),
     ['velmora_scope_core: links Qt6::Core but includes nothing of it']),
    ('PUBLIC where only sources include it',
     replace('targets', 'iface velmora_scope_ui $<LINK_ONLY:velmora_widgets>',
             'iface velmora_scope_ui velmora_widgets'),
     ['velmora_scope_ui: links velmora_widgets PUBLIC but none of its headers includes velmora_widgets: '
      'link it PRIVATE']),
    ('PRIVATE where a header includes it',
     replace('targets', 'iface velmora_scope_ui Qt6::Widgets',
             'iface velmora_scope_ui $<LINK_ONLY:Qt6::Widgets>'),
     ['scope/window.h:1: velmora_scope_ui includes QWidget of Qt6::Widgets in a header: link Qt6::Widgets '
      'PUBLIC']),
    ('a forbidden library linked through another',
     replace('targets', 'link velmora_scope_core velmora_core\n',
             'link velmora_scope_core velmora_core\nlink velmora_scope_core velmora_widgets\n'),
     [f'velmora_scope_core: links Qt6::Widgets, which {LOGIC_RULE} forbids',
      f'velmora_scope_core: links Qt6::Gui, which {LOGIC_RULE} forbids']),
    ('a header that no library holds',
     lambda tree: (tree.files.update({'scope/extra.h': []}), tree.files['scope/rec.cpp'].append('"extra.h"')),
     ['scope/rec.cpp:2: velmora_scope_core includes extra.h, which no library holds',
      'scope/extra.h: no target of scope/ builds it']),
    ('a target without a row', replace('table', 'may velmora_scope_ui', '# may velmora_scope_ui'),
     ['layers.txt: velmora_scope_ui (scope/) has no row']),
    ('a row that a never rule contradicts',
     replace('table', 'may velmora_scope_core velmora_core',
             'may velmora_scope_core Qt6::Widgets velmora_core'),
     [f'{LOGIC_RULE}: the row of velmora_scope_core allows Qt6::Widgets, which this rule forbids']),
]


class CheckLayers(unittest.TestCase):
    def test_the_sound_tree_passes(self):
        with tempfile.TemporaryDirectory() as root:
            status, output = Tree().check(root)
        self.assertEqual(status, 0, output)
        self.assertIn('layering holds', output)

    def test_each_fault_is_named(self):
        for name, change, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                tree = Tree()
                change(tree)
                status, output = tree.check(root)
                self.assertEqual(status, 1, output)
                for line in expected:
                    self.assertIn(line, output)


if __name__ == '__main__':
    unittest.main()
