"""Builds the lithfill package's compiled part with the project's CMake build.

setuptools is the build backend because Debian packages it (python3-setuptools,
python3-wheel, python3-build), so that `python3 -m pip install
--no-build-isolation .` and `python3 -m build --no-isolation` work offline with
the system's packages; the extension itself is configured and built by CMake
(the target _lithfill), as in a developer's build folder, and copied into the
wheel. The version is the program's release number, read from
src/driver/version.h, so that lithfill.__version__, the package's metadata and
`lithfill2023 --version` agree.
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = pathlib.Path(__file__).resolve().parent


def release_number():
    text = (SOURCE / "src" / "driver" / "version.h").read_text()
    found = re.search(r'releaseNumber = "([0-9.]+)"', text)
    if not found:
        raise RuntimeError("src/driver/version.h: no releaseNumber line")
    return found.group(1)


class CMakeBuild(build_ext):
    """Configures the project with the running interpreter and builds _lithfill."""

    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        build.mkdir(parents=True, exist_ok=True)
        configure = ["cmake", "-S", str(SOURCE), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                     "-DLF_BUILD_TESTS=OFF", "-DLF_BUILD_BENCH=OFF", f"-DPython3_EXECUTABLE={sys.executable}"]
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 1))
        subprocess.run(["cmake", "--build", str(build), "--target", "_lithfill", "-j", jobs], check=True)
        built = sorted((build / "python" / "lithfill").glob("_lithfill*.so"))
        if not built:
            raise RuntimeError(f"the CMake build left no _lithfill extension in {build / 'python' / 'lithfill'}")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


# setuptools' own build folder is kept apart from a developer's CMake build/.
setup(version=release_number(), ext_modules=[Extension("lithfill._lithfill", sources=[])],
      cmdclass={"build_ext": CMakeBuild}, options={"build": {"build_base": "build-python"}})
