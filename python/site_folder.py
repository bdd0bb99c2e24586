"""Prints the folder under PREFIX where this Python finds packages.

Used by cmake --install: the folder of this Python's own search path that
lies under the prefix (the user's site folder for ~/.local, the system's
for /usr/local or /usr), or else PREFIX/lib/pythonX.Y/site-packages, which a
user then names in PYTHONPATH.
"""
import os
import site
import sys
import sysconfig

prefix = os.path.abspath(sys.argv[1])
for folder in [site.getusersitepackages(), *site.getsitepackages()]:
    if os.path.abspath(folder).startswith(prefix + os.sep):
        print(folder)
        break
else:
    print(sysconfig.get_path("platlib", "posix_prefix", {"base": prefix, "platbase": prefix}))
