#!/usr/bin/env python3
"""scripts/check-layers run as a process over a small tree of its own: two layers (Support
below Product, the latter with a second folder, Flow), the application's folder, and one file
added per case. Each case says whether the check must fail and what it must say."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'check-layers')

LAYERS = '''vantro_add_layer(support FOLDERS Support LINKS vantro_dependencies)
vantro_add_layer(product FOLDERS Product Flow ON support)
'''

# Present in every case: a header per folder, none including anything.
FIXTURE = {
    'src/Support/Clock.h': '#pragma once\n',
    'src/Product/NetworkReachability.h': '#pragma once\n',
    'src/Product/Unconfigured/Placeholder.h': '#pragma once\n',
    'src/Flow/Step.h': '#pragma once\n',
    'app/MainWindow.h': '#pragma once\n',
    'tests/Helper.h': '#pragma once\n',
}

# name, added files, expected exit status, text the report must hold
CASES = [
    ('downward by folder', {'src/Product/A.cpp': '#include "Support/Clock.h"\n'}, 0, '0 finding'),
    ('downward by ../', {'src/Product/A.cpp': '#include "../Support/Clock.h"\n'}, 0, '0 finding'),
    ('beside, no folder', {'src/Support/A.cpp': '#include "Clock.h"\n'}, 0, '0 finding'),
    ('../ into its own folder', {'src/Product/Unconfigured/A.cpp': '#include "../NetworkReachability.h"\n'},
        0, '0 finding'),
    ('app beside itself', {'app/main.cpp': '#include "MainWindow.h"\n#include "Product/NetworkReachability.h"\n'},
        0, '0 finding'),
    ('system headers', {'src/Support/A.cpp': '#include <QString>\n#include <QtCore/QObject>\n'}, 0, '0 finding'),
    ('upward by folder', {'src/Support/A.h': '#include "Product/NetworkReachability.h"\n'},
        1, 'src/Support/A.h:1: Support includes Product/NetworkReachability.h from a layer above'),
    ('upward by ../', {'src/Support/A.h': '#include "../Product/NetworkReachability.h"\n'},
        1, 'src/Support/A.h:1: Support includes ../Product/NetworkReachability.h from a layer above'),
    ('upward by ./../', {'src/Support/A.h': '#include "./../Product/NetworkReachability.h"\n'},
        1, 'from a layer above'),
    ('upward by <>', {'src/Support/A.h': '#include <Product/NetworkReachability.h>\n'}, 1, 'from a layer above'),
    ('upward through a folder of the include view',
        {'src/Support/A.h': '#include "Support/../Product/NetworkReachability.h"\n'},
        1, 'a relative include that reaches no file beside the including one'),
    ('../ in <>', {'src/Support/A.h': '#include <../Product/NetworkReachability.h>\n'},
        1, 'a relative include that steps through the include folders'),
    ('../ reaching nothing', {'src/Support/A.h': '#include "../Missing/X.h"\n'},
        1, 'a relative include that reaches no file beside the including one'),
    ('../ reaching out of src', {'src/Support/A.h': '#include "../../tests/Helper.h"\n'},
        1, 'a relative include that reaches tests/Helper.h, outside the layers'),
    ('../ reaching app', {'src/Product/A.cpp': '#include "../../app/MainWindow.h"\n'},
        1, 'Product includes ../../app/MainWindow.h from app/, above every layer'),
    ('loop between folders of a layer', {'src/Product/A.h': '#include "Flow/Step.h"\n',
                                         'src/Flow/B.h': '#include "../Product/NetworkReachability.h"\n'},
        1, 'loop between folders: Flow -> Product -> Flow'),
    ('desktop library outside the platform', {'src/Product/A.cpp': '#include <xcb/xcb.h>\n'},
        1, 'a desktop library outside the platform layer'),
]


def write(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'w', encoding='utf-8') as out:
            out.write(text)


class CheckLayersTest(unittest.TestCase):
    def run_check(self, files):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, 'scripts'))
            shutil.copy(SCRIPT, os.path.join(root, 'scripts', 'check-layers'))
            write(root, {'CMakeLists.txt': LAYERS, **FIXTURE, **files})
            git = ['git', '-C', root, '-c', 'user.name=t', '-c', 'user.email=t@t']
            subprocess.run(git + ['init', '-q'], check=True)
            subprocess.run(git + ['add', '.'], check=True)
            return subprocess.run([sys.executable, os.path.join(root, 'scripts', 'check-layers')],
                                  capture_output=True, text=True)

    def test_cases(self):
        for name, files, status, text in CASES:
            with self.subTest(name):
                result = self.run_check(files)
                self.assertEqual(result.returncode, status, result.stdout + result.stderr)
                self.assertIn(text, result.stdout)


if __name__ == '__main__':
    unittest.main()
