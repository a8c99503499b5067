# Times the two replays of bench/browser_replay.sh in turns: each run is a whole process tree
# (the program and the browser it starts), timed from launch to exit (wall), by the processor
# time of every process of it that was waited for (user + system, from wait4), and by the peak
# of the tree's summed proportional set size (PSS, sampled every 50 ms), with the requests the
# site counted. Prints min / median / max of each and the ratios ours / peer's.
# Usage: browser_replay_measure.py <site port> <runs> <label> <sessions> -- <ours...> -- <peer...>
import os
import statistics
import subprocess
import sys
import threading
import time
import urllib.request


def site(port, path):
    with urllib.request.urlopen('http://127.0.0.1:%d%s' % (port, path), timeout=10) as answer:
        return answer.read().decode()


def descendants(root):
    children = {}
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open('/proc/%s/stat' % entry) as stat:
                fields = stat.read().rsplit(')', 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            pass
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo.extend(children.get(pid, []))
    return tree


def pss_kb(pid):
    try:
        with open('/proc/%d/smaps_rollup' % pid) as rollup:
            for line in rollup:
                if line.startswith('Pss:'):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def run(command, port):
    site(port, '/reset')
    peak = [0]
    started = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    done = threading.Event()

    def sample():
        while not done.wait(0.05):
            peak[0] = max(peak[0], sum(pss_kb(pid) for pid in descendants(process.pid)))

    sampler = threading.Thread(target=sample)
    sampler.start()
    output = process.stdout.read()
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - started
    done.set()
    sampler.join()
    process.returncode = os.waitstatus_to_exitcode(status)
    stats = site(port, '/stats')
    if process.returncode != 0:
        sys.stderr.write('%s exited with %d:\n%s\n' % (command[0], process.returncode, output.decode(errors='replace')))
    return {'wall': wall, 'cpu': usage.ru_utime + usage.ru_stime, 'pss': peak[0] / 1024.0,
            'requests': int(stats.split()[1]), 'saved': int(stats.split()[3]), 'ok': process.returncode == 0}


def spread(values):
    return '%8.2f %8.2f %8.2f' % (min(values), statistics.median(values), max(values))


def main():
    args = sys.argv[1:]
    port, runs, label, sessions = int(args[0]), int(args[1]), args[2], int(args[3])
    rest = args[5:]
    split = rest.index('--')
    commands = {'ours': rest[:split], 'peer': rest[split + 1:]}
    results = {'ours': [], 'peer': []}
    for number in range(runs):
        for name in (('ours', 'peer') if number % 2 == 0 else ('peer', 'ours')):
            results[name].append(run(commands[name], port))
    print('\n%s: %d run(s) each, %d session(s) per run; min / median / max' % (label, runs, sessions))
    medians = {}
    for name, title in (('ours', 'ostrun -e MSHTML'), ('peer', 'Playwright')):
        rows = results[name]
        failed = sum(not row['ok'] for row in rows)
        print('  %-17s wall s %s | CPU s %s | peak PSS MB %s | requests %s | saved %s%s' % (
            title, spread([r['wall'] for r in rows]), spread([r['cpu'] for r in rows]),
            spread([r['pss'] for r in rows]), '/'.join(str(r['requests']) for r in rows),
            '/'.join(str(r['saved']) for r in rows), ('  (%d failed)' % failed) if failed else ''))
        medians[name] = {key: statistics.median([r[key] for r in rows]) for key in ('wall', 'cpu', 'pss')}
    ours, peer = medians['ours'], medians['peer']
    print('  ratio ours/peer (medians): wall %.2f  CPU %.2f  PSS %.2f' % (
        ours['wall'] / peer['wall'], ours['cpu'] / peer['cpu'], ours['pss'] / peer['pss']))
    if sessions > 1:
        print('  per session (medians): ours CPU %.2f s, PSS %.0f MB; peer CPU %.2f s, PSS %.0f MB' % (
            ours['cpu'] / sessions, ours['pss'] / sessions, peer['cpu'] / sessions, peer['pss'] / sessions))


main()
