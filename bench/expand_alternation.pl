#!/usr/bin/env perl
# The same substitution as the expansion, done with one ordered alternation:
# Perl takes the first alternative that matches at the leftmost position.
#
#   expand_alternation.pl PATTERNS INPUT OUTPUT
#
# PATTERNS holds one "name<TAB>replacement" per line, in the order the
# expansion tries them.  Prints the seconds taken by compiling the pattern and
# substituting (reading and writing the files not included).
use strict;
use warnings;
use Time::HiRes qw(time);

my ($patterns_file, $input_file, $output_file) = @ARGV;
die "usage: $0 PATTERNS INPUT OUTPUT\n" unless defined $output_file;

open my $pf, '<:raw', $patterns_file or die "$patterns_file: $!\n";
my (@names, %replacement);
while (my $line = <$pf>) {
    chomp $line;
    my ($name, $value) = split /\t/, $line, 2;
    $value //= '';
    next if $name eq '';
    push @names, $name;
    $replacement{$name} //= $value;    # the first entry of a name wins
}
close $pf;

open my $if, '<:raw', $input_file or die "$input_file: $!\n";
my $text = do { local $/; <$if> };
close $if;

my $start = time;
my $alternation = join '|', map { quotemeta } @names;
my $re = qr/($alternation)/;
$text =~ s/$re/$replacement{$1}/g;
my $elapsed = time - $start;

open my $of, '>:raw', $output_file or die "$output_file: $!\n";
print {$of} $text;
close $of;
printf "%.9f\n", $elapsed;
