" Tamsel device scripts
autocmd BufNewFile,BufRead *.tsl setfiletype tamsel
