"""The installation as a lab gets it: the staged install (made by stage.cmake), a project built
against the library in it, a shot taken by a normal user with the staged programs, and the
Debian package.

Environment: QUILLFEN_BUILD_DIR, QUILLFEN_STAGE_DIR, QUILLFEN_SOURCE_DIR, QUILLFEN_LIBDIR,
QUILLFEN_UDEV_RULES_DIR and QUILLFEN_PYTHON_DIR (as configured), QUILLFEN_RELEASE,
QUILLFEN_PACKAGE_CONTACT (the maintainer), QUILLFEN_HAS_USBEMU (1 or 0), CMAKE and CPACK (the
programs)."""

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
CONTACT = os.environ["QUILLFEN_PACKAGE_CONTACT"]
HAS_USBEMU = os.environ["QUILLFEN_HAS_USBEMU"] == "1"
CMAKE = os.environ["CMAKE"]
CPACK = os.environ["CPACK"]

PROGRAMS = ["bin/quillfen", "bin/quillfen-sim", "bin/quillfen-plot", "bin/quillfen-live",
            "bin/quillfen-check", "bin/quillfen-units"]
# The development files, below the installation prefix: the package libspectro-dev.
DEVELOPMENT_PACKAGE = "libspectro-dev"
DEVELOPMENT_FILES = [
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
    f"share/doc/{DEVELOPMENT_PACKAGE}/copyright",
    f"share/doc/{DEVELOPMENT_PACKAGE}/changelog.gz",
]
# A manual page for every program, compressed; quillfen-sim's is a link to quillfen's.
MAN_PAGES = [f"share/man/man1/{os.path.basename(program)}.1.gz" for program in PROGRAMS
             if program != "bin/quillfen-sim"]
# Everything else but the programs: the package quillfen.
FILES = [
    f"{UDEV_RULES_DIR}/60-quillfen.rules",
    f"{UDEV_RULES_DIR}/61-quillfen-uaccess.rules",
    "share/quillfen/udev/61-quillfen-group.rules",
    "share/quillfen/limits.d/quillfen-realtime.conf",
    "share/quillfen/examples/demo.json",
    "share/quillfen/examples/bench-demo.json",
    "share/doc/quillfen/copyright",
    "share/doc/quillfen/changelog.gz",
    f"{PYTHON_DIR}/spectro.pyi",
] + MAN_PAGES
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
        for path in FILES + DEVELOPMENT_FILES:
            with self.subTest(path):
                self.assertTrue(os.path.isfile(os.path.join(STAGE, path)))
        self.assertEqual(os.readlink(os.path.join(STAGE, "share/man/man1/quillfen-sim.1.gz")),
                         "quillfen.1.gz")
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


def package_contents(test, package):
    """{path: (mode, owner, link target or None)} of the package's entries."""
    listing = run(["dpkg-deb", "-c", package])
    test.assertEqual(listing.returncode, 0, listing.stderr)
    entries = {}
    for line in listing.stdout.splitlines():
        mode, owner, _size, _date, _time, path = line.split(None, 5)
        path, _, target = path.partition(" -> ")
        entries[path] = (mode, owner, target or None)
    return entries


def package_fields(test, package):
    info = run(["dpkg-deb", "-f", package])
    test.assertEqual(info.returncode, 0, info.stderr)
    return dict(re.findall(r"^(\S+): (.*)$", info.stdout, re.M))


def relation_names(field):
    return [re.match(r"[\w.+-]+", d.strip())[0] for d in field.split(",")]


# What lintian says about the packages: (severity letter, package, tag, rest of the line).
LINTIAN_LINE = re.compile(r"^([EWIPXCO]): ([\w.+-]+)(?: \w+)?: ([\w.+-]+)(.*)$")


class DebianPackage(unittest.TestCase):
    """The two packages made by cpack: quillfen (programs, module, rules, examples, manual
    pages) and libspectro-dev (the library for building against), both clean for lintian."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="quillfen-deb-")
        folder = cls.folder.name
        made = run([CPACK, "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
                    "-B", folder])
        cls.made = made
        cls.packages = {}
        for package in glob.glob(os.path.join(folder, "*.deb")):
            cls.packages[os.path.basename(package).split("_")[0]] = package

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def package(self, name):
        self.assertEqual(self.made.returncode, 0, self.made.stdout + self.made.stderr)
        self.assertIn(name, self.packages, self.made.stdout)
        return self.packages[name]

    def unpacked(self, name):
        root = os.path.join(self.folder.name, "root-" + name)
        if not os.path.isdir(root):
            unpacked = run(["dpkg-deb", "-x", self.package(name), root])
            self.assertEqual(unpacked.returncode, 0, unpacked.stderr)
        return root

    def test_two_packages_of_the_release(self):
        self.package("quillfen")
        self.assertEqual(sorted(self.packages), sorted(["quillfen", DEVELOPMENT_PACKAGE]))
        for name, package in self.packages.items():
            with self.subTest(name):
                self.assertRegex(os.path.basename(package),
                                 rf"^{re.escape(name)}_{re.escape(RELEASE)}_\w+\.deb$")
                fields = package_fields(self, package)
                self.assertEqual(fields["Package"], name)
                self.assertEqual(fields["Version"], RELEASE)
                self.assertEqual(fields["Source"], "quillfen")
                self.assertEqual(fields["Maintainer"], CONTACT)

    def test_the_program_package_holds_the_programs_without_the_library_or_the_harness(self):
        package = self.package("quillfen")
        entries = package_contents(self, package)
        for path in PROGRAMS:
            with self.subTest(path):
                self.assertEqual(entries.get(f"./usr/{path}"), ("-rwxr-xr-x", "root/root", None))
        for path in FILES:
            with self.subTest(path):
                self.assertEqual(entries.get(f"./usr/{path}"), ("-rw-r--r--", "root/root", None))
        self.assertEqual(entries.get("./usr/share/man/man1/quillfen-sim.1.gz")[2], "quillfen.1.gz")
        modules = [p for p in entries if re.fullmatch(
            rf"\./usr/{re.escape(PYTHON_DIR)}/spectro\.cpython-\d+-[\w-]+\.so", p)]
        self.assertEqual([entries[p] for p in modules], [("-rw-r--r--", "root/root", None)])
        self.assertNotIn("./usr/bin/quillfen-usbemu", entries)
        self.assertEqual([p for p in entries if not p.startswith("./usr/") and p != "./"], [])
        # Nothing of the development files: no header, archive, CMake package or pkg-config.
        self.assertEqual([p for p in entries if p.startswith("./usr/include/")
                          or re.search(r"\.(a|pc|cmake)$", p)], [])
        self.assertEqual([p for p in entries if p.startswith("./usr/share/man/")
                          and not p.endswith((".gz", "/"))], [])

        fields = package_fields(self, package)
        names = relation_names(fields["Depends"])
        for needed in ("python3", "python3-h5py", "python3-matplotlib", "python3-numpy", "libc6",
                       "libstdc++6", "libusb-1.0-0"):
            self.assertIn(needed, names)
        self.assertTrue(any(re.fullmatch(r"libhdf5-cpp-\d+\S*", n) for n in names), names)
        self.assertTrue(any(re.fullmatch(r"libhdf5-\d+\S*", n) for n in names), names)

        # The package's own files, unpacked, give Debian's python3 the module.
        import_and_read(self, os.path.join(self.unpacked("quillfen"), "usr", PYTHON_DIR))

    def test_the_development_package_holds_the_library_and_what_building_against_it_needs(self):
        package = self.package(DEVELOPMENT_PACKAGE)
        entries = package_contents(self, package)
        for path in DEVELOPMENT_FILES:
            with self.subTest(path):
                self.assertEqual(entries.get(f"./usr/{path}"), ("-rw-r--r--", "root/root", None))
        # Only the library, its headers, CMake package and pkg-config files, and its documents.
        outside = [p for p in entries if not p.endswith("/") and not re.match(
            rf"\./usr/(include/spectro/|{re.escape(LIBDIR)}/(lib[\w]+\.a$|cmake/spectro/|"
            rf"pkgconfig/)|share/doc/{DEVELOPMENT_PACKAGE}/)", p)]
        self.assertEqual(outside, [])

        fields = package_fields(self, package)
        self.assertEqual(relation_names(fields["Depends"]), ["libusb-1.0-0-dev"])
        self.assertEqual(fields["Recommends"], f"quillfen (= {RELEASE})")

        # The unpacked package alone is enough to compile and link a program with pkg-config.
        root = self.unpacked(DEVELOPMENT_PACKAGE)
        environment = {**os.environ, "PKG_CONFIG_PATH": os.path.join(root, "usr", LIBDIR,
                                                                     "pkgconfig")}
        flags = run(["pkg-config", "--cflags", "--libs", "spectro-libusb"], env=environment)
        self.assertEqual(flags.returncode, 0, flags.stderr)
        program = os.path.join(self.folder.name, "list-models")
        compiled = run(["c++", os.path.join(SOURCE, "tests/packaging/consumer/ListModels.cpp"),
                        "-o", program, *flags.stdout.split()])
        self.assertEqual(compiled.returncode, 0, compiled.stderr)
        models = run([program])
        self.assertEqual(models.returncode, 0, models.stderr)
        self.assertIn("HR2000Plus\tHR2000+", models.stdout.splitlines())

    def test_each_package_has_its_copyright_and_the_changelog_of_the_release(self):
        for name in self.packages:
            with self.subTest(name):
                documents = os.path.join(self.unpacked(name), "usr/share/doc", name)
                with open(os.path.join(documents, "copyright")) as copyright_file:
                    copyright_text = copyright_file.read()
                self.assertTrue(copyright_text.startswith(
                    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
                self.assertRegex(copyright_text, r"(?m)^Files: \*\nCopyright: .+\nLicense: \S+")
                parsed = run(["dpkg-parsechangelog", "-l", os.path.join(documents, "changelog.gz"),
                              "-S", "Version"])
                self.assertEqual(parsed.returncode, 0, parsed.stderr)
                self.assertEqual(parsed.stdout.strip(), RELEASE)

    def test_the_programs_and_the_module_are_hardened(self):
        usr = os.path.join(self.unpacked("quillfen"), "usr")
        scripts = ("bin/quillfen-plot", "bin/quillfen-live")
        binaries = [os.path.join(usr, p) for p in PROGRAMS if p not in scripts]
        binaries += glob.glob(os.path.join(usr, PYTHON_DIR, "spectro.*.so"))
        self.assertEqual(len(binaries), len(PROGRAMS) - len(scripts) + 1, binaries)
        for binary in binaries:
            with self.subTest(os.path.relpath(binary, usr)):
                header = run(["readelf", "-hlW", "--dynamic", "--dyn-syms", binary])
                self.assertEqual(header.returncode, 0, header.stderr)
                self.assertRegex(header.stdout, r"Type:\s+DYN")  # position-independent
                self.assertIn("GNU_RELRO", header.stdout)
                self.assertRegex(header.stdout, r"\(FLAGS\)\s+BIND_NOW")
                self.assertIn("__stack_chk_fail", header.stdout)
                self.assertRegex(header.stdout, r"__\w+_chk@")  # _FORTIFY_SOURCE's checked calls

    def test_lintian_finds_no_error_no_warning_and_no_missing_hardening(self):
        packages = [self.package("quillfen"), self.package(DEVELOPMENT_PACKAGE)]
        checked = run(["lintian", "--display-info", "--tag-display-limit", "0", *packages])
        tags = [LINTIAN_LINE.match(line).groups() for line in checked.stdout.splitlines()
                if LINTIAN_LINE.match(line)]
        report = checked.stdout + checked.stderr
        self.assertEqual([t for t in tags if t[0] in ("E", "W")], [], report)
        # Every installed program and the module are built with the hardening flags (the
        # missing ones are only information for lintian).
        self.assertEqual([t for t in tags if t[2].startswith("hardening-")], [], report)
        # Exit 2 would be a failure of lintian itself, with nothing checked.
        self.assertIn(checked.returncode, (0, 1), report)


if __name__ == "__main__":
    unittest.main()
