" Loads editors/vim into a bare editor, or takes the files as installed,
" opens a *.tsl file and checks the syntax group at chosen places; then
" docs/language.md, with its tsl fences highlighted as scripts.  Run by
" vim_test.sh, which sets
"   TAMSEL_SOURCE   the source tree
"   TAMSEL_VIM_RTP  the editors/vim folder, put first in the runtime path;
"                   empty: the runtime path stays the editor's own
"   TAMSEL_VIM_INSTALLED  empty, or the folder the editor must have read the
"                   three files from (the installed ones)
"   TAMSEL_VIM_EXAMPLE  empty, or a copy of examples/dl8_modem.tsl to open
"                   and check at known places (the installed one)
"   TAMSEL_VIM_OUT  the file this writes its findings to; its last line is
"                   "passed" when every check held
let s:out = []
if !empty($TAMSEL_VIM_RTP)
  execute 'set runtimepath^=' . fnameescape($TAMSEL_VIM_RTP)
endif
" How a user has fenced blocks labelled tsl highlighted in Markdown.
let g:markdown_fenced_languages = ['tsl=tamsel']
filetype plugin on
syntax on
let v:errmsg = ''
execute 'edit ' . fnameescape(tempname() . '.tsl')
if &filetype !=# 'tamsel'
  call add(s:out, 'FAIL filetype of a .tsl file is "' . &filetype . '"')
endif
if &commentstring !=# ';%s'
  call add(s:out, 'FAIL the file type plugin did not set commentstring: "' . &commentstring . '"')
endif
if get(b:, 'current_syntax', '') !=# 'tamsel'
  call add(s:out, 'FAIL the tamsel syntax is not loaded')
endif

let s:lines = [
      \ '; a comment line',
      \ '  ; indented: no comment',
      \ 'DevOK  "any case"   ; a remark',
      \ 'devokay "ay"',
      \ '  devok "not read"',
      \ 'profinfoansw "a" junk',
      \ 'setimeout "AT"',
      \ 'define "<CR>" | #0D',
      \ 'define "<INIT>" |{',
      \ '    "ATZ"',
      \ '}',
      \ 'devok "say ""hi""" #41#ZZ + "x"',
      \ 'devok "open',
      \ 'initdev {  "not read"',
      \ '    "AT&F"          ; factory settings',
      \ '    devok "swallowed"',
      \ '    "X" }',
      \ '} + "<RESET>" rest',
      \ 'settimeout "<AT>TO=%nn%<CR>" "%@b1,b2,b3,b4,b5,b6,b7,b8%" "%NN%"',
      \ 'profr "%$%1..8$<AT>PR%$?<CR>%0%" "%$%a..3$x%0%" "AT%$%1..3$x" "100%%"',
      \ 'UNDEFINE "<CR>"',
      \ "devok \"b\x1ac\"",
      \ 'devok "d"',
      \ ]
call setline(1, s:lines)

" [line, text, occurrence (0-based), group]; "!group" must be absent.
let s:checks = [
      \ [1, '; a comment line', 0, 'tamselComment'],
      \ [2, ';', 0, 'tamselPassedOver'],
      \ [3, 'DevOK', 0, 'tamselKeyword'], [3, 'any case', 0, 'tamselString'], [3, '; a remark', 0, 'tamselRemark'],
      \ [4, 'devok', 0, 'tamselKeyword'], [4, 'ay "ay"', 0, 'tamselRest'],
      \ [5, 'devok', 0, 'tamselPassedOver'],
      \ [6, 'profinfoansw', 0, 'tamselKeyword'], [6, 'junk', 0, 'tamselRest'],
      \ [7, 'setimeout', 0, 'tamselPassedOver'],
      \ [8, 'define', 0, 'tamselDefine'], [8, '<CR>', 0, 'tamselMacro'], [8, '"', 0, 'tamselQuote'], [8, '"', 1, 'tamselQuote'],
      \ [8, '|', 0, 'tamselBar'], [8, '#0D', 0, 'tamselCode'],
      \ [9, '|{', 0, 'tamselRest'], [10, '"ATZ"', 0, 'tamselPassedOver'], [11, '}', 0, 'tamselPassedOver'],
      \ [12, '""', 0, 'tamselDoubledQuote'], [12, 'hi', 0, 'tamselString'], [12, '""', 1, 'tamselDoubledQuote'],
      \ [12, '#41', 0, 'tamselCode'], [12, '#ZZ', 0, 'tamselBadCode'], [12, '+', 0, 'tamselJoin'], [12, 'x', 0, 'tamselString'],
      \ [13, '"', 0, 'tamselUnclosedQuote'], [13, 'open', 0, 'tamselOpenString'],
      \ [14, '{', 0, 'tamselBrace'], [14, '"not read"', 0, 'tamselBehindBrace'],
      \ [15, 'AT&F', 0, 'tamselString'], [15, '; factory settings', 0, 'tamselRemark'],
      \ [16, 'devok "swallowed"', 0, 'tamselRest'],
      \ [17, '}', 0, 'tamselRest'],
      \ [18, '}', 0, 'tamselBrace'], [18, '+', 0, 'tamselJoin'], [18, '<RESET>', 0, 'tamselMacro'], [18, 'rest', 0, 'tamselRest'],
      \ [19, 'settimeout', 0, 'tamselKeyword'], [19, '<AT>', 0, 'tamselMacro'], [19, '%nn%', 0, 'tamselPlaceholder'],
      \ [19, '%@b1,b2,b3,b4,b5,b6,b7,b8%', 0, 'tamselPlaceholder'], [19, '%NN%', 0, 'tamselString'],
      \ [20, '%$%', 0, 'tamselRepeatOp'], [20, '1', 0, 'tamselRepeatNumber'], [20, '..', 0, 'tamselRepeatRange'],
      \ [20, '8', 0, 'tamselRepeatNumber'], [20, '$', 1, 'tamselRepeatDollar'], [20, '<AT>', 0, 'tamselMacro'],
      \ [20, '%$', 1, 'tamselCounter'], [20, 'PR', 0, 'tamselRepeat'], [20, '%0%', 0, 'tamselRepeatOp'],
      \ [20, 'a', 0, 'tamselRepeatBadNumber'], [20, '%$%', 2, 'tamselString'], [20, '%%', 0, 'tamselSpecial'],
      \ [21, 'UNDEFINE', 0, 'tamselUndefine'], [21, '<CR>', 0, 'tamselMacro'],
      \ [22, "\x1a", 0, 'tamselEofChar'], [22, 'c"', 0, 'tamselUnread'], [23, 'devok "d"', 0, 'tamselUnread'],
      \ ]

let s:count = 0
for [s:lnum, s:needle, s:occurrence, s:group] in s:checks
  let s:count += 1
  let s:text = getline(s:lnum)
  let s:at = -1
  for s:k in range(s:occurrence + 1)
    let s:at = stridx(s:text, s:needle, s:at + 1)
    if s:at < 0 | break | endif
  endfor
  if s:at < 0
    call add(s:out, printf('FAIL line %d: %s #%d not found', s:lnum, string(s:needle), s:occurrence))
    continue
  endif
  let s:negate = s:group[0] ==# '!'
  let s:name = s:negate ? s:group[1:] : s:group
  for s:col in range(s:at + 1, s:at + strlen(s:needle))
    let s:got = synIDattr(synID(s:lnum, s:col, 1), 'name')
    if (s:got ==# s:name) == s:negate
      call add(s:out, printf('FAIL line %d col %d (%s): %s, expected %s', s:lnum, s:col, string(s:needle), s:got, s:group))
      break
    endif
  endfor
endfor
" The docs' examples: a keyword line of a tsl fence is highlighted as a
" script, a line of a console fence is not.
execute 'edit! ' . fnameescape($TAMSEL_SOURCE . '/docs/language.md')
for [s:pattern, s:col, s:group] in [['^devok "OK<CR>"', 1, 'tamselKeyword'], ['^devok "OK<CR>"', 8, 'tamselString'],
      \ ['^initdev {  "not read"', 9, 'tamselBrace'], ['^define "<INIT>" |{', 17, 'tamselRest'],
      \ ['^\$ tamsel example.tsl', 3, '!tamsel']]
  let s:count += 1
  call cursor(1, 1)
  let s:lnum = search(s:pattern, 'c')
  let s:got = s:lnum ? synIDattr(synID(s:lnum, s:col, 1), 'name') : '(no line)'
  let s:ok = s:group[0] ==# '!' ? s:lnum && s:got !~# '^' . s:group[1:] : s:got ==# s:group
  if !s:ok
    call add(s:out, printf('FAIL docs/language.md line %d (%s) col %d: %s, expected %s', s:lnum, s:pattern, s:col, s:got, s:group))
  endif
endfor

" The installed example script, read from its file as a user opens one:
" [line, text, group] at the text's first character.
if !empty($TAMSEL_VIM_EXAMPLE)
  execute 'edit! ' . fnameescape($TAMSEL_VIM_EXAMPLE)
  if &filetype !=# 'tamsel'
    call add(s:out, 'FAIL filetype of ' . $TAMSEL_VIM_EXAMPLE . ' is "' . &filetype . '"')
  endif
  for [s:pattern, s:needle, s:group] in [
        \ ['^; dl8_modem.tsl:', ';', 'tamselComment'], ['^define "<CR>"', 'define', 'tamselDefine'],
        \ ['^define "<CR>"', '<CR>', 'tamselMacro'], ['^define "<CR>"', '#0D', 'tamselCode'],
        \ ['^define "<EOL>"', '; expanded', 'tamselRemark'], ['^firstinit', 'firstinit', 'tamselKeyword'],
        \ ['^firstinit', '+ "<ESC>"', 'tamselJoin'], ['^initdev {', '{', 'tamselBrace'],
        \ ['^undefine "<RESET>"', 'undefine', 'tamselUndefine'],
        \ ['^profinfoansw', '%@p1,p2,p3,p4,p5,p6,p7,p8%', 'tamselPlaceholder'], ['^profinfoansw', '""', 'tamselDoubledQuote'],
        \ ['^profr ', '%$%', 'tamselRepeatOp'], ['^profr ', '..', 'tamselRepeatRange']]
    let s:count += 1
    let s:lnum = search(s:pattern, 'cw')
    let s:col = s:lnum ? stridx(getline(s:lnum), s:needle) + 1 : 0
    let s:got = s:col ? synIDattr(synID(s:lnum, s:col, 1), 'name') : '(not found)'
    if s:got !=# s:group
      call add(s:out, printf('FAIL %s line %d (%s) at %s: %s, expected %s', $TAMSEL_VIM_EXAMPLE, s:lnum, s:pattern,
            \ string(s:needle), s:got, s:group))
    endif
  endfor
endif

" The files came from where they were installed: the editor sourced these.
if !empty($TAMSEL_VIM_INSTALLED)
  let s:sourced = map(split(execute('scriptnames'), "\n"), 'fnamemodify(matchstr(v:val, ''^\s*\d\+:\s*\zs.*''), '':p'')')
  for s:kind in ['syntax', 'ftdetect', 'ftplugin']
    let s:want = $TAMSEL_VIM_INSTALLED . '/' . s:kind . '/tamsel.vim'
    if index(s:sourced, s:want) < 0
      call add(s:out, 'FAIL ' . s:want . ' was not read; the editor read: ' . join(filter(copy(s:sourced), 'v:val =~# "tamsel"'), ', '))
    endif
  endfor
endif

if v:errmsg !=# ''
  call add(s:out, 'FAIL error message: ' . v:errmsg)
endif
call add(s:out, printf('%d checks', s:count))
if empty(filter(copy(s:out), 'v:val =~# "^FAIL"'))
  call add(s:out, 'passed')
endif
call writefile(s:out, $TAMSEL_VIM_OUT)
qall!
