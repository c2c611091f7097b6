"""The installation as a lab gets it: the staged install (made by stage.cmake), a project built
against the library in it, a shot taken by a normal user with the staged programs, and the
Debian package.

Environment: QUILLFEN_BUILD_DIR, QUILLFEN_STAGE_DIR, QUILLFEN_SOURCE_DIR, QUILLFEN_LIBDIR,
QUILLFEN_UDEV_RULES_DIR and QUILLFEN_PYTHON_DIR (as configured), QUILLFEN_RELEASE, QUILLFEN_HAS_USBEMU (1 or 0),
CMAKE and CPACK (the programs)."""

import glob
import json
import os
import pwd
import re
import shutil
import subprocess
import tempfile
import unittest

BUILD = os.environ["QUILLFEN_BUILD_DIR"]
STAGE = os.environ["QUILLFEN_STAGE_DIR"]
SOURCE = os.environ["QUILLFEN_SOURCE_DIR"]
LIBDIR = os.environ["QUILLFEN_LIBDIR"]
UDEV_RULES_DIR = os.environ["QUILLFEN_UDEV_RULES_DIR"]
PYTHON_DIR = os.environ["QUILLFEN_PYTHON_DIR"]
RELEASE = os.environ["QUILLFEN_RELEASE"]
HAS_USBEMU = os.environ["QUILLFEN_HAS_USBEMU"] == "1"
CMAKE = os.environ["CMAKE"]
CPACK = os.environ["CPACK"]

PROGRAMS = ["bin/quillfen", "bin/quillfen-sim", "bin/quillfen-plot", "bin/quillfen-live",
            "bin/quillfen-check", "bin/quillfen-units"]
# Everything but the programs, below the installation prefix.
FILES = [
    f"{LIBDIR}/libspectro.a",
    f"{LIBDIR}/libspectro_libusb.a",
    "include/spectro/device/models/DeviceFactory.h",
    "include/spectro/device/buses/usb/platform/LibusbPlatform.h",
    f"{LIBDIR}/cmake/spectro/spectroConfig.cmake",
    f"{LIBDIR}/cmake/spectro/spectroConfigVersion.cmake",
    f"{LIBDIR}/cmake/spectro/spectroTargets.cmake",
    f"{LIBDIR}/cmake/spectro/spectroLibusbTargets.cmake",
    f"{LIBDIR}/pkgconfig/spectro.pc",
    f"{LIBDIR}/pkgconfig/spectro-libusb.pc",
    f"{UDEV_RULES_DIR}/60-quillfen.rules",
    f"{UDEV_RULES_DIR}/61-quillfen-uaccess.rules",
    "share/quillfen/udev/61-quillfen-group.rules",
    "share/quillfen/limits.d/quillfen-realtime.conf",
    "share/quillfen/examples/demo.json",
    "share/quillfen/examples/bench-demo.json",
    "share/man/man1/quillfen.1",
    "share/man/man1/quillfen-sim.1",
    "share/man/man1/quillfen-plot.1",
    f"{PYTHON_DIR}/spectro.pyi",
]
# Debian's own Python, for which the module is built.
SYSTEM_PYTHON = "/usr/bin/python3"
# Imports the module from the folder given, says where it came from, and reads a simulated unit.
IMPORT_AND_READ = """
import sys
sys.path.insert(0, sys.argv[1])
import spectro
print(spectro.__file__)
spectro.simulate(sys.argv[2])
with spectro.open(serial="HR+C1834") as unit:
    print(unit.model, unit.spectrum().size)
"""


# The units the example of the library's page lists in the output the page shows.
EXAMPLE_BENCH = {"timing": "fast", "trigger": None, "devices": [
    {"model": "STS", "serial": "STS00417"},
    {"model": "HR2000+", "serial": "HR+C1834"},
    {"model": "USB4000", "serial": "USB4C0001", "faults": {"no_access": True}}]}


def run(arguments, **options):
    return subprocess.run(arguments, capture_output=True, text=True, timeout=240, **options)


def import_and_read(test, python_dir):
    """Debian's python3 imports the module from python_dir and reads a simulated unit."""
    imported = run([SYSTEM_PYTHON, "-I", "-c", IMPORT_AND_READ, python_dir,
                    os.path.join(SOURCE, "examples/bench-demo.json")], env={"PATH": "/usr/bin:/bin"})
    test.assertEqual(imported.returncode, 0, imported.stdout + imported.stderr)
    where, read = imported.stdout.splitlines()
    test.assertEqual(os.path.dirname(where), python_dir)
    test.assertEqual(read, "HR2000+ 2048")


def library_example():
    """What the library's page shows of its example: its files ({name: text}), the pkg-config
    command that builds it, and what it prints on EXAMPLE_BENCH."""
    with open(os.path.join(SOURCE, "docs/library.md")) as page:
        text = page.read()
    files = dict(re.findall(r"^`([\w.-]+)`:\n\n```\w*\n(.*?)^```\n", text, re.M | re.S))
    command = re.search(r"^c\+\+ list-units\.cpp .*$", text, re.M)
    printed = re.search(r"it prints:\n\n```\n(.*?)^```\n", text, re.M | re.S)
    assert command and printed, "the library's page lost its pkg-config command or its output"
    return files, command[0], printed[1]


def as_normal_user():
    """The start of a command that runs the rest as nobody when the tests run as root."""
    if os.geteuid() != 0:
        return []
    nobody = pwd.getpwnam("nobody")
    return ["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}", "--clear-groups",
            "--"]


def staged_models():
    """(registry name, model name) of every model, from the comments of the staged rules."""
    with open(os.path.join(STAGE, UDEV_RULES_DIR, "60-quillfen.rules")) as rules:
        return re.findall(r"^# (.+) \((\S+)\)$", rules.read(), re.M)


class StagedInstall(unittest.TestCase):
    def test_every_part_is_in_its_usual_place(self):
        for path in PROGRAMS + (["bin/quillfen-usbemu"] if HAS_USBEMU else []):
            with self.subTest(path):
                self.assertTrue(os.access(os.path.join(STAGE, path), os.X_OK))
        for path in FILES:
            with self.subTest(path):
                self.assertTrue(os.path.isfile(os.path.join(STAGE, path)))
        # The rules the build wrote are the ones installed.
        with open(os.path.join(BUILD, "packaging", "60-quillfen.rules")) as built, \
                open(os.path.join(STAGE, UDEV_RULES_DIR, "60-quillfen.rules")) as staged:
            self.assertEqual(staged.read(), built.read())

    def test_debians_python_imports_the_module(self):
        import_and_read(self, os.path.join(STAGE, PYTHON_DIR))

    def check_model_list(self, output):
        listed = [tuple(line.split("\t")) for line in output.splitlines()]
        self.assertIn(("HR2000Plus", "HR2000+"), listed)
        self.assertIn(("Maya2000Pro", "Maya2000Pro"), listed)
        # The factory's order: byte-wise by registry name.
        names = [registry for registry, _ in listed]
        self.assertEqual(names, sorted(names, key=lambda name: name.encode()))
        # The same models the installed udev rules tag.
        self.assertEqual(sorted(listed), sorted((r, m) for m, r in staged_models()))

    def test_a_cmake_project_builds_against_the_library(self):
        with tempfile.TemporaryDirectory(prefix="quillfen-consumer-") as build:
            configure = run([CMAKE, "-S", os.path.join(SOURCE, "tests/packaging/consumer"),
                             "-B", build, "-G", "Ninja", f"-DCMAKE_PREFIX_PATH={STAGE}"])
            self.assertEqual(configure.returncode, 0, configure.stdout + configure.stderr)
            compiled = run([CMAKE, "--build", build])
            self.assertEqual(compiled.returncode, 0, compiled.stdout + compiled.stderr)

            models = run([os.path.join(build, "list-models")])
            self.assertEqual(models.returncode, 0, models.stderr)
            self.check_model_list(models.stdout)
            units = run([os.path.join(build, "count-units")])
            self.assertEqual(units.returncode, 0, units.stderr)
            self.assertRegex(units.stdout, r"^\d+\n$")

    def test_the_library_example_lists_the_units_on_the_emulated_bus(self):
        # Built from the page itself, with CMake and with the page's pkg-config command, so that
        # what the page shows is what compiles and runs.
        files, pkg_config_command, printed = library_example()
        self.assertEqual(sorted(files), ["CMakeLists.txt", "list-units.cpp"])
        with tempfile.TemporaryDirectory(prefix="quillfen-example-") as folder:
            os.chmod(folder, 0o755)  # for nobody, below
            for name, text in files.items():
                with open(os.path.join(folder, name), "w") as out:
                    out.write(text)
            build = os.path.join(folder, "build")
            configure = run([CMAKE, "-S", folder, "-B", build, "-G", "Ninja",
                             f"-DCMAKE_PREFIX_PATH={STAGE}"])
            self.assertEqual(configure.returncode, 0, configure.stdout + configure.stderr)
            compiled = run([CMAKE, "--build", build])
            self.assertEqual(compiled.returncode, 0, compiled.stdout + compiled.stderr)
            environment = {**os.environ,
                           "PKG_CONFIG_PATH": os.path.join(STAGE, LIBDIR, "pkgconfig")}
            compiled = run(["sh", "-c", pkg_config_command], cwd=folder, env=environment)
            self.assertEqual(compiled.returncode, 0, compiled.stdout + compiled.stderr)
            programs = [os.path.join(build, "list-units"), os.path.join(folder, "list-units")]

            if not HAS_USBEMU:
                # No emulated units to list: it must still run through to its end.
                for program in programs:
                    listed = run([program])
                    self.assertEqual(listed.returncode, 0, listed.stdout + listed.stderr)
                return
            usbemu = os.path.join(STAGE, "bin/quillfen-usbemu")
            benches = {"units": (EXAMPLE_BENCH, printed),
                       "none": ({"devices": []}, "No spectrometers found.\n")}
            for name, (bench, expected) in benches.items():
                bench_path = os.path.join(folder, f"bench-{name}.json")
                with open(bench_path, "w") as out:
                    json.dump(bench, out)
                for program in programs:
                    with self.subTest(bench=name, program=program):
                        # As a normal user, who may not open the unit with no access.
                        listed = run([usbemu, bench_path, "--", *as_normal_user(), program])
                        self.assertEqual(listed.returncode, 0, listed.stdout + listed.stderr)
                        self.assertEqual(listed.stdout, expected)
                        self.assertEqual(listed.stderr, "")

    def test_pkg_config_gives_what_a_compiler_needs(self):
        environment = {**os.environ,
                       "PKG_CONFIG_PATH": os.path.join(STAGE, LIBDIR, "pkgconfig")}
        flags = run(["pkg-config", "--cflags", "--libs", "spectro"], env=environment)
        self.assertEqual(flags.returncode, 0, flags.stderr)
        includes = [os.path.realpath(f[2:]) for f in flags.stdout.split() if f.startswith("-I")]
        self.assertIn(os.path.join(os.path.realpath(STAGE), "include/spectro"), includes)
        libusb = run(["pkg-config", "--libs", "spectro-libusb"], env=environment)
        self.assertEqual(libusb.returncode, 0, libusb.stderr)
        self.assertRegex(libusb.stdout, r"-lspectro_libusb .*-lspectro .*-lusb-1\.0")

        with tempfile.TemporaryDirectory(prefix="quillfen-pkg-config-") as build:
            program = os.path.join(build, "list-models")
            compiled = run(["c++", os.path.join(SOURCE, "tests/packaging/consumer/ListModels.cpp"),
                            "-o", program, *flags.stdout.split()])
            self.assertEqual(compiled.returncode, 0, compiled.stderr)
            models = run([program])
            self.assertEqual(models.returncode, 0, models.stderr)
            self.check_model_list(models.stdout)

    def test_a_normal_user_takes_the_demo_shot_and_draws_it(self):
        # A copy of the staged programs and examples in a folder everybody may read, since
        # the build folder may not be; the shot is taken in a folder of the user's own.
        with tempfile.TemporaryDirectory(prefix="quillfen-user-") as folder:
            os.chmod(folder, 0o755)
            prefix = os.path.join(folder, "prefix")
            for part in ("bin", "share"):
                shutil.copytree(os.path.join(STAGE, part), os.path.join(prefix, part))
            home = os.path.join(folder, "home")
            os.makedirs(os.path.join(home, "shots"))
            as_user = []
            if os.geteuid() == 0:
                nobody = pwd.getpwnam("nobody")
                for path in (home, os.path.join(home, "shots")):
                    os.chown(path, nobody.pw_uid, nobody.pw_gid)
                as_user = ["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}",
                           "--clear-groups", "--"]
            user = os.stat(home).st_uid
            environment = {"PATH": "/usr/bin:/bin", "HOME": home, "LANG": "C.UTF-8"}

            shot = run(as_user + [os.path.join(prefix, "bin/quillfen-sim"), "-i",
                                  os.path.join(prefix, "share/quillfen/examples/demo.json"),
                                  "-s", "1", "-a"], cwd=home, env=environment)
            self.assertEqual(shot.returncode, 0, shot.stdout + shot.stderr)
            status = [json.loads(line) for line in shot.stderr.splitlines()]
            # Each unit's file is saved once, in the order their bursts end.
            self.assertEqual(sorted(s["device"] for s in status if s["st"] == 7), ["Halpha", "VIS"])
            self.assertEqual(status[-1]["msg"], "Finished")
            for name in ("Halpha_1.h5", "VIS_1.h5"):
                self.assertEqual(os.stat(os.path.join(home, "shots", name)).st_uid, user)

            drawn = run(as_user + [os.path.join(prefix, "bin/quillfen-plot"),
                                   "shots/Halpha_1.h5"], cwd=home, env=environment)
            self.assertEqual(drawn.returncode, 0, drawn.stdout + drawn.stderr)
            self.assertTrue(drawn.stdout.startswith("shots/Halpha_1.h5: 20 spectra x 2048 pixels"),
                            drawn.stdout)
            self.assertEqual(os.stat(os.path.join(home, "shots", "Halpha_1.png")).st_uid, user)


class DebianPackage(unittest.TestCase):
    def test_the_package_holds_the_release_without_the_harness_and_declares_its_dependencies(self):
        with tempfile.TemporaryDirectory(prefix="quillfen-deb-") as folder:
            made = run([CPACK, "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
                        "-B", folder])
            self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
            packages = glob.glob(os.path.join(folder, "*.deb"))
            self.assertEqual(len(packages), 1, made.stdout)
            package = packages[0]
            self.assertRegex(os.path.basename(package), rf"^quillfen_{re.escape(RELEASE)}_\w+\.deb$")

            listing = run(["dpkg-deb", "-c", package])
            self.assertEqual(listing.returncode, 0, listing.stderr)
            entries = {}
            for line in listing.stdout.splitlines():
                mode, owner, _size, _date, _time, path = line.split(None, 5)
                entries[path.split(" -> ")[0]] = (mode, owner)
            for path in PROGRAMS:
                with self.subTest(path):
                    self.assertEqual(entries.get(f"./usr/{path}"), ("-rwxr-xr-x", "root/root"))
            for path in FILES:
                with self.subTest(path):
                    self.assertEqual(entries.get(f"./usr/{path}"), ("-rw-r--r--", "root/root"))
            modules = [p for p in entries if re.fullmatch(
                rf"\./usr/{re.escape(PYTHON_DIR)}/spectro\.cpython-\d+-[\w-]+\.so", p)]
            self.assertEqual([entries[p] for p in modules], [("-rw-r--r--", "root/root")])
            self.assertNotIn("./usr/bin/quillfen-usbemu", entries)
            self.assertEqual([p for p in entries if not p.startswith("./usr/") and p != "./"], [])

            info = run(["dpkg-deb", "-I", package])
            self.assertEqual(info.returncode, 0, info.stderr)
            fields = dict(re.findall(r"^ (\S+): (.*)$", info.stdout, re.M))
            self.assertEqual(fields["Package"], "quillfen")
            self.assertEqual(fields["Version"], RELEASE)
            depends = [d.strip() for d in fields["Depends"].split(",")]
            names = [re.match(r"[\w.+-]+", d)[0] for d in depends]
            for needed in ("python3", "python3-h5py", "python3-matplotlib", "python3-numpy", "libc6",
                           "libstdc++6", "libusb-1.0-0"):
                self.assertIn(needed, names)
            self.assertTrue(any(re.fullmatch(r"libhdf5-cpp-\d+\S*", n) for n in names), names)
            self.assertTrue(any(re.fullmatch(r"libhdf5-\d+\S*", n) for n in names), names)

            # The package's own files, unpacked, give Debian's python3 the module.
            root = os.path.join(folder, "root")
            unpacked = run(["dpkg-deb", "-x", package, root])
            self.assertEqual(unpacked.returncode, 0, unpacked.stderr)
            import_and_read(self, os.path.join(root, "usr", PYTHON_DIR))


if __name__ == "__main__":
    unittest.main()
