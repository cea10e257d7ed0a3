#!/usr/bin/env bash
# bench/msi/msi_profile.sh DLL [ROWS]: where one install of ROWS (200)
# TarnwickRegistry string rows spends its time, call by call. The MSI
# template with ROWS rows is installed once under Wine's relay, limited to
# msi.dll and the code-page conversions, and each call's time, from its Call
# line to its Ret line, is summed per thread: the immediate action's thread,
# then each deferred action's. The relay costs time of its own, and Wine's
# timestamps are in milliseconds: this shows where the time goes,
# bench/msi/msi_bench.sh what it costs. Runs inside a Wine prefix
# (scripts/with-wine-prefix.sh).
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
dll=$(realpath "$1")
rows=${2:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp "$repo/examples/msi/readme.txt" "$repo/examples/msi/tarnwick-example.wxs" "$work/"
{
  echo '<TarnwickRegistry>'
  for ((i = 0; i < rows; i++)); do
    echo "  <Row Id=\"v$i\" Root=\"2\" Key=\"Software\\TarnwickMsiProfile\" Name=\"v$i\" Value=\"value $i\" Component=\"Main\"/>"
  done
  echo '</TarnwickRegistry>'
} > "$work/rows.xml"
(cd "$work" && wixl -a x86 -I "$repo/include" -D TarnwickMsiDll="$(realpath --relative-to=. "$dll")" \
   -o profile.msi tarnwick-example.wxs && python3 "$repo/msi/tarnwick-msi-rows.py" profile.msi rows.xml) >/dev/null
package=$(winepath -w "$work/profile.msi")
# A warm-up install, not traced.
wine msiexec /i "$package" /qn && wine msiexec /x "$package" /qn
debug='HKCU\Software\Wine\Debug'
wine reg add "$debug" /v RelayInclude /d 'msi.*;kernel32.WideCharToMultiByte;kernel32.MultiByteToWideChar' /f >/dev/null 2>&1
WINEDEBUG=+timestamp,+pid,+relay wine msiexec /i "$package" /qn 2> "$work/trace.txt" || status=$?
wine reg delete "$debug" /v RelayInclude /f >/dev/null 2>&1
wine msiexec /x "$package" /qn
[ "${status:-0}" = 0 ] || { echo "msi_profile: the traced install exited $status" >&2; exit 1; }
python3 - "$work/trace.txt" <<'PY'
import collections
import re
import sys
line_pattern = re.compile(r"^(\d+\.\d+):([0-9a-f]+):([0-9a-f]+):(Call|Ret)\s+([A-Za-z0-9_.]+)")
stacks = collections.defaultdict(list)
total = collections.Counter()
calls = collections.Counter()
with open(sys.argv[1], errors="replace") as trace:
    for line in trace:
        match = line_pattern.match(line)
        if not match:
            continue
        time, thread, kind, function = float(match[1]), match[2] + ":" + match[3], match[4], match[5]
        stack = stacks[thread]
        if kind == "Call":
            stack.append((function, time))
            continue
        while stack:
            called, start = stack.pop()
            if called == function:
                total[thread, function] += time - start
                calls[thread, function] += 1
                break
# The custom actions' threads: those that ran a DLL's entry.
actions = sorted((thread for thread, function in total if function == "msi.__wine_msi_call_dll_function"),
                 key=lambda thread: -total[thread, "msi.__wine_msi_call_dll_function"])
for thread in actions:
    print(f"thread {thread}:")
    for (where, function), spent in sorted(total.items(), key=lambda item: -item[1]):
        if where == thread and spent > 0 and "." in function:
            print(f"  {function:40} {calls[where, function]:6} calls {spent * 1000:8.0f} ms")
PY
