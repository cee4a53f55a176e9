#!/usr/bin/env bash
# Tests of the tamsel program through its command line, one group per run:
#   cli_test.sh GROUP TAMSEL SOURCE_DIR [RUNNER...]
# RUNNER is the command that runs a program of a cross build (Wine).
# Each case runs tamsel and compares its standard output (byte for byte), its
# standard error and its exit status with what is expected.
set -uo pipefail
group=$1 tamsel=$2 src=$3
runner=("${@:4}")
golden=$src/tests/golden
subcommand=()
source "$(dirname "${BASH_SOURCE[0]}")/cli_harness.sh"

# same_as_golden NAME FILE: the last run succeeded and printed FILE.
same_as_golden() {
    [[ $status -eq 0 ]] || fail "$1: exit status $status: $(cat "$work/err")"
    cmp -s "$work/out" "$golden/$2" || { fail "$1: output differs from tests/golden/$2"; diff "$golden/$2" "$work/out" | head -20; }
}

script() { printf -- "$2" >"$work/$1"; }

case $group in
golden)
    cd "$src/examples"
    run dl8_modem.tsl;                  same_as_golden "example, text" dl8_modem.txt
    run --json dl8_modem.tsl;           same_as_golden "example, JSON" dl8_modem.json
    run dl8_modem.tsl --fill nn=7 --fill b=text:1,2,3,4,5,6,7,8 --fill p=8,7,6,5,4,3,2,1
                                        same_as_golden "example, filled" dl8_modem.fill.txt
    cd "$work"
    run;                                same_as_golden "no arguments run the bundled example" dl8_modem.txt
    run --json;                         same_as_golden "no arguments, JSON" dl8_modem.json
    cp "$src/examples/dl8_modem.tsl" "$work/in"
    run -;                              same_as_golden "script on standard input" dl8_modem.txt
    run check "$src/examples/dl8_modem.tsl"
    expect "the example passes the check" 0 "" ""
    # An installed tamsel takes the example from <prefix>/share/tamsel/examples.
    mkdir -p "$work/prefix/bin" "$work/prefix/share/tamsel/examples"
    cp "$tamsel" "$work/prefix/bin/"
    cp "$(dirname "$tamsel")"/*.dll "$work/prefix/bin/" 2>/dev/null || true
    printf 'setnr "installed"\n' >"$work/prefix/share/tamsel/examples/dl8_modem.tsl"
    "${runner[@]}" "$work/prefix/bin/$(basename "$tamsel")" >"$work/out" 2>"$work/err"; status=$?
    expect "installed example first" 0 ' line  no keyword       command\n    1  15 setnr         "installed"\n' ""
    cd "$golden"
    run check faults.tsl;               [[ $status -eq 1 ]] || fail "check of faults.tsl: exit status $status"
    status=0;                           same_as_golden "check of faults.tsl" faults.check.txt
    # A script holding every mistake check knows, all reported in one run.
    run check mistakes.tsl;             [[ $status -eq 1 ]] || fail "check of mistakes.tsl: exit status $status"
    status=0;                           same_as_golden "check of mistakes.tsl" mistakes.check.txt
    run check --json mistakes.tsl;      [[ $status -eq 1 ]] || fail "check --json of mistakes.tsl: exit status $status"
    status=0;                           same_as_golden "check --json of mistakes.tsl" mistakes.check.json
    # The mistakes of the checker's second pass, in the three forms: each at
    # its line and column, with the notes that point at the other line.
    # And those of its third pass, with the replacements it offers.
    for name in second_pass second_pass_more third_pass; do
        for form in txt json sarif; do
            case $form in txt) args=(check) ;; json) args=(check --json) ;; sarif) args=(check --format=sarif) ;; esac
            run "${args[@]}" $name.tsl; [[ $status -eq 1 ]] || fail "${args[*]} $name.tsl: exit status $status"
            status=0;                   same_as_golden "${args[*]} of $name.tsl" $name.check.$form
        done
    done
    ;;
bytes)
    # Every byte value through a character code: the escaped form and JSON
    # keep each one, and --escaped reads the escaped form back.
    {
        for ((i = 0; i < 256; i++)); do printf 'devok #%02X\n' "$i"; done
    } >"$work/all.tsl"
    run "$work/all.tsl"
    perl -e '
        open my $f, "<", $ARGV[0] or die; <$f>;
        my $i = 0;
        while (<$f>) {
            my ($cmd) = /^\s*\d+\s+2 devok\s+"(.*)"$/ or die "line $.: $_";
            my %e = ("\\\\" => "\\", "\\\"" => "\"", "\\t" => "\t", "\\n" => "\n", "\\r" => "\r");
            $cmd =~ s/\\x([0-9a-f]{2})|(\\.)/defined $1 ? chr(hex $1) : $e{$2}/ge;
            die "byte $i came back as " . join(",", map ord, split //, $cmd) if $cmd ne chr($i);
            my $c = chr($i);
            my $printable = $i >= 32 && $i < 127 && $c ne "\\" && $c ne "\"";
            die "byte $i is not escaped" if !$printable && $_ !~ /\\/;
            $i++;
        }
        die "only $i commands" if $i != 256;' "$work/out" || fail "escaped form of every byte"
    run --json "$work/all.tsl"
    perl -MJSON::PP -e '
        local $/; open my $f, "<", $ARGV[0] or die; my $text = <$f>;
        die "not ASCII" if $text =~ /[^\x0a\x20-\x7e]/;
        my $doc = JSON::PP->new->decode($text);
        die "encoding" if $doc->{encoding} ne "iso-8859-1";
        my @c = @{$doc->{commands}};
        die "count" if @c != 256;
        for my $i (0 .. 255) {
            die "byte $i" if $c[$i]{command} ne chr($i) || $c[$i]{number} != 2 || $c[$i]{keyword} ne "devok"
                          || $c[$i]{line} != $i + 1;
        }' "$work/out" || fail "JSON keeps every byte"
    # Commands longer than the output buffer, with bytes to escape all along:
    # the escaped form and JSON give every byte back.
    perl -e 'srand(7); for my $n (9, 70000, 400000) { print "devok",
        (map { sprintf(" #%02X", rand() < 0.3 ? (0, 13, 34, 92, 127, 255, 65)[int rand 7] : 97) } 1 .. $n), "\n" }' >"$work/long.tsl"
    run "$work/long.tsl"
    perl -e '
        open my $s, "<", $ARGV[0] or die; open my $o, "<", $ARGV[1] or die; <$o>;
        my %e = ("\\\\" => "\\", "\\\"" => "\"", "\\t" => "\t", "\\n" => "\n", "\\r" => "\r");
        while (my $line = <$s>) {
            my $want = join "", map { chr hex } ($line =~ /#(..)/g);
            my ($cmd) = (<$o> // "") =~ /^\s*\d+\s+2 devok\s+"(.*)"$/ or die "no command";
            $cmd =~ s/\\x([0-9a-f]{2})|(\\.)/defined $1 ? chr(hex $1) : $e{$2}/ge;
            die "a long command differs" if $cmd ne $want;
        }' "$work/long.tsl" "$work/out" || fail "long commands, escaped form"
    run --json "$work/long.tsl"
    perl -MJSON::PP -e '
        local $/; open my $s, "<", $ARGV[0] or die; my @want = map { join "", map { chr hex } /#(..)/g } split /\n/, <$s>;
        open my $o, "<", $ARGV[1] or die; my $d = JSON::PP->new->decode(<$o>);
        die "count" if @{$d->{commands}} != @want;
        for my $i (0 .. $#want) { die "command $i differs" if $d->{commands}[$i]{command} ne $want[$i] }' \
        "$work/long.tsl" "$work/out" || fail "long commands, JSON"
    # A character 26 ends the input in the default CR LF mode, not with --lf.
    script z.tsl 'devok "a"\n\032\ndevok "b"\n'
    run "$work/z.tsl"
    expect "character 26 ends the input" 0 ' line  no keyword       command\n    1   2 devok         "a"\n' ""
    run --lf "$work/z.tsl"
    expect "--lf reads on" 0 ' line  no keyword       command\n    1   2 devok         "a"\n    3   2 devok         "b"\n' ""
    run check --lf "$work/z.tsl"
    expect "--lf in check" 1 "$work/z.tsl:2:1: warning: line is neither a directive nor a device keyword [not-a-statement]\n 2 | \\\\x1a\n   | ^\ncheck: 0 errors, 1 warning\n" ""
    run check "$work/z.tsl"
    expect "check stops at character 26, and says so" 1 "$work/z.tsl:2:1: warning: character 26 ends the input here; what follows it is not read (--lf reads on) [eof-char]\n 2 | \n   | ^\ncheck: 0 errors, 1 warning\n" ""
    script z2.tsl 'devok "a"\n\032'
    run check "$work/z2.tsl"
    expect "a character 26 at the very end is no warning" 0 "" ""
    run fill --escaped 'a\\\"\t\n\r\x00\xff\x7F%nn%' nn=3
    expect "escaped form read back" 0 'a\\\\\\"\\t\\n\\r\\x00\\xff\\x7f03\n' ""
    ;;
check)
    # One case per warning, each in a script of its own so the line is clear.
    # Only the first line of each diagnostic is compared here (the source
    # line and caret below it start with a blank); the golden test of
    # faults.tsl compares them whole.
    check_case() {  # check_case NAME SCRIPT EXPECTED_DIAGNOSTICS
        script c.tsl "$2"
        run check c.tsl
        # The diagnostics' heads; the count at the end is tried on its own.
        grep -v '^ \|^check: ' "$work/out" >"$work/heads"; mv "$work/heads" "$work/out"
        expect "$1" $([[ -z $3 ]] && echo 0 || echo 1) "$3" ""
    }
    cd "$work"
    check_case "clean script" 'define "A" | "1"\n; remark\n\ndevok "A" ; remark\nundefine "A"\n' ''
    check_case "other line" 'devok "a"\nhello\n' 'c.tsl:2:1: warning: line is neither a directive nor a device keyword [not-a-statement]\n'
    check_case "keyword behind blanks" '\tdefine "A" | "1"\n' 'c.tsl:1:2: warning: "define" must stand at the start of the line, without blanks in front [indented-word]\n'
    check_case "blank line" ' \t\n' 'c.tsl:1:1: warning: line holds only blanks and tabs [blank-line]\n'
    check_case "already defined" 'define "A" | "1"\ndefine "A" | "2"\n' 'c.tsl:2:8: warning: definition of "A" refused: the name is already defined [definition-refused]\nc.tsl:1:8: note: "A" is defined here, and that definition stands [definition-refused]\n'
    check_case "special name defined twice" 'define "%%%%" | "1"\ndefine "%%%%" | "2"\n' 'c.tsl:2:8: warning: definition of "%%%%" refused: the name is already defined [definition-refused]\n'
    check_case "placeholder name" 'define "%%nn%%" | "1"\n' 'c.tsl:1:8: warning: definition of "%%nn%%" refused: the name is reserved by the host [definition-refused]\n'
    check_case "empty name" 'define | "1"\n' 'c.tsl:1:8: warning: definition of "" refused: the empty name is reserved by the host [definition-refused]\n'
    check_case "no bar" 'define "A" "1"\n' 'c.tsl:1:12: warning: definition of "A1" refused: no "|" behind the name; insert "| " in front of the value [definition-refused]\n'
    check_case "no bar, a doubled quote in the name" 'define "A""B"   #41\n' 'c.tsl:1:17: warning: definition of "A\\"BA" refused: no "|" behind the name; insert "| " in front of the value [definition-refused]\n'
    check_case "no bar and no value" 'define "A"\n' 'c.tsl:1:8: warning: definition of "A" refused: no "|" behind the name [definition-refused]\n'
    # Undefinitions of a name near a defined one; a definition of "%0%"
    # that lets no block end, with a note at the first block it hurts.
    check_case "undefinition of a near name" 'define "<CR>" | #0D\nundefine "<cr>"\nundefine "<CRX>"\n' 'c.tsl:2:10: warning: undefinition of "<cr>" removes nothing: no macro of that name is defined; did you mean "<CR>"? [undefine-nothing]\nc.tsl:3:10: warning: undefinition of "<CRX>" removes nothing: no macro of that name is defined; did you mean "<CR>"? [undefine-nothing]\n'
    # Blocks where the expansion reads them: a "%%%%" that is defined takes
    # the "%%" of "%%%%$%%" as its own, so no block opens there.
    # Uses before any definition told the shape of the script's names.
    check_case "a use before the first definition" 'devok "AT<CR>"\nsetnr "x<LF>y"\nprofr "plain"\ndefine "<CR>" | #0D\ndevok "<CR>"\n' 'c.tsl:1:10: warning: "<CR>" is used here but defined only on line 4; a command is expanded when its line is read, so it keeps the text "<CR>" [used-before-defined]\nc.tsl:4:8: note: "<CR>" is defined here [used-before-defined]\nc.tsl:2:9: warning: "<LF>" has the shape of a macro name but is not defined [undefined-macro]\n'
    # Every held use of a name, not only the first, becomes a use before
    # its definition.
    check_case "uses of one name before its definition" 'define "<A>" | "1"\ndevok "AT<X>"\ndevok "AT<X>" "<A>"\nsetnr "<X><X>"\ndefine "<X>" | #0D\n' 'c.tsl:2:10: warning: "<X>" is used here but defined only on line 5; a command is expanded when its line is read, so it keeps the text "<X>" [used-before-defined]\nc.tsl:5:8: note: "<X>" is defined here [used-before-defined]\nc.tsl:3:10: warning: "<X>" is used here but defined only on line 5; a command is expanded when its line is read, so it keeps the text "<X>" [used-before-defined]\nc.tsl:5:8: note: "<X>" is defined here [used-before-defined]\nc.tsl:4:8: warning: "<X>" is used here but defined only on line 5; a command is expanded when its line is read, so it keeps the text "<X>" [used-before-defined]\nc.tsl:5:8: note: "<X>" is defined here [used-before-defined]\n'
    # Ten names one edit from the use, all alike in length: the first
    # defined is suggested (the index looks at the names of a search key
    # in the order they were defined).
    check_case "the first defined of many near names" 'define "<Q0>" | "0"\ndefine "<Q1>" | "1"\ndefine "<Q2>" | "2"\ndefine "<Q3>" | "3"\ndefine "<Q4>" | "4"\ndefine "<Q5>" | "5"\ndefine "<Q6>" | "6"\ndefine "<Q7>" | "7"\ndefine "<Q8>" | "8"\ndefine "<Q9>" | "9"\ndevok "AT<QZ>"\n' 'c.tsl:11:10: warning: "<QZ>" has the shape of a macro name but is not defined; did you mean "<Q0>"? [undefined-macro]\n'
    check_case "a use before the first definition, ignored" '; tamsel: ignore undefined-macro\ndevok "AT<CR>"\ndefine "<X>" | #0D\n' ''
    check_case "commands and no definition" 'devok "AT<CR>"\nsetnr 5\n' 'c.tsl:2:7: warning: text behind the value of "setnr" is ignored: "5"; a value is written quoted: "\\"5\\"" [ignored-text]\n'
    # A name without delimiters that a later text holds inside a longer word.
    check_case "a name inside a longer word" 'define "CR" | #0D\ndevok "OK"\nsetnr "AT+CREG?" "CR"\ndevok "CR"\nprofr "ATCR"\n' 'c.tsl:3:11: warning: "CR" is replaced inside "AT+CREG": a name without delimiters (defined on line 1) is replaced inside longer words too [name-inside-word]\nc.tsl:1:8: note: "CR" is defined here without delimiters [name-inside-word]\n'
    check_case "a name without delimiters used alone" 'define "CR" | #0D\ndevok "AT CR"\ndevok "CR,CR"\n' ''
    # A macro never used that a use of a name matching none points at.
    check_case "a defined name with a trailing blank" 'define "<CR> " | #0D\ndevok "AT<CR>"\ndefine "<Q>" | "1"\n' 'c.tsl:2:10: warning: "<CR>" has the shape of a macro name but is not defined [undefined-macro]\nc.tsl:1:8: warning: "<CR> " is defined and never used, and the script uses "<CR>", which no definition matches: the defined name holds a blank at an end [unused-macro]\n'
    check_case "an opener a defined name takes" 'define "%%%%" | "%%"\ndevok "a%%%%$%%1..2$x"\ndevok "%%$%%1..2$y"\n' 'c.tsl:3:8: warning: repetition block without its terminator "%%0%%": "%%$%%" and what follows are copied as they stand [unterminated-block]\n'
    check_case "an opener a defined name holding a %% takes" 'define "<%%" | "x"\ndevok "<%%$%%1..2$x"\n' ''
    check_case "a %%0%% that lets no block end" 'define "%%0%%" | "%%"\ndevok "x"\ndevok "%%$%%1..2$a%%0%%"\ndevok "%%$%%1..2$b%%0%%"\n' 'c.tsl:1:17: warning: a value of "%%0%%" that begins with "%%" lets no repetition block end: every later "%%$%%" and what follows it are copied as they stand [blocks-cannot-end]\nc.tsl:3:8: note: the first repetition block that cannot end, for the value of "%%0%%" defined on line 1 [blocks-cannot-end]\n'

    check_case "too short" 'define "A" |x\n' 'c.tsl:1:8: warning: definition of "A" refused: fewer than two characters behind the "|" [definition-refused]\n'
    check_case "bar and brace" 'define "A" |{\n"x"\n}\n' 'c.tsl:1:8: warning: definition of "A" refused: fewer than two characters behind the "|"; write a blank between "|" and "{"; the lines of its block are read as lines of their own [definition-refused]\nc.tsl:2:1: warning: line is neither a directive nor a device keyword [not-a-statement]\nc.tsl:3:1: warning: line is neither a directive nor a device keyword [not-a-statement]\n'
    check_case "refused block name" 'define { \n"A"\n} | "1"\ndefine {\n"A"\n} | "2"\n' 'c.tsl:4:8: warning: definition of "A" refused: the name is already defined [definition-refused]\nc.tsl:1:8: note: "A" is defined here, and that definition stands [definition-refused]\n'
    check_case "undefine unknown" 'define "A" | "1"\nundefine "B"\n' 'c.tsl:2:10: warning: undefinition of "B" removes nothing: no macro of that name is defined [undefine-nothing]\n'
    check_case "undefine on empty table" 'undefine "B"\n' 'c.tsl:1:10: warning: undefinition of "B" removes nothing: no macro of that name is defined [undefine-nothing]\n'
    check_case "undefine special" 'define "A" | "1"\ndefine "%%0%%" | "x"\nundefine "%%0%%"\n' 'c.tsl:3:10: warning: undefinition of "%%0%%" removes nothing: a special name stays defined [undefine-nothing]\n'
    # The name an undefinition read, over the forms a name takes: doubled
    # quotes, joiners and text the reading discards in a block, character
    # codes, a CR, a block open at the end, a joiner before an empty block,
    # and a long name, cut.
    check_case "undefined name over block lines" 'define "A" | "1"\nundefine {\n  "x""y" + "z" junk\n"w"\n}\n' 'c.tsl:2:10: warning: undefinition of "x\\"yzw" removes nothing: no macro of that name is defined [undefine-nothing]\nc.tsl:3:16: warning: text in the block opened at line 2 is no literal and is ignored: "junk" [swallowed-line]\n'
    check_case "undefined name with a character code" 'define "A" | "1"\nundefine "a" #41 + {\n"b"\n}\n' 'c.tsl:2:10: warning: undefinition of "aAb" removes nothing: no macro of that name is defined [undefine-nothing]\n'
    check_case "undefined name with a CR in its block" 'define "A" | "1"\nundefine {\n"a\r"\n}\n' 'c.tsl:2:10: warning: undefinition of "a" removes nothing: no macro of that name is defined [undefine-nothing]\n'
    # A CR at every place of a longer block line, which the statement's lines
    # are searched for eight bytes at a time.
    for ((k = 0; k <= 17; k++)); do
        x=$(printf '%*s' "$k" '' | tr ' ' x) y=$(printf '%*s' "$((17 - k))" '' | tr ' ' y)
        check_case "undefined name with a CR at byte $k of its block line" "define \"A\" | \"1\"\\nundefine {\\n\"$x\\r$y\"\\n}\\n" "c.tsl:2:10: warning: undefinition of \"$x$y\" removes nothing: no macro of that name is defined [undefine-nothing]\\n"
    done
    check_case "undefined name in a block open at the end" 'define "A" | "1"\nundefine {\n"a"\n"b' 'c.tsl:2:10: warning: block opened here is still open at the end of the input [unclosed-block]\nc.tsl:2:10: warning: undefinition of "ab" removes nothing: no macro of that name is defined [undefine-nothing]\nc.tsl:4:1: warning: quoted text without its closing quote [unclosed-quote]\n'
    check_case "undefined name joined to an empty block" 'define "A" | "1"\nundefine "%%0%%" + {\n}\n' 'c.tsl:2:10: warning: undefinition of "%%0%%" removes nothing: no macro of that name is defined [undefine-nothing]\n'
    check_case "long undefined name" 'define "A" | "1"\nundefine {\n"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"\n}\n' 'c.tsl:2:10: warning: undefinition of "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx..." (70 bytes) removes nothing: no macro of that name is defined [undefine-nothing]\n'
    check_case "unclosed quote" 'devok "abc\n' 'c.tsl:1:7: warning: quoted text without its closing quote [unclosed-quote]\n'
    check_case "unclosed quote in a definition value" 'define "A" | "abc\n' 'c.tsl:1:14: warning: quoted text without its closing quote [unclosed-quote]\n'
    check_case "unclosed quote in a block" 'devok {\n"a" "b\n}\n' 'c.tsl:2:5: warning: quoted text without its closing quote [unclosed-quote]\n'
    check_case "doubled quotes close" 'devok """a"""\n' ''
    check_case "block open at the end" 'devok "a"\nprofw {\n"a"\n' 'c.tsl:2:7: warning: block opened here is still open at the end of the input [unclosed-block]\n'
    check_case "nested block open at the end" 'profw {\n{\n"a"\n}\n' 'c.tsl:1:7: warning: block opened here is still open at the end of the input [unclosed-block]\n'
    check_case "block closed behind a literal" 'profw {\n"a" }\n' 'c.tsl:1:7: warning: block opened here is still open at the end of the input [unclosed-block]\nc.tsl:2:5: warning: text in the block opened at line 1 is no literal and is ignored: "}" [swallowed-line]\n'
    check_case "text behind the value" 'setnr 5\ndevok "a" b\ndevok {\n"x"\n} tail\n' 'c.tsl:1:7: warning: text behind the value of "setnr" is ignored: "5"; a value is written quoted: "\\"5\\"" [ignored-text]\nc.tsl:2:11: warning: text behind the value of "devok" is ignored: "b" [ignored-text]\nc.tsl:5:3: warning: text behind the value of "devok" is ignored: "tail" [ignored-text]\n'
    check_case "text behind a definition's value" 'define "A" | AT\ndefine "B" | {\n"x"\n} "y" z\n' 'c.tsl:1:14: warning: text behind the value of "A" is ignored: "AT" [ignored-text]\nc.tsl:4:7: warning: text behind the value of "B" is ignored: "z" [ignored-text]\n'
    check_case "near misses, capitals and short words" 'setimeout "1"\nDEVOKK "x"\nabc "y"\ndefin "A" | "1"\n' 'c.tsl:1:1: warning: "setimeout" is no keyword or directive; did you mean "settimeout"? [near-miss]\nc.tsl:2:6: warning: text behind the value of "devok" is ignored: "K \\"x\\"" [ignored-text]\nc.tsl:3:1: warning: line is neither a directive nor a device keyword [not-a-statement]\nc.tsl:4:1: warning: "defin" is no keyword or directive; did you mean "define"? [near-miss]\n'
    check_case "an undefined name without a close one" 'define "<CR>" | #0D\ndevok "<XYZW>" "%%nn%%" "<CR>"\n' 'c.tsl:2:8: warning: "<XYZW>" has the shape of a macro name but is not defined [undefined-macro]\n'
    check_case "a failing statement, then the walk goes on" 'devok "%%$%%1..x$.%%0%%"\nsetimeout "a"\ndevok "%%$%%2..y$.%%0%%"\n' 'c.tsl:1:14: error: '\''x'\'' is not a valid integer value [invalid-number]\nc.tsl:2:1: warning: "setimeout" is no keyword or directive; did you mean "settimeout"? [near-miss]\nc.tsl:3:14: error: '\''y'\'' is not a valid integer value [invalid-number]\n'
    check_case "one finding for nested open blocks" 'profw {\n{\n{\n"a"\n' 'c.tsl:1:7: warning: block opened here is still open at the end of the input (and 2 blocks opened inside it) [unclosed-block]\n'
    check_case "character codes" 'devok #4G #7 #0d #\n' 'c.tsl:1:7: warning: character code "#4G" has digits that are not hexadecimal [bad-char-code]\nc.tsl:1:11: warning: character code "#7 " has digits that are not hexadecimal [bad-char-code]\nc.tsl:1:18: warning: character code "#" without digits [bad-char-code]\n'
    check_case "repetition bounds" 'devok "%%$%%-1..3$.%%0%%" "%%$%%x10000..65535$.%%0%%"\n' 'c.tsl:1:11: warning: repetition bound "-1" is outside 0 to 65535: it counts as 65535 [repeat-bound]\nc.tsl:1:27: warning: repetition bound "x10000" is outside 0 to 65535: it counts as 0 [repeat-bound]\n'
    check_case "lines a block swallows" 'devok { "lost"\n"a"\ndevok "b"\nsetnr "c"\n "d" x y\n}\n' 'c.tsl:1:9: warning: text behind "{" is ignored: "\\"lost\\"" [text-behind-brace]\nc.tsl:3:1: warning: "devok" line is read as part of the block opened at line 1, and its text is ignored (and in 1 more line of the block) [swallowed-line]\nc.tsl:5:6: warning: text in the block opened at line 1 is no literal and is ignored: "x y" [swallowed-line]\n'
    check_case "a byte-order mark" '\xef\xbb\xbfdevok "a"\n' 'c.tsl:1:1: warning: the script starts with a UTF-8 byte-order mark: the first line is not read as a statement [byte-order-mark]\n'
    check_case "a remark is no text" 'devok "a";x\n' ''
    # No false alarms: correct scripts of docs/language.md.
    check_case "the first script of the language page" '; a first script\ndefine "<CR>" | #0D\ndevok    "OK<CR>"\ndeverror "ERROR<CR>"\n' ''
    # (Its names without delimiters are replaced inside words, as the page
    # shows and says: that is found.)
    check_case "the expansion example of the language page" 'define "A"   | "2"\ndefine "AB"  | "1"\ndefine "%%%%"  | "%%"\ndefine "%%%%$" | "never taken"\ndevok "AAB BA AX"\ndevok "AT%%%%$"\ndevok "AT%%nn%%"\n' 'c.tsl:5:8: warning: "A" is replaced inside "AAB": a name without delimiters (defined on line 1) is replaced inside longer words too [name-inside-word]\nc.tsl:1:8: note: "A" is defined here without delimiters [name-inside-word]\nc.tsl:5:9: warning: "AB" is replaced inside "AAB": a name without delimiters (defined on line 2) is replaced inside longer words too [name-inside-word]\nc.tsl:2:8: note: "AB" is defined here without delimiters [name-inside-word]\n'

    check_case "blocks and placeholders written right" 'define "<CR>" | #0D\nprofr "%%$%%1..3$AT%%$<CR>%%0%%"\nsettimeout "TO=%%nn%%<CR>"\nprofw "PW=%%@p1,p2,p3,p4,p5,p6,p7,p8%%"\ndevok "a%%$%%1..2$[%%$]%%0%%b%%$%%3..1$%%$%%0%%"\n' ''
    # -W no-CODE and the remark "; tamsel: ignore CODE" leave out exactly the
    # findings they name: the other code, and the same code elsewhere, stay.
    check_with() {  # check_with NAME EXPECTED_DIAGNOSTICS ARGS... (the script is w.tsl)
        local name=$1 expected=$2; shift 2
        run check "$@" w.tsl
        grep -v '^ ' "$work/out" >"$work/heads"; mv "$work/heads" "$work/out"
        expect "$name" $([[ -z $expected ]] && echo 0 || echo 1) "$expected" ""
    }
    script w.tsl 'settimeout "%%NN%%"\nsetnr 5\nprofr "%%NN%%"\n'
    near1='w.tsl:1:13: warning: "%%NN%%" is no placeholder (a placeholder is written in small letters), so the host never fills it; did you mean "%%nn%%"? [placeholder-near-miss]\n'
    near3='w.tsl:3:8: warning: "%%NN%%" is no placeholder (a placeholder is written in small letters), so the host never fills it; did you mean "%%nn%%"? [placeholder-near-miss]\n'
    ignored='w.tsl:2:7: warning: text behind the value of "setnr" is ignored: "5"; a value is written quoted: "\\"5\\"" [ignored-text]\n'
    check_with "all three findings" "$near1${ignored}${near3}check: 0 errors, 3 warnings\n"
    check_with "-W no-CODE" "${ignored}check: 0 errors, 1 warning\n" -W no-placeholder-near-miss
    check_with "-Wno-CODE, twice" "" -Wno-placeholder-near-miss -W no-ignored-text
    all="$near1${ignored}${near3}"
    check_with "-W error" "${all//: warning: /: error: }check: 3 errors, 0 warnings\n" -W error
    script w.tsl 'settimeout "%%NN%%"\nsetnr 5\n; tamsel: ignore placeholder-near-miss\nprofr "%%NN%%"\nprofr "%%NN%%" x\n'
    check_with "an ignore remark: the next statement only" "$near1${ignored}w.tsl:5:14: warning: text behind the value of \"profr\" is ignored: \"x\" [ignored-text]\nw.tsl:5:8: warning: \"%%NN%%\" is no placeholder (a placeholder is written in small letters), so the host never fills it; did you mean \"%%nn%%\"? [placeholder-near-miss]\ncheck: 0 errors, 4 warnings\n"
    script w.tsl '; tamsel: ignore ignored-text\nsetnr "%%NN%%" 5\n;tamsel: ignore\nsetnr "%%NN%%" 5\n'
    near2='w.tsl:2:8: warning: "%%NN%%" is no placeholder (a placeholder is written in small letters), so the host never fills it; did you mean "%%nn%%"? [placeholder-near-miss]\n'
    check_with "an ignore remark of another code, then one of every code" "${near2}check: 0 errors, 1 warning\n"
    # A code the catalogue does not hold: in the remark a warning at the
    # code, with the nearest code as its replacement (the remark leaves out
    # nothing of it); after -W no- a usage error.
    script w.tsl '; tamsel: ignore nearmiss, ignored-text\nsetnr "%%NN%%" 5\n'
    check_with "a misspelt code in an ignore remark" "w.tsl:1:18: warning: \"nearmiss\" is no code of tamsel check, so the remark leaves out nothing of it; did you mean \"near-miss\"? [unknown-code]\n${near2}check: 0 errors, 2 warnings\n"
    script w.tsl ';tamsel: ignore zzzzzzzzzzzz\r\nsetnr "%%NN%%"\r\n'
    check_with "a code like none in an ignore remark, in a CRLF script" "w.tsl:1:17: warning: \"zzzzzzzzzzzz\" is no code of tamsel check, so the remark leaves out nothing of it [unknown-code]\n${near2}check: 0 errors, 2 warnings\n"
    # Several scripts in one run: their findings in order, one count.
    script w.tsl '; tamsel: ignore ignored-text\nsetnr "%%NN%%" 5\n;tamsel: ignore\nsetnr "%%NN%%" 5\n'
    script v.tsl 'setnr 5\n'
    run check w.tsl v.tsl
    grep -v '^ ' "$work/out" >"$work/heads"; mv "$work/heads" "$work/out"
    expect "two scripts, one count" 1 "$near2"'v.tsl:1:7: warning: text behind the value of "setnr" is ignored: "5"; a value is written quoted: "\\"5\\"" [ignored-text]\ncheck: 0 errors, 2 warnings\n' ""
    run check v.tsl missing.tsl
    grep -v '^ ' "$work/out" >"$work/heads"; mv "$work/heads" "$work/out"
    expect "a script that cannot be opened among others" 2 'v.tsl:1:7: warning: text behind the value of "setnr" is ignored: "5"; a value is written quoted: "\\"5\\"" [ignored-text]\ncheck: 0 errors, 1 warning\n' "missing.tsl: error: cannot open the script: File not found [cannot-open]"
    # A line of 100 bytes whose shown form (a tab is two bytes of it) is
    # longer than the 100 bytes shown: cut behind them, though no byte of
    # the line is cut away in front.
    script c.tsl 'hello\taaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n'
    run check c.tsl
    expect "a line of 100 bytes, cut when shown" 1 'c.tsl:1:1: warning: line is neither a directive nor a device keyword [not-a-statement]\n 1 | hello\\taaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...\n   | ^\ncheck: 0 errors, 1 warning\n' ""
    input 'devok "a\nhello\n'
    run check -
    expect "check of standard input, read once" 1 '<stdin>:1:7: warning: quoted text without its closing quote [unclosed-quote]\n 1 | devok "a\n   |       ^\n<stdin>:2:1: warning: line is neither a directive nor a device keyword [not-a-statement]\n 2 | hello\n   | ^\ncheck: 0 errors, 2 warnings\n' ""
    script c.tsl 'devok "a"\n'
    run check --system '<ID>' c.tsl
    expect "check takes --system" 0 "" ""
    ;;
expand)
    cd "$work"
    script s.tsl 'define "<CR>" | #0D\ndefine "%%%%" | "%%"\ndevok {\n"x"\n}\ndefine "<A>" | "<CR>!"\n'
    run expand 'a<A>b'
    expect "no script: nothing defined" 0 'a<A>b' ""
    # --trace for a script: each keyword's value as the script has it, then
    # its replacements with their defining lines and its blocks, each at the
    # line and column of the script where it begins.
    script t.tsl 'define "<CR>" | #0D\ndevok "a" + "%%$%%1..2$x%%0%%" #21 "<CR>"\nsetnr "b"\n'
    run --trace t.tsl
    expect "the listing's trace" 0 ' line  no keyword       command\n    2   2 devok         "axx!\\r"\n    3  15 setnr         "b"\n' 't.tsl:2: devok "a%%$%%1..2$x%%0%%!<CR>"\nt.tsl:2:14: repetition block from "1" (1) to "2" (2): 2 copies, width 1\nt.tsl:2:33: dynamic "<CR>" -> "\\r" (defined at line 1)\nt.tsl:3: setnr "b"'
    run get --trace devok t.tsl
    expect "get's trace: its keyword only" 0 'axx!\r' 't.tsl:2: devok "a%%$%%1..2$x%%0%%!<CR>"\nt.tsl:2:14: repetition block from "1" (1) to "2" (2): 2 copies, width 1\nt.tsl:2:33: dynamic "<CR>" -> "\\r" (defined at line 1)'
    "${runner[@]}" "$tamsel" --trace t.tsl >/dev/null 2>/dev/full; status=$?
    [[ $status -eq 2 ]] || fail "a trace that cannot be written: exit status $status, expected 2"
    script t.tsl 'setnr "%%nn%%"\n'
    run get --fill nn=abc setnr t.tsl
    expect "a failure of get's fill names the line" 2 "" 't.tsl:1: error: cannot put the text "abc" for "%%nn%%" into the command: Invalid variant type conversion [variant]'
    run expand --script s.tsl 'a<A>b%%'
    expect "definitions of the script" 0 'a\r!b%%' ""
    run expand --script s.tsl --escaped 'a<A>\x00'
    expect "escaped in and out" 0 'a\\r!\\x00\n' ""
    input 'x%%$%%1..3$<%%$>%%0%%\0<A>'
    run expand --script s.tsl
    expect "standard input, NUL kept" 0 'x<1><2><3>\0\r!' ""
    input 'abc'
    run expand --script s.tsl -
    expect "- is standard input" 0 'abc' ""
    input 'a<A>\\x41\\x00\\\\'
    run expand --script s.tsl --escaped
    expect "standard input in the escaped form" 0 'a\\r!A\\x00\\\\\n' ""
    run expand '%nn%' --system '<ID>'
    expect "placeholders copied whole" 0 '%%nn%%' ""
    script p.tsl 'define "nn" | "NN"\ndefine "<" | "("\n'
    run expand --script p.tsl '<%nn%<ID>' --system '<ID>'
    expect "system names protect what is inside them" 0 '(%%nn%%<ID>' ""
    run expand ''
    expect "empty text" 0 '' ""
    # Standard input counts against the budget as it is read: 3 MB under 1M
    # fails with the place of the bytes that did not fit.
    for _ in 1 2 3; do head -c 1000000 /dev/zero | tr '\0' 'x'; echo; done >"$work/in"
    run expand --max-memory 1M
    [[ $status -eq 2 ]] || fail "standard input beyond the budget: exit status $status"
    grep -Eqx '<stdin>:[12]:[0-9]+: error: Out of memory \[out-of-memory\]' "$work/err" ||
        fail "standard input beyond the budget: $(head -c 300 "$work/err")"
    ;;
fill)
    # fill_case NAME TEXT KIND=VALUE... -- EXPECTED (escaped form)
    fill_case() {
        local name=$1 text=$2; shift 2
        local values=()
        while [[ $1 != -- ]]; do values+=("$1"); shift; done
        run fill --escaped "$text" "${values[@]}"
        expect "$name" 0 "$2\n" ""
    }
    fill_case "number, two digits"      'AT#TO=%nn%\r' nn=7 -- 'AT#TO=07\\r'
    fill_case "number 10"               'a%nn%b' nn=10 -- 'a10b'
    fill_case "number 123 not cut"      '%nn%' 0=123 -- '123'
    fill_case "negative"                '%nn%' nn=-3 -- '0-3'
    fill_case "real above 9"            '%nn%' nn=9.4 -- '9'
    fill_case "real rounds"             '%nn%' nn=8.6 -- '09'
    fill_case "real by prefix"          '%nn%' nn=real:3 -- '03'
    fill_case "text of digits"          '%nn%' nn=text:12 -- '12'
    fill_case "only the first"          '%nn%,%nn%' nn=1 -- '01,%%nn%%'
    fill_case "in order"                '%nn%,%nn%' nn=1 nn=2 -- '01,02'
    fill_case "list b"                  'X%@b1,b2,b3,b4,b5,b6,b7,b8%Y' b=1,2,3 -- 'X1,2,3Y'
    fill_case "list p, empty text"      'X%@p1,p2,p3,p4,p5,p6,p7,p8%Y' p=text: -- 'XY'
    fill_case "list p by kind number"   '%@p1,p2,p3,p4,p5,p6,p7,p8%' 2=text:5 -- '5'
    fill_case "kind of the other list"  'X%@p1,p2,p3,p4,p5,p6,p7,p8%Y' b=1 -- 'X%%@p1,p2,p3,p4,p5,p6,p7,p8%%Y'
    fill_case "capitals do not match"   '%NN%' nn=1 -- '%%NN%%'
    fill_case "kind 3 does nothing"     '%nn%' 3=1 -- '%%nn%%'
    fill_case "escaped text value"      '%@b1,b2,b3,b4,b5,b6,b7,b8%' 'b=text:\r\x01' -- '\\r\\x01'
    run fill 'AT%nn%' nn=7
    expect "raw bytes without --escaped" 0 'AT07' ""
    run fill '%nn%' nn=abc
    expect "text that is no number, named" 2 "" 'tamsel: error: cannot put the text "abc" for "%%nn%%" into the command: Invalid variant type conversion [variant]'
    run fill 'AT%@b1,b2,b3,b4,b5,b6,b7,b8%' b=5
    expect "number added to letters" 2 "" 'tamsel: error: cannot put the integer 5 for "%%@b1,b2,b3,b4,b5,b6,b7,b8%%" into the command: Invalid variant type conversion [variant]'
    run fill '%nn%' nn=4294967303
    expect "a number beyond 32 bits is refused, not wrapped" 2 "" "tamsel: number outside the 32-bit range: nn=4294967303-usage"
    run fill '%nn%' nn=-2147483649
    expect "below the 32-bit range" 2 "" "tamsel: number outside the 32-bit range: nn=-2147483649-usage"
    run fill --escaped '%nn%' nn=-2147483648
    expect "the lowest 32-bit number" 0 '0-2147483648\n' ""
    cd "$src/examples"
    run dl8_modem.tsl --fill b=5
    [[ $status -eq 2 ]] || fail "--fill failure: status $status"
    [[ $(cat "$work/err") == 'dl8_modem.tsl:59: error: cannot put the integer 5 for "%@b1,b2,b3,b4,b5,b6,b7,b8%" into the command: Invalid variant type conversion [variant]' ]] || fail "--fill failure names the line and the value: $(cat "$work/err")"
    [[ $(wc -l <"$work/out") -gt 2 ]] || fail "--fill failure: the commands before it stay written"
    ;;
failures)
    cd "$work"
    run nosuch.tsl
    expect "missing file" 2 "" "nosuch.tsl: error: cannot open the script: File not found [cannot-open]"
    run check nosuch.tsl
    expect "missing file, check" 2 "" "nosuch.tsl: error: cannot open the script: File not found [cannot-open]"
    run expand --script nosuch.tsl x
    expect "missing file, expand" 2 "" "nosuch.tsl: error: cannot open the script: File not found [cannot-open]"
    mkdir d
    run d
    # Opening a directory fails on Windows; on POSIX systems the command
    # refuses it before reading.
    [[ $(cat "$work/err") == "d: error: cannot open the script: File access denied [cannot-open]" ]] ||
        expect "a directory" 2 "" "d: error: cannot open the script: is a directory, not a script [cannot-open]"
    # Standard input that cannot be read (a directory, on POSIX systems).
    if [[ ${#runner[@]} -eq 0 ]]; then
        "$tamsel" expand <d >"$work/out" 2>"$work/err"
        status=$?
        expect "expand of standard input that cannot be read" 2 "" "<stdin>: error: cannot read standard input [io]"
    fi
    # In --json and SARIF a script that cannot be opened is a finding too.
    script v.tsl 'setnr 5\n'
    run check --json nosuch.tsl v.tsl
    grep -q '^{"file": "nosuch.tsl", "line": null, "column": null, "severity": "error", "code": "cannot-open"' "$work/out" ||
        fail "check --json: the script that cannot be opened is no finding: $(cat "$work/out")"
    run check --format=sarif nosuch.tsl
    grep -q '"ruleId": "cannot-open", "ruleIndex": [0-9]*, "level": "error"' "$work/out" ||
        fail "check --format=sarif: the script that cannot be opened is no result: $(cat "$work/out")"
    if [[ $(id -u) -ne 0 ]]; then
        script locked.tsl 'devok "a"\n'; chmod 000 locked.tsl
        run locked.tsl
        expect "unreadable file" 2 "" "locked.tsl: error: cannot open the script: File access denied [cannot-open]"
    fi
    script n.tsl 'devok "a"\n\ndevok "%%$%%a..3$x%%0%%"\ndevok "b"\n'
    run n.tsl
    expect "number conversion: its line and column, the output before it kept" 2 ' line  no keyword       command\n    1   2 devok         "a"\n' "n.tsl:3:11: error: 'a' is not a valid integer value [invalid-number]\n 3 | devok \"%%\$%%a..3\$x%%0%%\"\n   |           ^"
    run --json n.tsl
    expect "number conversion, JSON" 2 '{\n  "encoding": "iso-8859-1",\n  "commands": [\n    {"line": 1, "number": 2, "keyword": "devok", "command": "a"}\n  ],\n  "error": {"file": "n.tsl", "line": 3, "column": 11, "severity": "error", "code": "invalid-number", "message": "'"'a'"' is not a valid integer value"}\n}\n' '{"file": "n.tsl", "line": 3, "column": 11, "severity": "error", "code": "invalid-number", "message": "'"'a'"' is not a valid integer value"}'
    run check n.tsl
    grep -v '^ ' "$work/out" >"$work/heads"; mv "$work/heads" "$work/out"
    expect "number conversion in check: reported, and the walk goes on" 1 "n.tsl:3:11: error: 'a' is not a valid integer value [invalid-number]\ncheck: 1 error, 0 warnings\n" ""
    script b.tsl 'devok "a"\ndefine "X" | {\n"%%$%%1..q$x%%0%%"\n}\n'
    run b.tsl
    expect "failure in a block names the line of the text" 2 ' line  no keyword       command\n    1   2 devok         "a"\n' "b.tsl:3:8: error: 'q' is not a valid integer value [invalid-number]\n 3 | \"%%\$%%1..q\$x%%0%%\"\n   |        ^"
    run expand --script b.tsl x
    expect "failure while expand walks" 2 "" "b.tsl:3:8: error: 'q' is not a valid integer value [invalid-number]\n 3 | \"%%\$%%1..q\$x%%0%%\"\n   |        ^"
    run expand '%$%1..$x%0%'
    expect "failure of the text" 2 "" "tamsel: error: '' is not a valid integer value [invalid-number]"
    printf '%s' '%$%z..1$x%0%' >"$work/in"
    run expand
    expect "failure of standard input" 2 "" "<stdin>: error: 'z' is not a valid integer value [invalid-number]"
    # A script whose definitions double their value, under a budget: it ends
    # with "Out of memory" at the definition that passes the budget.
    { printf 'define "A0" | "0123456789abcdef"\n'
      for i in $(seq 1 44); do printf 'define "A%d" | "A%dA%d"\n' "$i" $((i - 1)) $((i - 1)); done
      printf 'devok "A44"\n'; } >doubling.tsl
    run --max-memory 64M doubling.tsl
    [[ $status -eq 2 ]] || fail "doubling under --max-memory: status $status"
    head -n 1 "$work/err" | grep -q '^doubling.tsl:2[0-9]:8: error: Out of memory \[out-of-memory\]$' ||
        fail "doubling under --max-memory: $(head -n 1 "$work/err")"
    run check --max-memory=1G doubling.tsl
    grep -q 'Out of memory' "$work/out" || fail "check under --max-memory=1G: $(head -c 300 "$work/out")"
    run --max-memory 12X doubling.tsl
    expect "a budget that is no size" 2 "" "tamsel: --max-memory takes a size (bytes, or with K, M or G), not 12X-usage"
    ;;
usage)
    cd "$work"
    run --help
    [[ $status -eq 0 && -s $work/out && ! -s $work/err ]] || fail "--help: status $status"
    grep -q '^usage: tamsel' "$work/out" || fail "--help prints the usage"
    # Each subcommand's help is its own: its usage line alone, its options.
    # The overview names every subcommand with its summary.
    for sub in check:-W macros:--json get:KEYWORD expand:--script fill:KIND=VALUE lsp:--stdio; do
        word=${sub%%:*} own=${sub#*:}
        grep -q "^  $word  *[a-z]" "$work/out" || fail "--help names no subcommand $word"
    done
    for sub in check:-W macros:--json get:KEYWORD expand:--script fill:KIND=VALUE lsp:--stdio; do
        word=${sub%%:*} own=${sub#*:}
        run "$word" --help
        [[ $status -eq 0 && ! -s $work/err ]] || fail "$word --help: status $status"
        [[ $(head -n 1 "$work/out") == "usage: tamsel $word "* ]] || fail "$word --help: first line $(head -n 1 "$work/out")"
        [[ $(grep -c '^\(usage: \|       \)tamsel' "$work/out") -eq 1 ]] || fail "$word --help: the usage of other subcommands"
        grep -q -e "$own" "$work/out" || fail "$word --help: nothing of $own"
        grep -q '^Subcommands' "$work/out" && fail "$word --help: the overview of every subcommand"
    done
    run check --bogus
    [[ $(sed -n 2p "$work/err") == "usage: tamsel check "* && $(grep -c '^       tamsel' "$work/err") -eq 0 ]] ||
        fail "a usage error of check: the usage of check alone, not $(cat "$work/err")"
    run --version
    expect "--version" 0 "tamsel 0.1.0\n" ""
    run -V
    expect "-V" 0 "tamsel 0.1.0\n" ""
    run -h
    grep -q '^usage: tamsel' "$work/out" || fail "-h prints the usage"
    run --color=sometimes x.tsl;  expect "bad --color" 2 "" "tamsel: --color takes auto, always or never, not sometimes-usage"
    run get;                      expect "get without keyword" 2 "" "tamsel: get needs a keyword-usage"
    run get bogus x.tsl;          expect "get of no keyword" 2 "" "tamsel: not a keyword: bogus (a keyword word, firstinit to setnr, or its number 1 to 15)-usage"
    run get 16 x.tsl;             expect "get of number 16" 2 "" "tamsel: not a keyword: 16 (a keyword word, firstinit to setnr, or its number 1 to 15)-usage"
    # What was meant, where it is near: no usage then.
    run get devokk x.tsl;         expect "get of a misspelt keyword" 2 "" "tamsel: not a keyword: devokk; did you mean devok?"
    run get SETIMEOUT x.tsl;      expect "get of a misspelt keyword in capitals" 2 "" "tamsel: not a keyword: SETIMEOUT; did you mean settimeout?"
    run fill x NN=1;              expect "fill of a kind in capitals" 2 "" "tamsel: not a KIND=VALUE: NN=1; did you mean nn=1?"
    run fill x nnn=int:5;         expect "fill of a kind with a letter too many" 2 "" "tamsel: not a KIND=VALUE: nnn=int:5; did you mean nn=int:5?"
    run x.tsl --fill P=1;         expect "--fill of a kind in capitals" 2 "" "tamsel: not a KIND=VALUE: P=1; did you mean p=1?"
    run check --trace x;          expect "--trace with check" 2 "" "tamsel: --trace does not apply to tamsel check-usage"
    run macros --fill nn=1;       expect "--fill with macros" 2 "" "tamsel: --fill does not apply to tamsel macros-usage"
    run --bogus;                  expect "unknown option" 2 "" "tamsel: unknown option --bogus-usage"
    run a.tsl b.tsl;              expect "two scripts" 2 "" "tamsel: too many arguments-usage"
    run check;                    expect "check without a script" 2 "" "tamsel: check needs a script (SCRIPT, or - for standard input)-usage"
    run check -W no-nearmiss x.tsl; expect "-W no- of a misspelt code" 2 "" "tamsel: -W no-nearmiss: no finding has the code nearmiss; did you mean no-near-miss?-usage"
    run check -Wno-zzzzzzzzzz x.tsl; expect "-W no- of a code like none" 2 "" "tamsel: -W no-zzzzzzzzzz: no finding has the code zzzzzzzzzz-usage"
    run check -W no-io x.tsl;     expect "-W no- of an error's code" 2 "" "tamsel: -W no-io: io is an error, and errors are always reported-usage"
    run chek a.tsl;               expect "a misspelt subcommand" 2 "" "tamsel: unknown subcommand chek; did you mean check?-usage"
    run frob a.tsl;               expect "an unknown subcommand" 2 "" "tamsel: unknown subcommand frob-usage"
    run chek;                     expect "a misspelt subcommand alone" 2 "" "tamsel: unknown subcommand chek; did you mean check?-usage"
    printf 'devok  "a"\n' >"$work/wide.tsl"
    run --max-memory 64M fmt "$work/wide.tsl"; expect "a common option before the subcommand" 0 'devok "a"\n' ""
    run --max-memory=64M --color=never fmt "$work/wide.tsl"; expect "common options with joined values before the subcommand" 0 'devok "a"\n' ""
    run --json check a.tsl;       expect "a subcommand after the listing's option" 2 "" "tamsel: the subcommand check comes before the options: tamsel check [OPTION]...-usage"
    run --max-memory 1M check --trace x; expect "the common options before a subcommand are its own" 2 "" "tamsel: --trace does not apply to tamsel check-usage"
    run --color=never --max-memory 1M macros --fill nn=1; expect "two common options before a subcommand" 2 "" "tamsel: --fill does not apply to tamsel macros-usage"
    run --max-memory 1Q check x;  expect "a common option before a subcommand, read as its own" 2 "" "tamsel: --max-memory takes a size (bytes, or with K, M or G), not 1Q-usage"
    run frob;                     expect "a word alone that is no subcommand is a script" 2 "" "frob: error: cannot open the script: File not found [cannot-open]\n"
    printf 'devok "a"\n' >"$work/chek"
    (cd "$work" && "${runner[@]}" "$tamsel" chek) >"$work/out" 2>&1 && grep -q 'devok' "$work/out" || fail "a script called like a misspelt subcommand is walked"
    run expand a b;               expect "two texts" 2 "" "tamsel: too many arguments-usage"
    run fill;                     expect "fill without text" 2 "" "tamsel: fill needs a command text-usage"
    run fill x;                   expect "fill without value" 2 "" "tamsel: fill needs at least one KIND=VALUE-usage"
    run fill x nn;                expect "no =" 2 "" "tamsel: not a KIND=VALUE: nn (KIND is nn, b, p or a kind number 0 to 255; VALUE is int:N, real:X, text:S or a plain value)-usage"
    run fill x q=1;               expect "unknown kind" 2 "" "tamsel: not a KIND=VALUE: q=1 (KIND is nn, b, p or a kind number 0 to 255; VALUE is int:N, real:X, text:S or a plain value)-usage"
    run fill x 256=1;             expect "kind above 255" 2 "" "tamsel: not a KIND=VALUE: 256=1 (KIND is nn, b, p or a kind number 0 to 255; VALUE is int:N, real:X, text:S or a plain value)-usage"
    run fill x nn=int:1.5;        expect "int: that is no integer" 2 "" "tamsel: not a KIND=VALUE: nn=int:1.5 (KIND is nn, b, p or a kind number 0 to 255; VALUE is int:N, real:X, text:S or a plain value)-usage"
    run fill x nn=int:3000000000; expect "int: beyond 32 bits" 2 "" "tamsel: number outside the 32-bit range: nn=int:3000000000-usage"
    run fill x nn=real:x;         expect "real: that is no real" 2 "" "tamsel: not a KIND=VALUE: nn=real:x (KIND is nn, b, p or a kind number 0 to 255; VALUE is int:N, real:X, text:S or a plain value)-usage"
    run fill --escaped 'x\q' nn=1; expect "bad escape" 2 "" "tamsel: not in the escaped form: x\\\\q-usage"
    run fill --escaped x 'b=\x4'; expect "bad escape in a value" 2 "" "tamsel: not a KIND=VALUE: b=\\\\x4 (KIND is nn, b, p or a kind number 0 to 255; VALUE is int:N, real:X, text:S or a plain value)-usage"
    run --fill;                   expect "option without value" 2 "" "tamsel: option --fill needs a value-usage"
    run --fill=nn;                expect "--fill=" 2 "" "tamsel: not a KIND=VALUE: nn (KIND is nn, b, p or a kind number 0 to 255; VALUE is int:N, real:X, text:S or a plain value)-usage"
    run fill --json x nn=1;       expect "--json with fill" 2 "" "tamsel: --json does not apply to tamsel fill-usage"
    run check --fill nn=1;        expect "--fill with check" 2 "" "tamsel: --fill does not apply to tamsel check-usage"
    run --script x;               expect "--script without expand" 2 "" "tamsel: --script does not apply to tamsel-usage"
    run --escaped;                expect "--escaped without expand or fill" 2 "" "tamsel: --escaped does not apply to tamsel-usage"
    run fill --system x y nn=1;   expect "--system with fill" 2 "" "tamsel: --system does not apply to tamsel fill-usage"
    printf 'devok "a"\n' >check
    run -- check;                 expect "-- ends the options: a script named check" 0 ' line  no keyword       command\n    1   2 devok         "a"\n' ""
    ;;
hostile)
    # Scripts that are not regular files are read once, in one pass; output
    # that cannot be written is reported; hostile bytes never reach the
    # terminal as they are.  (POSIX files and shells only.)
    if ((${#runner[@]})); then echo "group $group skipped under ${runner[*]}"; exit 0; fi
    cd "$work"
    bad='tamsel:1:1: warning: line is neither a directive nor a device keyword [not-a-statement]'
    # Texts from the command line and the file system reach standard error
    # in the shown form, as the script's own texts do: no escape byte.
    esc=$'esc\x1b[31mname.tsl'
    printf 'badline\n' >"$esc"
    for args in "check|$esc" "$esc-missing" "--bogus"$'\x1b' "get|de"$'\x1b'"vok|$esc" "--fill|q"$'\x1b'"=1|$esc" "check|$esc|$esc-missing"; do
        IFS='|' read -ra argv <<<"$args"
        "$tamsel" "${argv[@]}" >out 2>err
        if grep -q $'\x1b' out err; then fail "an escape byte of the command line reaches the output: ${args//$'\x1b'/ESC}"; fi
        grep -q 'esc\\x1b\[31mname\|bogus\\x1b\|de\\x1bvok\|q\\x1b=1' out err || fail "no shown form of the command line's text: ${args//$'\x1b'/ESC}: $(cat out err)"
    done
    # A trace that cannot be written fails as output that cannot be written.
    "$tamsel" expand --trace '%$%1..2$x%0%' >/dev/null 2>/dev/full; status=$?
    [[ $status -eq 2 ]] || fail "expand --trace to a full device: exit status $status, expected 2"
    printf 'badline\n' | "$tamsel" check /dev/stdin >out 2>err; status=$?
    [[ $status -eq 1 && $(head -n 1 out) == "/dev/stdin${bad#tamsel}" ]] || fail "a pipe as /dev/stdin: status $status: $(cat out err)"
    "$tamsel" check <(printf 'badline\n') >out 2>err; status=$?
    [[ $status -eq 1 && $(head -n 1 out) == /dev/fd/*"${bad#tamsel}" ]] || fail "a process substitution: status $status: $(cat out err)"
    mkfifo fifo
    { printf 'devok "a"\nbadline\n' >fifo & } 2>/dev/null
    timeout 20 "$tamsel" check fifo >out 2>err; status=$?
    [[ $status -eq 1 && $(head -n 1 out) == "fifo:2:1:${bad#tamsel:1:1:}" ]] || fail "a FIFO: status $status: $(cat out err)"
    { printf 'devok "a"\n' >fifo & } 2>/dev/null
    timeout 20 "$tamsel" fifo >out 2>err; status=$?
    [[ $status -eq 0 && $(tail -n 1 out) == '    1   2 devok         "a"' ]] || fail "walk of a FIFO: status $status: $(cat out err)"
    wait
    printf 'badline\n' >bad.tsl
    printf 'devok "a"\n' >good.tsl
    for args in "check bad.tsl" "good.tsl" "macros good.tsl" "get devok good.tsl" "expand x" "fill %%nn%% nn=1" "--help"; do
        # shellcheck disable=SC2086
        "$tamsel" $args >/dev/full 2>err; status=$?
        [[ $status -eq 2 && $(cat err) == "tamsel: error: cannot write the output: "*" [cannot-write]" ]] ||
            fail "/dev/full for $args: status $status, error '$(cat err)'"
    done
    "$tamsel" --json good.tsl >/dev/full 2>err; status=$?
    [[ $status -eq 2 && $(cat err) == '{"file": null, "line": null, "column": null, "severity": "error", "code": "cannot-write", "message": "cannot write the output: '*'"}' ]] ||
        fail "/dev/full for --json: status $status, error '$(cat err)'"
    # Control bytes, a NUL and a 5 MB number in a failing number: the message
    # and the source line escape them and cut them to a readable length.
    printf 'devok "%%$%%\033[2J..1$x%%0%%"\n' >esc.tsl
    run esc.tsl
    expect "control bytes escaped" 2 ' line  no keyword       command\n' "esc.tsl:1:11: error: '\\\\x1b[2J' is not a valid integer value [invalid-number]\n 1 | devok \"%%\$%%\\\\x1b[2J..1\$x%%0%%\"\n   |           ^"
    printf 'devok "%%$%%a\x00b..1$x%%0%%"\n' >nul.tsl
    run check nul.tsl
    expect "a NUL in the number does not cut the message" 1 "nul.tsl:1:11: error: 'a\\\\x00b' is not a valid integer value [invalid-number]\n 1 | devok \"%%\$%%a\\\\x00b..1\$x%%0%%\"\n   |           ^~~~~~\ncheck: 1 error, 0 warnings\n" ""
    { printf 'devok "%%$%%'; head -c 5000000 /dev/zero | tr '\0' 7; printf 'z..1$x%%0%%"\n'; } >big.tsl
    run big.tsl
    [[ $status -eq 2 && $(wc -c <"$work/err") -lt 400 ]] || fail "5 MB number: status $status, $(wc -c <"$work/err") bytes of message"
    grep -q "^big.tsl:1:11: error: '7777777777.*\.\.\.' (5000001 bytes) is not a valid integer value \[invalid-number\]$" "$work/err" ||
        fail "5 MB number: $(head -c 300 "$work/err")"
    # Colour: only when asked for, or on a terminal without NO_COLOR.
    run check --color=always bad.tsl
    grep -q $'\033\[1;35mwarning:' "$work/out" || fail "--color=always colours check"
    NO_COLOR=1 "$tamsel" check --color=always bad.tsl >out 2>err
    grep -q $'\033' out || fail "--color=always wins over NO_COLOR"
    for args in "check bad.tsl" "check --color=never bad.tsl" "check --color=auto bad.tsl" "esc.tsl"; do
        # shellcheck disable=SC2086
        "$tamsel" $args >out 2>err
        ! grep -q $'\033' out err || fail "no colour off a terminal: $args"
    done
    ;;
inspect)
    cd "$golden"
    run macros trace.tsl;               same_as_golden "macros" trace.macros.txt
    run macros --json trace.tsl;        same_as_golden "macros --json" trace.macros.json
    run expand --script trace.tsl --trace --system '<ID>' --escaped 'x<B>%$%03..1$<A>%$,%0%<ID>%nn%<C>%%'
    cmp -s "$work/err" "$golden/trace.txt" || { fail "expand --trace differs from tests/golden/trace.txt"; diff "$golden/trace.txt" "$work/err"; }
    : >"$work/err"
    expect "expand --trace: the expansion" 0 'x[a\\r]a\\r03,a\\r02,a\\r01,<ID>%%nn%%<C>%%\n' ""
    cd "$src/examples"
    # get writes exactly the bytes of the keyword's (last) command in the JSON.
    "${runner[@]}" "$tamsel" --json --fill nn=7 dl8_modem.tsl >"$work/all.json"
    for k in $(seq 1 15) initdev SETNR; do
        run get "$k" --fill nn=7 dl8_modem.tsl
        if [[ $status -eq 1 ]]; then
            perl -MJSON::PP -e 'local $/; my $d = JSON::PP->new->decode(<STDIN>); my $k = lc $ARGV[0];
                exit(grep({ $_->{number} eq $k || $_->{keyword} eq $k } @{$d->{commands}}) ? 1 : 0)' "$k" <"$work/all.json" ||
                fail "get $k: none, but the JSON has one"
            continue
        fi
        perl -MJSON::PP -e 'local $/; my $d = JSON::PP->new->decode(<STDIN>); my $k = lc $ARGV[0]; my $want;
            for (@{$d->{commands}}) { $want = $_->{command} if $_->{number} eq $k || $_->{keyword} eq $k }
            defined $want or die "no command";
            open my $f, "<:raw", $ARGV[1] or die; my $got = <$f> // "";
            die "differs" if $got ne join("", map { chr(ord($_)) } split //, $want) || utf8::is_utf8($got);
        ' "$k" "$work/out" <"$work/all.json" || fail "get $k: not the JSON's command"
    done
    run get profw nosuch.tsl
    expect "get of a missing file" 2 "" "nosuch.tsl: error: cannot open the script: File not found [cannot-open]"
    cd "$work"
    printf 'devok "a"\n' >one.tsl
    run get setnr one.tsl
    expect "get of a keyword the script lacks" 1 "" 'one.tsl: error: no "setnr" line in the script [no-such-keyword]'
    printf 'devok "a"\ndevok "b"\n' >two.tsl
    run get 2 two.tsl
    expect "get: the last line of the keyword counts" 0 "b" ""
    ;;
*)
    echo "unknown group $group"; exit 2 ;;
esac

if ((failures)); then
    echo "$failures failure(s) in group $group"
    exit 1
fi
echo "group $group passed"
