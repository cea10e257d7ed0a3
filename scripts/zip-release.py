#!/usr/bin/env python3
"""zip-release.py STAGE NAME OUT EPOCH: zips STAGE/NAME into OUT so that the
same files always give the same bytes: entries in byte order of their paths,
every time stamp from EPOCH (in UTC), fixed modes, no extra fields."""
import os
import sys
import time
import zipfile

stage, name, out, epoch = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
# A zip time stamp can't go below 1980: earlier epochs, such as the 0 of a
# source tree without git, give its earliest time.
EARLIEST = 315532800  # 1980-01-01 00:00:00 UTC
if epoch < EARLIEST:
    print(f"zip-release: the epoch {epoch} is before 1980, the earliest time a zip holds: "
          "its entries carry 1980-01-01 00:00:00")
stamp = time.gmtime(max(epoch, EARLIEST))[:6]

paths = []
for folder, _, files in os.walk(os.path.join(stage, name)):
    for file in files:
        paths.append(os.path.relpath(os.path.join(folder, file), stage).replace(os.sep, "/"))

temporary = out + ".part"
with zipfile.ZipFile(temporary, "w") as archive:
    for path in sorted(paths, key=lambda p: p.encode()):
        entry = zipfile.ZipInfo(path, date_time=stamp)
        entry.compress_type = zipfile.ZIP_DEFLATED
        entry.create_system = 3  # Unix, so that the modes below mean what they say
        mode = 0o755 if path.endswith((".dll", ".exe")) else 0o644
        entry.external_attr = (0o100000 | mode) << 16
        with open(os.path.join(stage, path), "rb") as source:
            archive.writestr(entry, source.read(), compresslevel=9)
os.replace(temporary, out)
