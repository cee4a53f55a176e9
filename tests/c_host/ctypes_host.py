"""The C surface called from Python through ctypes (standard library only).

Loads libTamselHost, expands a text against a table, and meets a bad
repetition number and a missing file as statuses with the library's messages.

    python3 ctypes_host.py LIBRARY    exit 0 when every check holds
"""
import ctypes
import sys
import unittest

LIBRARY = None

TAMSEL_OK = 0
TAMSEL_E_IO = 3
TAMSEL_E_CONVERT = 4
TAMSEL_E_INVALID_ARGUMENT = 8

Text = ctypes.c_void_p
Table = ctypes.c_void_p


class Surface:
    def __init__(self, path):
        loader = ctypes.WinDLL if sys.platform == "win32" else ctypes.CDLL
        self.lib = lib = loader(path)
        status = ctypes.c_int32
        lib.tamsel_last_message.restype = ctypes.c_char_p
        lib.tamsel_last_message.argtypes = []
        lib.tamsel_last_io_code.restype = ctypes.c_int32
        lib.tamsel_text_make.restype = status
        lib.tamsel_text_make.argtypes = [ctypes.POINTER(Text), ctypes.c_char_p, ctypes.c_size_t]
        lib.tamsel_text_data.restype = status
        lib.tamsel_text_data.argtypes = [Text, ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t)]
        lib.tamsel_text_release.restype = status
        lib.tamsel_text_release.argtypes = [ctypes.POINTER(Text)]
        lib.tamsel_table_append.restype = status
        lib.tamsel_table_append.argtypes = [ctypes.POINTER(Table), ctypes.c_char_p, ctypes.c_size_t,
                                            ctypes.c_char_p, ctypes.c_size_t]
        lib.tamsel_table_release.restype = status
        lib.tamsel_table_release.argtypes = [ctypes.POINTER(Table)]
        lib.tamsel_process_macros.restype = status
        lib.tamsel_process_macros.argtypes = [ctypes.POINTER(Text), Text, ctypes.POINTER(Table),
                                              ctypes.POINTER(Table), ctypes.POINTER(Table)]
        lib.tamsel_script_open.restype = status
        lib.tamsel_script_open.argtypes = [ctypes.c_char_p, ctypes.c_int32, ctypes.POINTER(ctypes.c_void_p)]

    def text(self, data):
        t = Text()
        self.check(self.lib.tamsel_text_make(ctypes.byref(t), data, len(data)))
        return t

    def data(self, t):
        p, n = ctypes.c_char_p(), ctypes.c_size_t()
        self.check(self.lib.tamsel_text_data(t, ctypes.byref(p), ctypes.byref(n)))
        return ctypes.string_at(p, n.value)

    def release(self, t):
        self.check(self.lib.tamsel_text_release(ctypes.byref(t)))

    def check(self, status):
        if status != TAMSEL_OK:
            raise AssertionError("status %d: %s" % (status, self.lib.tamsel_last_message()))


class CtypesHost(unittest.TestCase):
    def setUp(self):
        self.s = Surface(LIBRARY)

    def test_expansion_and_failure_as_statuses(self):
        s, lib = self.s, self.s.lib
        dynamic = Table()
        s.check(lib.tamsel_table_append(ctypes.byref(dynamic), b"<N>", 3, b"42", 2))
        out = Text()
        cases = [
            (b"n=<N>", TAMSEL_OK, b"", b"n=42"),
            (b"a%$%1..x$-%0%", TAMSEL_E_CONVERT, b"'x' is not a valid integer value", b"a"),
        ]
        for text, status, message, output in cases:
            with self.subTest(text=text):
                t = s.text(text)
                got = lib.tamsel_process_macros(ctypes.byref(out), t, None, None, ctypes.byref(dynamic))
                self.assertEqual((got, lib.tamsel_last_message()), (status, message))
                self.assertEqual(s.data(out), output)
                s.release(t)
        s.release(out)
        s.check(lib.tamsel_table_release(ctypes.byref(dynamic)))

    def test_missing_file_and_bad_input(self):
        lib = self.s.lib
        f = ctypes.c_void_p()
        self.assertEqual(lib.tamsel_script_open(b"no-such-script.tsl", 1, ctypes.byref(f)), TAMSEL_E_IO)
        self.assertEqual((lib.tamsel_last_io_code(), lib.tamsel_last_message()), (2, b"File not found"))
        # A pointer that is no text of the library: a status, not a crash.
        junk = ctypes.create_string_buffer(b"\x01\x00\x00\x00\x03\x00\x00\x00abc", 16)
        out = Text()
        status = lib.tamsel_process_macros(ctypes.byref(out), ctypes.addressof(junk) + 8, None, None, None)
        self.assertEqual(status, TAMSEL_E_INVALID_ARGUMENT)
        self.assertTrue(lib.tamsel_last_message().startswith(b"tamsel_process_macros: "))


if __name__ == "__main__":
    LIBRARY = sys.argv.pop(1)
    unittest.main()
