// tamsel: the command-line host of the Tamsel library.
//
//   tamsel [SCRIPT]              the device command set of a script
//   tamsel check [SCRIPT]        every problem of a script, as diagnostics
//   tamsel macros [SCRIPT]       the tables as they stand after the walk
//   tamsel get KEYWORD [SCRIPT]  the raw bytes of one keyword's command
//   tamsel expand [TEXT]         the expansion of a text, raw bytes
//   tamsel fill TEXT K=V...      placeholders of a command text filled
//   tamsel lsp                   the language server, on standard input and output
//
// The command's work is the tool library's (tamsel/tool/tamsel_tool.h): this
// program hands it the arguments and its own standard streams.  Exit status:
// 0 done; 1 `check` reported something, or `get` found no line of the
// keyword; 2 a failure, or a usage error.
#include "tamsel/tool/tamsel_tool.h"

int main(int argc, char** argv) { return tamsel_tool_run(argc, argv, nullptr); }
