" Tamsel device scripts: a comment is a line whose first character is ';'.
if exists("b:did_ftplugin")
  finish
endif
let b:did_ftplugin = 1

setlocal comments=:; commentstring=;%s
" Comment lines go on as such when a line is added or broken.
setlocal formatoptions-=t formatoptions+=croql
let b:undo_ftplugin = "setlocal comments< commentstring< formatoptions<"
