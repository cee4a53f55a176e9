// tamsel fmt: writes each script in its canonical form (fmt.hpp), to
// standard output, in place (-w), as a list of the scripts that would change
// (--check) or as a unified diff (--diff).  It owns its command line and its
// help.
#include "commands.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "diagnostics.hpp"
#include "failures.hpp"
#include "fmt.hpp"
#include "memory_budget.hpp"
#include "run.hpp"

namespace tamsel::tool {

namespace {

// Each script is read whole, formatted and verified in memory, and only then listed, compared or
// written. run_fmt_command parses the arguments into one FmtOptions, sets up diagnostics and the
// memory budget from it, and hands it to run_fmt, which calls format_one for each script. A script
// that cannot be read, verified or written gives status 2 and the next one is still tried; the
// highest status is returned.
const char* const fmt_usage =
    "usage: tamsel fmt [--check] [--diff] [-w] [--align=none] [--system NAME]... [--lf] [SCRIPT...]\n"
    "       also --color=auto|always|never and --max-memory SIZE, as every subcommand\n";

const char* const fmt_help =
    "\n"
    "Writes each SCRIPT in the one canonical form of the language: directives\n"
    "and keywords in small letters with one blank before their value,\n"
    "\"define NAME | VALUE\" with one blank on each side of the \"|\" (the \"|\" of\n"
    "definitions on consecutive lines aligned), a block's lines indented by two\n"
    "blanks per block, trailing blanks and tabs taken off, at most one empty\n"
    "line between statements.  Remarks keep their text and, where the line\n"
    "leaves room, their column; every line keeps its own line end.  A statement\n"
    "whose form could change what the library reads (text behind a value that\n"
    "is no remark, text behind a \"{\", an unclosed quote or block, a refused\n"
    "definition, an indented \";\" line, a line that is no statement) is left\n"
    "exactly as written, as is every line from a remark \"; tamsel: fmt off\" to\n"
    "one \"; tamsel: fmt on\".\n"
    "\n"
    "Before anything is written the formatted text is walked as a host walks it\n"
    "and compared with the walk of the script: the same statements in the same\n"
    "order, the same values and commands byte for byte, the same tables.  If\n"
    "they differ, nothing is written for that script; the place and what\n"
    "differs are reported, and the exit status is 2.\n"
    "\n"
    "Without SCRIPT (or with -) standard input is formatted to standard output.\n"
    "\n"
    "  --check       write nothing but the names of the scripts that would\n"
    "                change, one a line; exit status 1 if any\n"
    "  --diff        write a unified diff from each script to its formatted form\n"
    "  -w            write the formatted form over each script that changes,\n"
    "                through a temporary file renamed over it (an interrupted\n"
    "                run leaves the script whole)\n"
    "  --align=none  leave the \"|\" of consecutive definitions unaligned\n"
    "  --color=WHEN  colour diagnostics: auto, always or never\n"
    "  --max-memory SIZE  bound what the walks' texts and tables may take\n"
    "  --system NAME walk with NAME in the system table, as the host does that\n"
    "                has it (a definition of NAME is then refused)\n"
    "  --lf          read in LF mode, where a character 26 is an ordinary\n"
    "                character (by default it ends the input; the lines from it\n"
    "                on are kept as they are)\n"
    "\n"
    "Exit status: 0 done, 1 --check found a script that would change, 2 a\n"
    "script could not be read, formatted safely or written, or a usage error.\n";

// max_memory at -1 means that no --max-memory was given, and default_budget() is then used; a
// value from 0 up is taken as it is.
struct FmtOptions {
    bool check = false, diff = false, write = false, help = false;
    ColorChoice color = ColorChoice::Auto;
    std::int64_t max_memory = -1;
    FormatOptions format;
    std::vector<std::string> scripts;
};

// Begins at argv[2], behind the program and the subcommand. Of repeated options the last counts,
// except that each --system adds a name. The first argument that does not fit throws UsageError.
FmtOptions parse_fmt(int argc, const char* const* argv) {
    FmtOptions o;
    bool options_end = false;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // A lone "-" is standard input, and an empty argument counts as a name, tested before
        // front() because an empty view has no first character. Behind "--" everything is a
        // script, so "-- -w" names a file called "-w".
        if (options_end || arg == "-" || arg.empty() || arg.front() != '-') {
            o.scripts.emplace_back(arg);
        } else if (arg == "--") {
            options_end = true;
        } else if (arg == "--check") {
            o.check = true;
        } else if (arg == "--diff") {
            o.diff = true;
        } else if (arg == "-w") {
            o.write = true;
        } else if (arg == "--align=none") {
            o.format.align = false;
        } else if (arg.substr(0, 8) == "--align=") {
            // "--align=none" was taken by the branch above, so whatever arrives here has another
            // value.
            throw UsageError("--align takes none, not " + std::string(arg.substr(8)));
        } else if (arg == "--lf") {
            o.format.lf = true;
        } else if (arg == "--system" || arg.substr(0, 9) == "--system=") {
            if (arg == "--system") {
                // The next argument is taken as the name whatever it looks like, even if it begins
                // with "-".
                if (++i >= argc) throw UsageError("option --system needs a value");
                o.format.system.emplace_back(argv[i]);
            } else {
                o.format.system.emplace_back(arg.substr(9));
            }
        } else if (arg == "--color" || arg == "--color=always") {
            // A bare --color means always and does not take the next argument as its value.
            o.color = ColorChoice::Always;
        } else if (arg == "--color=auto" || arg == "--color=never") {
            o.color = arg == "--color=auto" ? ColorChoice::Auto : ColorChoice::Never;
        } else if (arg.substr(0, 8) == "--color=") {
            throw UsageError("--color takes auto, always or never, not " + std::string(arg.substr(8)));
        } else if (arg == "--max-memory" || arg.substr(0, 13) == "--max-memory=") {
            std::string value;
            if (arg == "--max-memory") {
                if (++i >= argc) throw UsageError("option --max-memory needs a value");
                value = argv[i];
            } else {
                value = std::string(arg.substr(13));
            }
            const auto bytes = parse_size(value);
            if (!bytes) throw UsageError("--max-memory takes a size (bytes, or with K, M or G), not " + value);
            o.max_memory = *bytes;
        } else if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else {
            throw UsageError("unknown option " + std::string(arg) + " of fmt");
        }
    }
    // Checked after the loop, because -w may stand before or behind the scripts it applies to.
    if (o.write)
        for (const std::string& s : o.scripts)
            if (s == "-") throw UsageError("-w cannot write over standard input");
    if (o.write && o.scripts.empty()) throw UsageError("-w needs a script to write over");
    return o;
}

// The whole of a script: a file's bytes, or standard input's for "-".
std::string read_script(const std::string& path) {
    std::string bytes;
    char block[1 << 16];
    if (path == "-") {
        for (;;) {
            int error = 0;
            const std::ptrdiff_t got = current_run().streams.read(block, sizeof block, error);
            if (got == 0) return bytes;
            if (got < 0) throw std::system_error(error, std::generic_category(), "cannot read standard input");
            bytes.append(block, static_cast<std::size_t>(got));
        }
    }
#if defined(_WIN32)
    const int fd = ::_open(path.c_str(), _O_RDONLY | _O_BINARY);
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
#endif
    if (fd < 0) throw std::system_error(errno, std::generic_category());
    struct stat st {};
    // On POSIX a directory can be opened for reading, so it is refused here by its type. If fstat
    // fails, st keeps its zeros and the size below falls back to that of one block.
    if (::fstat(fd, &st) == 0 && (st.st_mode & S_IFMT) == S_IFDIR) {
        ::close(fd);
        throw std::system_error(EISDIR, std::generic_category());
    }
    // Read straight into the text, which grows by half when the file does.
    std::size_t used = 0;
    // One byte more than the file has, so that the read which finds the end still has room. For
    // 1000 bytes the buffer has 1001: the first read can take 1000, the second asks for 1 and gets
    // 0, and nothing has to grow.
    bytes.resize((st.st_mode & S_IFMT) == S_IFREG && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : sizeof block);
    for (;;) {
        // The buffer has at least 2 bytes here, so half of it is at least 1 and want cannot become
        // 0; a read of 0 bytes would look like the end of the file.
        if (used == bytes.size()) bytes.resize(bytes.size() + bytes.size() / 2);
        // The limit of 1 GiB keeps the count within the unsigned it is cast to and the result
        // within a signed int.
        const std::size_t want = std::min<std::size_t>(bytes.size() - used, std::size_t{1} << 30);
        const auto got = ::read(fd, bytes.data() + used, static_cast<unsigned>(want));
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            // Kept before the close, which may set errno itself.
            const int error = errno;
            ::close(fd);
            throw std::system_error(error, std::generic_category());
        }
        used += static_cast<std::size_t>(got);
    }
    // Takes off the spare room; used counts the bytes really read, which may differ from the size
    // fstat gave if the file changed meanwhile.
    bytes.resize(used);
    ::close(fd);
    return bytes;
}

// Writes `bytes` over the file at `path`: into a new file beside it, which is
// then renamed over it, so that the script is at every moment either the old
// one whole or the new one whole.  The new file takes the old one's mode.
// Throws std::system_error.
void write_over(const std::string& path, std::string_view bytes) {
    std::error_code ec;
    std::filesystem::path target = path;
    // Renaming over a link would replace the link with a plain file and leave the file behind it
    // as it was. canonical throws a filesystem_error, which is a system_error, so the caller's
    // catch covers it too.
    if (std::filesystem::is_symlink(target, ec)) target = std::filesystem::canonical(target);  // the file it names
    struct stat st {};
    // Comes before the temporary file is made, so a failure here leaves nothing to remove. The
    // mode in st is used again further down.
    if (::stat(target.string().c_str(), &st) != 0) throw std::system_error(errno, std::generic_category());
    std::string temporary;
    int fd = -1;
    // O_EXCL refuses a name that is already taken, so no existing file is opened by mistake; the
    // next number is then tried, up to 100 of them. For "a.txt" and process 42 the first name is
    // "a.txt.tamsel-fmt-42-0". It lies in the target's directory because a rename does not work
    // across file systems.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
#if defined(_WIN32)
        temporary = target.string() + ".tamsel-fmt-" + std::to_string(_getpid()) + "-" + std::to_string(attempt);
        fd = ::_open(temporary.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
        temporary = target.string() + ".tamsel-fmt-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
#endif
        // Only a taken name is worth another attempt; with any other error, such as a directory
        // without write permission, the loop ends and errno is still the one to report.
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot make a temporary file beside it");
    // Gives up while fd is still open: closes it, removes the temporary file and throws. The error
    // comes in as a parameter, so errno is read before close and unlink can change it.
    const auto fail = [&](int error, const char* what) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw std::system_error(error, std::generic_category(), what);
    };
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t chunk = std::min<std::size_t>(bytes.size() - at, std::size_t{1} << 20);
        const auto put = ::write(fd, bytes.data() + at, static_cast<unsigned>(chunk));
        if (put < 0) {
            if (errno == EINTR) continue;
            fail(errno, "cannot write the temporary file");
        }
        // write may take fewer bytes than it was offered, so the position moves by what it took
        // and the loop offers the rest again.
        at += static_cast<std::size_t>(put);
    }
#if defined(_WIN32)
    if (::_commit(fd) != 0) fail(errno, "cannot write the temporary file");
    ::close(fd);
    // Without MOVEFILE_REPLACE_EXISTING the move would fail, as the target exists.
    if (!MoveFileExA(temporary.c_str(), target.string().c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ::unlink(temporary.c_str());
        throw std::system_error(EACCES, std::generic_category(), "cannot rename the temporary file over it");
    }
#else
    // The mask drops the file type and keeps the permission bits: 0100644 becomes 0644. The file
    // was created with 0600, so without this step the script would lose its group and other
    // permissions.
    if (::fchmod(fd, st.st_mode & 07777) != 0) fail(errno, "cannot give the temporary file the script's mode");
    // The bytes must reach the disk before the rename; otherwise a crash could leave the script's
    // name on a file whose contents were not yet stored.
    if (::fsync(fd) != 0) fail(errno, "cannot write the temporary file");
    // close can still report a failed write, so it is checked before the rename. fail is not used
    // from here on, because it would close fd a second time.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw std::system_error(error, std::generic_category(), "cannot write the temporary file");
    }
    if (::rename(temporary.c_str(), target.string().c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw std::system_error(error, std::generic_category(), "cannot rename the temporary file over it");
    }
#endif
}

Diagnostic error_of(const std::string& file, std::uint32_t line, const char* code, std::string message) {
    Diagnostic d;
    d.file = file;
    d.line = line;
    d.severity = Severity::Error;
    d.code = code;
    d.message = std::move(message);
    return d;
}

// Formats one script as the options ask; its exit status.
int format_one(const FmtOptions& o, const std::string& path, Output& out) {
    const std::string name = path == "-" ? "<stdin>" : path;
    std::string script;
    try {
        script = read_script(path);
    } catch (const std::system_error& e) {
        print_diagnostic(error_of(name, 0, "cannot-open", std::string("cannot open the script: ") + e.code().message()));
        return 2;
    }
    const FormatResult r = format_script(script, o.format);
    // Tested before any use of r, so a result that failed the comparison is not listed, shown as a
    // diff or written.
    if (!r.verified) {
        print_diagnostic(error_of(name, r.mismatch.line, "cannot-format",
                                  "formatting would change what a host reads, so nothing is written: " +
                                      r.mismatch.message + " (formatted line " + std::to_string(r.mismatch.formatted_line) +
                                      "; a fault of the formatter, please report it with the script)"));
        return 2;
    }
    const bool changed = r.changed();
    if (o.check && changed) {
        out.put(shown(name));
        out.put('\n');
    }
    // With --check as well, the name comes first and the diff after it.
    if (o.diff && changed) out.put(unified_diff(script, r, name, name));
    if (o.write) {
        // A script already in canonical form is not rewritten, so its file stays untouched.
        if (!changed) return 0;
        try {
            write_over(path, r.text);
        } catch (const std::system_error& e) {
            print_diagnostic(error_of(name, 0, "cannot-write", std::string(e.what())));
            return 2;
        }
        return 0;
    }
    // Written even if nothing changed, so that a reader of standard output gets the script in
    // either case.
    if (!o.check && !o.diff) out.put(r.text);
    return o.check && changed ? 1 : 0;
}

int run_fmt(const FmtOptions& o, Output& out) {
    if (o.help) {
        out.put(fmt_usage);
        out.put(fmt_help);
        return 0;
    }
    int status = 0;
    std::vector<std::string> scripts = o.scripts;
    // parse_fmt refuses -w without a script and -w with "-", so standard input does not reach
    // write_over.
    if (scripts.empty()) scripts.emplace_back("-");
    for (const std::string& path : scripts) {
        // The highest status stays: if the first script gives 2 and the second 0, the run gives 2.
        status = std::max(status, format_one(o, path, out));
        out.try_flush();
    }
    return status;
}

}  // namespace

// Parsing comes first, since the form of diagnostics and the budget depend on the options. A usage
// error is therefore written directly, with the usage behind it, and gives 2.
int run_fmt_command(int argc, const char* const* argv, Output& out) {
    FmtOptions o;
    try {
        o = parse_fmt(argc, argv);
    } catch (const UsageError& e) {
        write_errors("tamsel: " + shown(e.what()) + "\n" + fmt_usage);
        return 2;
    }
    set_failure_form({false, use_color(o.color, 2)});
    // A named object, so that the budget holds until run_fmt has returned; a temporary would end
    // with this statement.
    const BudgetScope budget(o.max_memory >= 0 ? o.max_memory : default_budget());
    return run_fmt(o, out);
}

}  // namespace tamsel::tool
