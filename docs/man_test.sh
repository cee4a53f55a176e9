#!/usr/bin/env bash
# Renders each manual page as man does for a terminal of 80 columns and
# fails on any warning of groff or of its preprocessors, or on a page that
# renders without its NAME and the sections it is made of.  (Examples may
# be wider than the page, as the output they show is.)
#   man_test.sh PAGE...
set -uo pipefail
failures=0
for page in "$@"; do
    out=$(MANWIDTH=80 man --warnings -l "$page" 2>"$page.warnings")
    status=$?
    if [[ $status -ne 0 ]]; then
        echo "FAIL: man -l $page: exit status $status"; failures=$((failures + 1))
    fi
    if [[ -s $page.warnings ]]; then
        echo "FAIL: $page: warnings:"; cat "$page.warnings"; failures=$((failures + 1))
    fi
    # The sections the source has (## headings) all show, in capitals.
    source_sections=$(grep -c '^\.SH' "$page")
    shown=$(grep -c '^[A-Z][A-Z0-9 ]*$' <<<"$out")
    if [[ $source_sections -lt 3 || $shown -lt $source_sections ]]; then
        echo "FAIL: $page: $shown sections shown of $source_sections"; failures=$((failures + 1))
    fi
    grep -q '^NAME$' <<<"$out" || { echo "FAIL: $page: no NAME"; failures=$((failures + 1)); }
    width=$(LC_ALL=C.UTF-8 wc -L <<<"$out")
    echo "$page: $(wc -l <<<"$out") lines, widest $width columns, $source_sections sections"
    rm -f "$page.warnings"
done
exit $((failures > 0))
