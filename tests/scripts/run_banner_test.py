#!/usr/bin/env python3
"""scripts/run's local trial, up to the banner it prints, for a user whose home folder and
build tree hold spaces: the commands the banner tells the user to run are pasted into a shell
as they are and must reach their programs with every argument whole.

The script runs from a copy in a scratch tree, over a build tree of stand-ins: a local service
that says it is ready and records the arguments of every later call, an application that ends
at once (installed already, with a newer build than the tree's, so nothing is installed), and,
for the printed release recipe, a cmake that only records its arguments and makes the folder
it is asked to install into. openssl, flock and tar are the real ones."""
import json
import os
import shutil
import stat
import subprocess
import tarfile
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'run')

SERVICE = r'''#!/usr/bin/env python3
import json, os, sys, time
arguments = sys.argv[1:]
if '--pay' in arguments or '--publish' in arguments:
    with open(CALLS, 'a') as calls:
        calls.write(json.dumps(arguments) + '\n')
    print('paid' if '--pay' in arguments else 'published')
    sys.exit(0)
state = arguments[arguments.index('--state-dir') + 1]
with open(os.path.join(state, 'Info.json'), 'w') as info:
    info.write('{\n  "HALVORANE_API_BASE_URL": "https://127.0.0.1:4433"\n}\n')
print('ready', flush=True)
time.sleep(600)
'''

CMAKE = r'''#!/usr/bin/env python3
import json, os, sys
arguments = sys.argv[1:]
with open(CALLS, 'a') as calls:
    calls.write(json.dumps(['cmake'] + arguments) + '\n')
os.makedirs(os.path.join(arguments[arguments.index('--prefix') + 1], 'share', 'vantro'))
'''


def executable(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w') as file:
        file.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


def command_after(lines, introduction):
    """The lines that follow the one holding `introduction`, up to the next one that is not
    indented as a command (commands are indented by four spaces, the prose by two)."""
    start = next(i for i, line in enumerate(lines) if introduction in line) + 1
    commands = []
    for line in lines[start:]:
        if not line.startswith('    '):
            break
        commands.append(line.strip())
    return commands


class RunBannerTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix='run banner ')
        self.addCleanup(shutil.rmtree, self.scratch, ignore_errors=True)
        self.calls = os.path.join(self.scratch, 'calls.jsonl')
        recording = 'CALLS = %r\n' % self.calls

        tree = os.path.join(self.scratch, 'source tree')
        os.makedirs(os.path.join(tree, 'scripts'))
        shutil.copy(SCRIPT, os.path.join(tree, 'scripts', 'run'))
        self.script = os.path.join(tree, 'scripts', 'run')

        self.build = os.path.join(self.scratch, "a build's tree")
        executable(os.path.join(self.build, 'local-service', 'vantro-local-service'),
                   SERVICE.replace('import json, os, sys, time\n', 'import json, os, sys, time\n' + recording))
        os.makedirs(os.path.join(self.build, 'generated'))
        with open(os.path.join(self.build, 'generated', 'Info.json'), 'w') as info:
            info.write('{\n  "CFBundleShortVersionString": "1.0.2",\n  "CFBundleVersion": "2"\n}\n')

        self.home = os.path.join(self.scratch, 'home of Zhang San')
        self.prefix = os.path.join(self.home, '.local', 'share', 'vantro', 'trial')
        executable(os.path.join(self.prefix, 'bin', 'vantro'), '#!/bin/sh\nexit 0\n')
        os.makedirs(os.path.join(self.prefix, 'share', 'vantro'))
        # An update installed build 9: the trial keeps it, and the next release is build 10.
        with open(os.path.join(self.prefix, 'share', 'vantro', 'VantroReleaseBuild'), 'w') as build:
            build.write('9\n')

        self.tools = os.path.join(self.scratch, 'tools')
        executable(os.path.join(self.tools, 'cmake'), CMAKE.replace('import json, os, sys\n',
                                                                    'import json, os, sys\n' + recording))
        self.tmp = os.path.join(self.scratch, 'temporary files')
        os.makedirs(self.tmp)

        self.environment = {key: value for key, value in os.environ.items()
                            if not key.startswith(('XDG_', 'VANTRO_'))}
        self.environment.update(HOME=self.home, TMPDIR=self.tmp, VANTRO_TRIAL_BUILD_DIR=self.build)

    def recorded(self):
        with open(self.calls) as calls:
            return [json.loads(line) for line in calls]

    def test_every_printed_command_runs_with_its_arguments_whole(self):
        trial = subprocess.run([self.script], env=self.environment, capture_output=True, text=True,
                               timeout=120)
        self.assertEqual(trial.returncode, 0, trial.stdout + trial.stderr)
        lines = trial.stdout.split('\n')
        run = os.path.join(self.home, '.local', 'state', 'vantro', 'local-service', 'run')
        service = os.path.join(self.build, 'local-service', 'vantro-local-service')

        # Marking an order paid, pasted as printed.
        pay = command_after(lines, 'to mark it paid')
        self.assertEqual(len(pay), 1, trial.stdout)
        answer = subprocess.run(['bash', '-c', pay[0]], env=self.environment, capture_output=True, text=True,
                                timeout=30)
        self.assertEqual(answer.returncode, 0, pay[0] + '\n' + answer.stderr)
        self.assertEqual(self.recorded(), [['--state-dir', run, '--pay']])

        # Making and publishing a release, pasted as printed into one shell, from another folder.
        recipe = command_after(lines, '(the release is made in a new temporary folder):')
        self.assertEqual(len(recipe), 6, trial.stdout)
        environment = dict(self.environment, PATH=self.tools + os.pathsep + self.environment['PATH'])
        published = subprocess.run(['bash', '-euo', 'pipefail', '-c', '\n'.join(recipe)], env=environment,
                                   cwd=self.scratch, capture_output=True, text=True, timeout=60)
        self.assertEqual(published.returncode, 0, '\n'.join(recipe) + '\n' + published.stderr)
        calls = self.recorded()[1:]
        self.assertEqual(len(calls), 2, calls)
        install, publish = calls
        self.assertEqual(install[:4], ['cmake', '--install', self.build, '--prefix'])
        release = os.path.dirname(install[4])
        self.assertEqual(install[4], os.path.join(release, 'tree'))
        self.assertEqual(os.path.dirname(release), self.tmp)
        archive = os.path.join(release, 'vantro-10.tar')
        self.assertEqual(publish, ['--state-dir', run, '--publish', archive, '--build', '10',
                                   '--release-version', '1.0.10'])
        with tarfile.open(archive) as packed:
            read = lambda name: packed.extractfile(name).read()
            self.assertEqual(read('./share/vantro/VantroReleaseBuild'), b'10\n')
            self.assertEqual(read('./share/vantro/VantroReleaseVersion'), b'1.0.10\n')


if __name__ == '__main__':
    unittest.main()
