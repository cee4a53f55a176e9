-- The README's Neovim 0.7 snippet, as written, in Neovim headless (Debian
-- 12 ships 0.7.2): the file type detection of editors/vim, the snippet
-- taken from README.md and run, then a script opened and its diagnostics
-- (held to `tamsel check --json`), a hover, a completion through the
-- omnifunc (<C-x><C-o>) and a rename read back from the buffer.
--   TAMSEL_SOURCE=... PATH=<dir of tamsel>:$PATH \
--     nvim --headless -u NONE -i NONE -c 'luafile tests/lsp/neovim_readme.lua'
local source = os.getenv('TAMSEL_SOURCE')

local function fail(why)
  io.stderr:write('neovim README test: ' .. why .. '\n')
  vim.cmd('cquit 1')
end

-- The lines of the first ```lua block behind the line that names Neovim 0.7,
-- their common indentation taken off.
local function snippet()
  local lines = vim.fn.readfile(source .. '/README.md')
  local i = 1
  while i <= #lines and not lines[i]:find('Neovim 0.7', 1, true) do i = i + 1 end
  while i <= #lines and not lines[i]:find('^%s*```lua%s*$') do i = i + 1 end
  local indent = i <= #lines and #lines[i]:match('^(%s*)') or 0
  local out = {}
  for k = i + 1, #lines do
    if lines[k]:find('^%s*```%s*$') then return table.concat(out, '\n') end
    table.insert(out, lines[k]:sub(indent + 1))
  end
  error('no lua block behind "Neovim 0.7" in README.md')
end

-- The test runs as a coroutine that a timer of the main loop resumes, so
-- that keys fed to Neovim are taken between its steps; wait() gives the
-- loop its turn until `cond` holds.
local function wait(what, cond)
  local deadline = vim.loop.now() + 10000
  while not cond() do
    if vim.loop.now() > deadline then error('waited in vain for ' .. what) end
    coroutine.yield()
  end
end

local function keys(k) vim.api.nvim_feedkeys(vim.api.nvim_replace_termcodes(k, true, false, true), 'nt', false) end

local test = coroutine.create(function()
  vim.opt.runtimepath:prepend(source .. '/editors/vim')
  vim.cmd('filetype plugin on')
  local code = snippet()
  local chunk, why = loadstring(code, 'README.md')
  if not chunk then error('the snippet does not load: ' .. why) end
  chunk()

  local dir = vim.fn.tempname()
  vim.fn.mkdir(dir, 'p')
  local path = dir .. '/modem.tsl'
  vim.fn.writefile({
    'define "<CR>" | #0D',
    'define "<AT>" | "AT"',
    'devok "OK<CR>"',
    'deverror "ERROR<CRL>"',
    'setimeout "<AT>#TO=%nn%"',
    'initdev "<A"',
  }, path)
  vim.cmd('edit ' .. vim.fn.fnameescape(path))
  local buf = vim.api.nvim_get_current_buf()
  if vim.bo[buf].filetype ~= 'tamsel' then error('file type ' .. vim.bo[buf].filetype) end
  wait('the client to attach', function() return next(vim.lsp.buf_get_clients(buf)) ~= nil end)
  local client = next(vim.lsp.buf_get_clients(buf))

  -- Diagnostics: those of tamsel check --json, each at its place.
  local want = vim.fn.json_decode(vim.fn.system({'tamsel', 'check', '--json', path})).diagnostics
  if #want < 2 then error('tamsel check found ' .. #want .. ' findings') end
  wait('diagnostics', function() return #vim.diagnostic.get(buf) == #want end)
  local got = vim.diagnostic.get(buf)
  table.sort(got, function(a, b) return a.lnum < b.lnum end)
  for i, w in ipairs(want) do
    local g = got[i]
    if g.lnum ~= w.line - 1 or g.col ~= w.column - 1 or g.message ~= w.message then
      error(string.format('diagnostic %d: %d:%d %q, expected %d:%d %q', i, g.lnum, g.col, g.message,
                          w.line - 1, w.column - 1, w.message))
    end
  end

  -- A hover on the "<CR>" of line 3.
  local replies = vim.lsp.buf_request_sync(buf, 'textDocument/hover',
    {textDocument = {uri = vim.uri_from_bufnr(buf)}, position = {line = 2, character = 10}}, 10000)
  local reply = replies and replies[client]
  if not (reply and reply.result) then error('no hover') end
  local first = '"<CR>" = "\\r"'
  if reply.result.contents.value:sub(1, #first) ~= first then error('hover: ' .. reply.result.contents.value) end

  -- Completion with the omnifunc the snippet set: "<A" typed on the last
  -- line becomes "<AT>".
  if vim.bo[buf].omnifunc ~= 'v:lua.vim.lsp.omnifunc' then error('omnifunc ' .. vim.bo[buf].omnifunc) end
  vim.api.nvim_win_set_cursor(0, {6, 10})
  keys('a<C-x><C-o>')
  wait('the completion', function() return vim.api.nvim_buf_get_lines(buf, 5, 6, false)[1] == 'initdev "<AT>"' end)
  keys('<C-y><Esc>')
  wait('normal mode', function() return vim.api.nvim_get_mode().mode == 'n' end)

  -- Rename "<CR>" to "<EOL>" at its use on line 3: its define, both uses.
  vim.api.nvim_win_set_cursor(0, {3, 10})
  vim.lsp.buf.rename('<EOL>')
  wait('the rename', function() return vim.api.nvim_buf_get_lines(buf, 0, 1, false)[1] == 'define "<EOL>" | #0D' end)
  local lines = vim.api.nvim_buf_get_lines(buf, 0, -1, false)
  if lines[3] ~= 'devok "OK<EOL>"' or lines[4] ~= 'deverror "ERROR<CRL>"' then
    error('renamed: ' .. table.concat(lines, ' | '))
  end
  vim.lsp.stop_client(client)
end)

local timer = vim.loop.new_timer()
timer:start(0, 20, vim.schedule_wrap(function()
  -- (Not while it runs: a vim.wait inside it gives the loop, and so this
  -- timer, its turn too.)
  if coroutine.status(test) ~= 'suspended' then return end
  local ok, err = coroutine.resume(test)
  if not ok then
    timer:stop()
    fail(tostring(err))
  elseif coroutine.status(test) == 'dead' then
    timer:stop()
    vim.cmd('qall!')
  end
end))
