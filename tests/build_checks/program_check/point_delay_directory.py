#!/usr/bin/python3
"""Points a fixture program's delay-import directory at its delay-load descriptors, as
Microsoft's linker does and mingw-w64's does not.

    point_delay_directory.py PROGRAM NM

mingw-w64 leaves that directory empty and keeps the descriptors in .text$2; a fixture may end
them with a null descriptor in .text$3 (end_of_delay_descriptors). Without one, the list runs
on into the code, as in a damaged file. The toolchain's nm gives where they lie.
"""
import subprocess
import sys

import pefile

DESCRIPTOR_SIZE = 32

program, nm = sys.argv[1:]
descriptors, end = [], None
for line in subprocess.run([nm, "--defined-only", program], check=True, capture_output=True, text=True).stdout.splitlines():
    address, _, name = line.split(maxsplit=2)
    if name.startswith("__DELAY_IMPORT_DESCRIPTOR_"):
        descriptors.append(int(address, 16))
    elif name == "end_of_delay_descriptors":
        end = int(address, 16)
if not descriptors:
    sys.exit(f"point_delay_directory: {program} has no delay-load descriptors")

pe = pefile.PE(program)
directory = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT"]]
directory.VirtualAddress = min(descriptors) - pe.OPTIONAL_HEADER.ImageBase
directory.Size = (end if end is not None else max(descriptors)) + DESCRIPTOR_SIZE - min(descriptors)
patched = pe.write()
pe.close()
with open(program, "wb") as file:
    file.write(patched)
