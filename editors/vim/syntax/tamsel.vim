" Vim syntax file
" Language:   Tamsel device scripts (*.tsl)
"
" A line is shown as the library reads it.  A ';' in the first column makes a
" comment line.  A directive (define, undefine) or one of the fifteen device
" keywords counts only in the first column, in any mix of capital and small
" ASCII letters, and needs no blank behind it (devokay is devok and "ay").
" Behind the word comes one literal value: quoted texts (two double quotes
" inside stand for one), #HH codes, + joins and { blocks } that take the
" following lines up to a line that begins with '}'.  Whatever stands behind
" the value is not read (tamselRest; a remark behind ';' is tamselRemark).
" Every other line is passed over (tamselPassedOver), indented keywords
" included.  Inside quoted texts: the three run-time placeholders, the
" special names %% and %0%, names shaped <LIKE-THIS> and repetition blocks
" %$%START..END$BODY%0% whole within the one quoted text.  A character 26
" ends the input, as in the default CR LF mode.

if exists("b:current_syntax")
  finish
endif
let s:cpo_save = &cpo
set cpo&vim

syn case match
" Blocks run over many lines: always read from the top.
syn sync fromstart

" ---- Lines --------------------------------------------------------------
" Items that start at the same column: the one defined last wins.
syn match tamselPassedOver /^[^\x1a]\+/
syn match tamselComment /^;[^\x1a]*/
syn match tamselKeyword /^\%([pP][rR][oO][fF][iI][nN][fF][oO][aA][nN][sS][wW]\|[pP][rR][oO][fF][iI][nN][fF][oO]\|[fF][iI][rR][sS][tT][iI][nN][iI][tT]\|[dD][eE][vV][oO][kK]\|[dD][eE][vV][eE][rR][rR][oO][rR]\|[iI][nN][iI][tT][dD][eE][vV]\|[iI][nN][iI][tT][aA][nN][sS][wW]\|[pP][rR][oO][fF][wW]\|[pP][rR][oO][fF][rR]\|[sS][eE][tT][tT][iI][mM][eE][oO][uU][tT]\|[sS][eE][tT][iI][nN][cC][hH][aA][nN]\|[sS][eE][tT][iI][nN][pP][rR][iI][oO][rR]\|[mM][eE][sS][sS][iI][gG][oO][nN]\|[mM][eE][sS][sS][iI][gG][oO][fF][fF]\|[sS][eE][tT][nN][rR]\)/ nextgroup=@tamselValue skipwhite
syn match tamselUndefine /^[uU][nN][dD][eE][fF][iI][nN][eE]/ nextgroup=@tamselValue skipwhite
syn match tamselDefine /^[dD][eE][fF][iI][nN][eE]/ nextgroup=@tamselName,tamselBar,tamselRest,tamselRemark skipwhite

" ---- What ends a value --------------------------------------------------
syn match tamselRest /[^ \t;\x1a][^\x1a]*/ contained
syn match tamselRemark /;[^\x1a]*/ contained

" ---- Literals of a value ------------------------------------------------
syn cluster tamselValue contains=tamselRest,tamselRemark,tamselOpenString,tamselString,tamselBadCode,tamselCode,tamselJoin,tamselBlock,tamselUnread
syn region tamselOpenString matchgroup=tamselUnclosedQuote start=/"/ end=/$/ contained contains=@tamselInString
syn region tamselString matchgroup=tamselQuote start=/"\%(\%([^"]\|""\)*"\%("\)\@!\)\@=/ end=/"\%("\)\@!/ contained contains=@tamselInString nextgroup=@tamselValue skipwhite
syn match tamselBadCode /#.\{0,2}/ contained nextgroup=@tamselValue skipwhite
syn match tamselCode /#\x\x/ contained nextgroup=@tamselValue skipwhite
syn match tamselJoin /+/ contained nextgroup=@tamselValue skipwhite
" A block: what follows its '{' on that line is not read; it ends at a line
" whose first character, blanks and tabs aside, is '}', which may go on with
" further literals.
syn region tamselBlock matchgroup=tamselBrace start=/{/ end=/^[ \t]*}/ contained contains=@tamselValue,tamselBehindBrace nextgroup=@tamselValue skipwhite
syn match tamselBehindBrace /\%({\)\@<=[^\x1a]*/ contained

" ---- The name of a definition and its bar -------------------------------
" The same literals, followed by the bar.  Fewer than two characters behind
" the bar refuse the definition, and nothing behind the name is read.
syn cluster tamselName contains=tamselNameOpenString,tamselNameString,tamselNameBadCode,tamselNameCode,tamselNameJoin,tamselNameBlock
syn cluster tamselAfterName contains=@tamselName,tamselBar,tamselRest,tamselRemark,tamselUnread
syn region tamselNameOpenString matchgroup=tamselUnclosedQuote start=/"/ end=/$/ contained contains=@tamselInString
syn region tamselNameString matchgroup=tamselQuote start=/"\%(\%([^"]\|""\)*"\%("\)\@!\)\@=/ end=/"\%("\)\@!/ contained contains=@tamselInString nextgroup=@tamselAfterName skipwhite
syn match tamselNameBadCode /#.\{0,2}/ contained nextgroup=@tamselAfterName skipwhite
syn match tamselNameCode /#\x\x/ contained nextgroup=@tamselAfterName skipwhite
syn match tamselNameJoin /+/ contained nextgroup=@tamselAfterName skipwhite
syn region tamselNameBlock matchgroup=tamselBrace start=/{/ end=/^[ \t]*}/ contained contains=@tamselValue,tamselBehindBrace nextgroup=@tamselAfterName skipwhite
syn match tamselBar /|\%(..\)\@=/ contained nextgroup=@tamselValue skipwhite

" ---- Inside quoted texts ------------------------------------------------
syn cluster tamselInString contains=tamselDoubledQuote,tamselMacro,tamselSpecial,tamselPlaceholder,tamselRepeat,tamselUnread
syn match tamselDoubledQuote /""/ contained
syn match tamselMacro /<[^<>" \t\x1a]\+>/ contained
syn match tamselSpecial /%%\|%0%/ contained
syn match tamselPlaceholder /%nn%\|%@b1,b2,b3,b4,b5,b6,b7,b8%\|%@p1,p2,p3,p4,p5,p6,p7,p8%/ contained
" %$%START..END$BODY%0%, where its separator, dollar sign and terminator all
" stand in the same quoted text; the body ends at the first %0%.
syn region tamselRepeat matchgroup=tamselRepeatOp start=/%\$%\%(\%(\%(\.\.\)\@![^"]\)*\.\.[^$"]*\$\%([^"]\|""\)\{-}%0%\)\@=/ end=/%0%/ contained contains=tamselRepeatHead,tamselDoubledQuote,tamselCounter,tamselPlaceholder,tamselMacro,tamselBodySpecial,tamselUnread
syn match tamselRepeatHead /\%(%\$%\)\@<=\%(\%(\.\.\)\@![^"]\)*\.\.[^$"]*\$/ contained contains=tamselRepeatDollar,tamselRepeatRange,tamselRepeatBadNumber,tamselRepeatNumber
syn match tamselRepeatDollar /\$/ contained
syn match tamselRepeatBadNumber /\%(%\$%\)\@<=\%(\%(\.\.\)\@!.\)\+\ze\.\.\|\%(\.\.\)\@<=[^$]\+\ze\$/ contained
syn match tamselRepeatNumber /\%(%\$%\)\@<= *\%([+-]\=\d\+\|\%(0[xX]\|[xX$]\)\x\+\)\ze\.\.\|\%(\.\.\)\@<= *\%([+-]\=\d\+\|\%(0[xX]\|[xX]\)\x\+\)\ze\$/ contained
syn match tamselRepeatRange /\.\./ contained
syn match tamselCounter /%\$/ contained
syn match tamselBodySpecial /%%\%(0%\)\@!/ contained

" ---- A character 26 ends the input --------------------------------------
" Nothing behind it is read, to the end of the file.
syn region tamselUnread matchgroup=tamselEofChar start=/\%x1a/ end=/\%$/

hi def link tamselComment          Comment
hi def link tamselRemark           Comment
hi def link tamselPassedOver       Comment
hi def link tamselRest             Comment
hi def link tamselBehindBrace      Comment
hi def link tamselKeyword          Statement
hi def link tamselDefine           PreProc
hi def link tamselUndefine         PreProc
hi def link tamselString           String
hi def link tamselOpenString       String
hi def link tamselNameString       Identifier
hi def link tamselNameOpenString   Identifier
hi def link tamselQuote            String
hi def link tamselUnclosedQuote    Error
hi def link tamselDoubledQuote     SpecialChar
hi def link tamselCode             Character
hi def link tamselNameCode         Character
hi def link tamselBadCode          Error
hi def link tamselNameBadCode      Error
hi def link tamselJoin             Operator
hi def link tamselNameJoin         Operator
hi def link tamselBar              Operator
hi def link tamselBrace            Delimiter
hi def link tamselMacro            Identifier
hi def link tamselSpecial          Constant
hi def link tamselBodySpecial      Constant
hi def link tamselPlaceholder      Special
hi def link tamselRepeatOp         Operator
hi def link tamselRepeatRange      Operator
hi def link tamselRepeatDollar     Operator
hi def link tamselRepeatNumber     Number
hi def link tamselRepeatBadNumber  Error
hi def link tamselCounter          Special
hi def link tamselUnread           Comment
hi def link tamselEofChar          Error

let b:current_syntax = "tamsel"
let &cpo = s:cpo_save
unlet s:cpo_save
