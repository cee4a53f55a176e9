"""The package's version: the project's one version number (CMake's project
version; the test ``version_agrees`` holds the two together), and the soname
of the library release it loads, made from it as the build makes it (major
and minor while the major version is 0, the major version alone from 1 on)."""

__version__ = "0.1.0"

_major, _minor = __version__.split(".")[:2]
SOVERSION = "%s.%s" % (_major, _minor) if _major == "0" else _major
