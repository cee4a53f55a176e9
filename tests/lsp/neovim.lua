-- tamsel lsp under Neovim's own language client, run headless:
--   TAMSEL=... nvim --headless -u NONE -i NONE -c 'luafile tests/lsp/neovim.lua'
-- Opens a script, reads back the diagnostics (held to `tamsel check --json`)
-- and a hover, and saves it formatted on save (held to `tamsel fmt`); the
-- exit status is 0 when everything held.
local tamsel = os.getenv('TAMSEL')

local function fail(why)
  io.stderr:write('neovim lsp test: ' .. why .. '\n')
  vim.cmd('cquit 1')
end

local ok, err = pcall(function()
  local dir = vim.fn.tempname()
  vim.fn.mkdir(dir, 'p')
  local path = dir .. '/modem.tsl'
  vim.fn.writefile({
    'define "<CR>"|#0D',
    'define "<AT>" | "AT"',
    'DEVOK   "OK<CR>"',
    'deverror "ERROR<CRL>"',
    'initdev "<AT>Z" #ZZ',
    'setimeout "<AT>#TO=%nn%"',
  }, path)

  local start = vim.lsp.start_client or error('no language client in this Neovim')
  local client = start({name = 'tamsel', cmd = {tamsel, 'lsp'}, root_dir = dir})
  if not client then error('the server did not start') end
  vim.cmd('edit ' .. vim.fn.fnameescape(path))
  local buf = vim.api.nvim_get_current_buf()
  vim.lsp.buf_attach_client(buf, client)

  local want = vim.fn.json_decode(vim.fn.system({tamsel, 'check', '--json', path})).diagnostics
  if #want ~= 3 then error('tamsel check found ' .. #want .. ' findings, expected 3') end
  if not vim.wait(10000, function() return #vim.diagnostic.get(buf) == #want end, 20) then
    error('diagnostics: got ' .. #vim.diagnostic.get(buf) .. ', expected ' .. #want)
  end
  local got = vim.diagnostic.get(buf)
  table.sort(got, function(a, b) return a.lnum < b.lnum end)
  for i, w in ipairs(want) do
    local g = got[i]
    local code = g.code or (g.user_data and g.user_data.lsp and g.user_data.lsp.code)
    if g.lnum ~= w.line - 1 or g.col ~= w.column - 1 or code ~= w.code or g.message ~= w.message then
      error(string.format('diagnostic %d: %d:%d %s %q, expected %d:%d %s %q', i, g.lnum, g.col, tostring(code),
                          g.message, w.line - 1, w.column - 1, w.code, w.message))
    end
  end

  -- A hover on the "<CR>" of line 3.
  local params = {textDocument = {uri = vim.uri_from_bufnr(buf)}, position = {line = 2, character = 12}}
  local replies = vim.lsp.buf_request_sync(buf, 'textDocument/hover', params, 10000)
  local reply = replies and replies[client]
  if not reply or not reply.result then error('no hover') end
  local value = reply.result.contents.value
  local first = '"<CR>" = "\\r"'
  if value:sub(1, #first) ~= first or not value:find('defined at line 1', 1, true) then
    error('hover: ' .. value)
  end

  -- Format on save, as a user sets it up: the file written is what
  -- `tamsel fmt` makes of it.
  local want_text = vim.fn.system({tamsel, 'fmt', path})
  vim.api.nvim_create_autocmd('BufWritePre', {buffer = buf, callback = function()
    if vim.lsp.buf.format then
      vim.lsp.buf.format({bufnr = buf, timeout_ms = 10000})
    else  -- Neovim before 0.8
      vim.lsp.buf.formatting_sync(nil, 10000)
    end
  end})
  vim.cmd('write')
  local saved = table.concat(vim.fn.readfile(path), '\n') .. '\n'
  if saved ~= want_text then error('formatted on save:\n' .. saved .. 'expected:\n' .. want_text) end

  vim.lsp.stop_client(client)
end)
if not ok then fail(tostring(err)) else vim.cmd('qall!') end
